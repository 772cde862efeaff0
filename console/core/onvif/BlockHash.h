#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace onvif {

// Feeds bytes to a hash's compression of 64-byte blocks and pads the end as
// MD5, SHA-1 and SHA-256 all do: a one bit, zeros up to 8 bytes short of a
// block end, then the length in bits (little-endian for MD5, big-endian for
// the others). `Algorithm` holds the state and provides
// compress(block), digest() and LittleEndianLength.
template <typename Algorithm>
class BlockHash {
public:
    using Block = std::array<std::uint8_t, 64>;

    void add(std::string_view bytes)
    {
        for (const char byte : bytes) {
            block_[filled_++] = static_cast<std::uint8_t>(byte);
            if (filled_ == block_.size())
                compress();
        }
        length_ += bytes.size();
    }

    auto finish()
    {
        const std::uint64_t bits = length_ * 8;
        block_[filled_++] = 0x80;
        if (filled_ > block_.size() - 8) {
            while (filled_ < block_.size())
                block_[filled_++] = 0;
            compress();
        }
        while (filled_ < block_.size() - 8)
            block_[filled_++] = 0;
        for (int i = 0; i < 8; ++i) {
            const int shift = Algorithm::LittleEndianLength ? 8 * i : 56 - 8 * i;
            block_[filled_++] = static_cast<std::uint8_t>(bits >> shift);
        }
        compress();
        return algorithm_.digest();
    }

private:
    void compress()
    {
        algorithm_.compress(block_);
        filled_ = 0;
    }

    Algorithm algorithm_;
    Block block_{};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;
};

} // namespace onvif
