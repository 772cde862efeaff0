/*
 * Computes SHA-1 in one pass: bytes fill a 64-byte block, each full block is compressed into the
 * five-word state, and finishing pads the rest and writes the state out as 20 bytes, high byte
 * first. Padding changes the state, so a hash object serves one message, and sha1() makes a new
 * one per call.
 */
#include "Sha1.h"

#include <bit>

namespace onvif {

namespace {

class Sha1 {
public:
    void add(std::string_view bytes)
    {
        for (const char byte : bytes) {
            // There is room for this byte, because compress() sets filled_ back to 0 as soon as
            // the block is full.
            block_[filled_++] = static_cast<std::uint8_t>(byte);
            if (filled_ == block_.size())
                compress();
        }
        length_ += bytes.size();
    }

    std::array<std::uint8_t, 20> finish()
    {
        // The padding below bypasses add(), so length_ counts message bytes alone.
        const std::uint64_t bits = length_ * 8;
        // A one bit, zeros up to 8 bytes short of a block end, the length.
        block_[filled_++] = 0x80;
        // The length needs the block's last 8 bytes. After 55 message bytes the marker makes 56
        // and the length still fits; after 56 it makes 57, so this block is filled with zeros and
        // the length goes into another.
        if (filled_ > block_.size() - 8) {
            while (filled_ < block_.size())
                block_[filled_++] = 0;
            compress();
        }
        while (filled_ < block_.size() - 8)
            block_[filled_++] = 0;
        for (int shift = 56; shift >= 0; shift -= 8)
            block_[filled_++] = static_cast<std::uint8_t>(bits >> shift);
        compress();
        std::array<std::uint8_t, 20> digest{};
        for (std::size_t i = 0; i < digest.size(); ++i)
            digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
        return digest;
    }

private:
    void compress()
    {
        std::array<std::uint32_t, 80> w{};
        for (std::size_t i = 0; i < 16; ++i)
            w[i] = std::uint32_t{block_[4 * i]} << 24 | std::uint32_t{block_[4 * i + 1]} << 16
                | std::uint32_t{block_[4 * i + 2]} << 8 | std::uint32_t{block_[4 * i + 3]};
        for (std::size_t i = 16; i < w.size(); ++i)
            w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
        for (std::size_t i = 0; i < w.size(); ++i) {
            std::uint32_t f, k;
            if (i < 20)
                f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6;
            const std::uint32_t next = std::rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = next;
        }
        // Added to the old state rather than assigned, so earlier blocks still count in the
        // digest.
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
        state_[4] += e;
        filled_ = 0;
    }

    std::array<std::uint32_t, 5> state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::array<std::uint8_t, 64> block_{};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;
};

} // namespace

std::array<std::uint8_t, 20> sha1(std::string_view bytes)
{
    Sha1 hash;
    hash.add(bytes);
    return hash.finish();
}

} // namespace onvif
