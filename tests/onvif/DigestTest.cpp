// The UsernameToken's own SHA-1 and Base64: the published test vectors, and
// the whole digest against GLib's across the lengths where padding changes.
#include "Base64.h"
#include "Sha1.h"
#include "UsernameToken.h"
#include "UsernameTokenCheck.h" // camsim's digest, made with GLib

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string hex(const std::array<std::uint8_t, 20>& digest)
{
    std::string text;
    for (const std::uint8_t byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct Vector {
    const char* name;
    std::string input;
    const char* expected;
};

TEST(Sha1, GivesTheKnownDigests)
{
    const Vector vectors[] = {
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"two blocks after padding", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"640 bytes", repeated("01234567", 80), "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
    };
    for (const Vector& vector : vectors)
        EXPECT_EQ(hex(onvif::sha1(vector.input)), vector.expected) << vector.name;
}

TEST(Base64, EncodesTheKnownVectorsAndEveryByte)
{
    const Vector vectors[] = {
        {"empty", "", ""},
        {"one byte", "f", "Zg=="},
        {"two bytes", "fo", "Zm8="},
        {"three bytes", "foo", "Zm9v"},
        {"four bytes", "foob", "Zm9vYg=="},
        {"five bytes", "fooba", "Zm9vYmE="},
        {"six bytes", "foobar", "Zm9vYmFy"},
        {"high bytes", "\xff\xfe\xfd\x80", "//79gA=="},
        {"zero bytes", std::string(3, '\0'), "AAAA"},
    };
    for (const Vector& vector : vectors)
        EXPECT_EQ(onvif::base64(vector.input), vector.expected) << vector.name;
}

// Nonce, created time and password of every length around the 55, 56 and 64
// bytes where SHA-1's padding spills into another block.
TEST(PasswordDigest, MatchesGlibAcrossBlockBoundaries)
{
    const std::string nonce = "\x01\x80\xff\x00\x7f nonce bytes!!!";
    for (std::size_t length = 0; length <= 140; ++length) {
        const std::string password = std::string(length, 'p') + "\xc3\xa9"; // ends in UTF-8 "é"
        const std::string created = "2026-03-01T12:00:00Z";
        EXPECT_EQ(onvif::passwordDigest(nonce, created, password), passwordDigest(nonce, created, password))
            << "password of " << password.size() << " bytes";
    }
}

} // namespace
