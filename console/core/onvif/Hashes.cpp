/*
 * Computes the MD5, SHA-1 and SHA-256 digests of bytes held in memory. hashOf() feeds them to a
 * BlockHash, which hands each 64-byte block, the padded end included, to the algorithm's
 * compress(), and digest() then writes the state words out as bytes. The state carries over from
 * block to block and is not reset, so a hash object serves one message and hashOf() makes a new
 * one per call. Byte order must agree in three places, the block's words, the length and the
 * digest: little-endian for MD5, big-endian for the other two.
 */
#include "Hashes.h"

#include "BlockHash.h"

#include <bit>

namespace onvif {

namespace {

using Block = std::array<std::uint8_t, 64>;

// Each byte is widened to 32 unsigned bits before the shift; left as it is, it would become an
// int, and a byte from 0x80 up would reach the sign bit. Bytes 01 02 03 04 give 0x01020304.
std::uint32_t bigEndianWord(const Block& block, std::size_t i)
{
    return std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16
        | std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
}

// The caller names Bytes, and Words follows from the state; Bytes must not exceed four times
// Words. Byte 5 is state[1] >> 16, the second byte of the second word.
template <std::size_t Bytes, std::size_t Words>
std::array<std::uint8_t, Bytes> bigEndianBytes(const std::array<std::uint32_t, Words>& state)
{
    std::array<std::uint8_t, Bytes> digest{};
    for (std::size_t i = 0; i < Bytes; ++i)
        digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

struct Md5 {
    static constexpr bool LittleEndianLength = true;

    void compress(const Block& block)
    {
        // The MD5 standard's constants, one for each step. A changed digit raises no error and
        // just gives wrong digests.
        static constexpr std::uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        // The row is the round and the column the step within a group of four: step 17 uses
        // Shifts[1][1], which is 9.
        static constexpr int Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
        std::array<std::uint32_t, 16> m{};
        // MD5 reads its words little-endian, so bytes 01 02 03 04 give 0x04030201 here.
        for (std::size_t i = 0; i < m.size(); ++i)
            m[i] = std::uint32_t{block[4 * i]} | std::uint32_t{block[4 * i + 1]} << 8
                | std::uint32_t{block[4 * i + 2]} << 16 | std::uint32_t{block[4 * i + 3]} << 24;
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (std::size_t i = 0; i < 64; ++i) {
            std::uint32_t f;
            std::size_t g;
            // Four rounds of 16 steps, each with its own mixing function f and its own order g of
            // the message words: step 17 takes word (5 * 17 + 1) % 16 = 6.
            if (i < 16)
                f = (b & c) | (~b & d), g = i;
            else if (i < 32)
                f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
            else if (i < 48)
                f = b ^ c ^ d, g = (3 * i + 5) % 16;
            else
                f = c ^ (b | ~d), g = (7 * i) % 16;
            // Computed before the registers move on, as it needs all four old values. The sums
            // wrap at 32 bits, which the algorithm relies on.
            const std::uint32_t next = b + std::rotl(a + f + K[i] + m[g], Shifts[i / 16][i % 4]);
            a = d;
            d = c;
            c = b;
            b = next;
        }
        // The result is added to the old state, not put in its place, so each digest depends on
        // all blocks before.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }

    std::array<std::uint8_t, 16> digest() const
    {
        std::array<std::uint8_t, 16> digest{};
        // The low byte of each word comes first: byte 5 is state[1] >> 8.
        for (std::size_t i = 0; i < digest.size(); ++i)
            digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
        return digest;
    }

    std::array<std::uint32_t, 4> state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
};

struct Sha1 {
    static constexpr bool LittleEndianLength = false;

    void compress(const Block& block)
    {
        std::array<std::uint32_t, 80> w{};
        for (std::size_t i = 0; i < 16; ++i)
            w[i] = bigEndianWord(block, i);
        // Stretches the 16 words of the block to 80, each made from four earlier ones: word 16
        // comes from words 13, 8, 2 and 0.
        for (std::size_t i = 16; i < w.size(); ++i)
            w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (std::size_t i = 0; i < w.size(); ++i) {
            std::uint32_t f, k;
            // Four phases of 20 steps. In the first, b selects between the bits of c and d; the
            // third takes the majority of the three; the second and fourth share one function and
            // differ in k.
            if (i < 20)
                f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6;
            const std::uint32_t next = std::rotl(a, 5) + f + e + k + w[i];
            // The order matters: each register is read by the line before the one that overwrites
            // it.
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = next;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }

    std::array<std::uint8_t, 20> digest() const { return bigEndianBytes<20>(state); }

    std::array<std::uint32_t, 5> state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
};

struct Sha256 {
    static constexpr bool LittleEndianLength = false;

    void compress(const Block& block)
    {
        static constexpr std::uint32_t K[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        std::array<std::uint32_t, 64> w{};
        for (std::size_t i = 0; i < 16; ++i)
            w[i] = bigEndianWord(block, i);
        // Word 16 comes from words 0, 1, 9 and 14. The last term of s0 and of s1 is a plain shift,
        // not a rotation.
        for (std::size_t i = 16; i < w.size(); ++i) {
            const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // A working copy, since the old state is needed for the sum at the end; v[0] to v[7] are
        // the standard's registers a to h.
        std::array<std::uint32_t, 8> v = state;
        for (std::size_t i = 0; i < w.size(); ++i) {
            const std::uint32_t s1 = std::rotr(v[4], 6) ^ std::rotr(v[4], 11) ^ std::rotr(v[4], 25);
            const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const std::uint32_t first = v[7] + s1 + choice + K[i] + w[i];
            const std::uint32_t s0 = std::rotr(v[0], 2) ^ std::rotr(v[0], 13) ^ std::rotr(v[0], 22);
            const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            // The new array is built in full from the old values before it is assigned, so the
            // registers move up by one without a helper variable. The old v[7] lives on only
            // within first.
            v = {first + s0 + majority, v[0], v[1], v[2], v[3] + first, v[4], v[5], v[6]};
        }
        for (std::size_t i = 0; i < state.size(); ++i)
            state[i] += v[i];
    }

    std::array<std::uint8_t, 32> digest() const { return bigEndianBytes<32>(state); }

    std::array<std::uint32_t, 8> state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
};

template <typename Algorithm>
auto hashOf(std::string_view bytes)
{
    // The padding decides the number of blocks: 55 bytes still fit into one, while 56 need a
    // second for the length.
    BlockHash<Algorithm> hash;
    hash.add(bytes);
    return hash.finish();
}

} // namespace

// Empty input is valid for all three functions: the padding alone fills one block.
std::array<std::uint8_t, 16> md5(std::string_view bytes)
{
    return hashOf<Md5>(bytes);
}

std::array<std::uint8_t, 20> sha1(std::string_view bytes)
{
    return hashOf<Sha1>(bytes);
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes)
{
    return hashOf<Sha256>(bytes);
}

} // namespace onvif
