// The client's own hashes and Base64: the published test vectors, each hash
// against GLib's across the lengths where padding changes, and the
// UsernameToken's digest against camsim's.
#include "Base64.h"
#include "Hashes.h"
#include "UsernameToken.h"
#include "UsernameTokenCheck.h" // camsim's digest, made with GLib

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Zero times gives an empty string. The vectors use it for long inputs, such as 8 bytes 80 times
// for 640.
std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The second opinion for our own hashes: lower-case hex, the same form onvif::hex must give for
// the comparison to hold. The length is passed explicitly, so zero bytes in the input count.
std::string glibHex(GChecksumType type, const std::string& bytes)
{
    GChecksum* checksum = g_checksum_new(type);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    // Copied into a string before the free, because GLib's text lives inside the checksum.
    std::string text = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    return text;
}

// input is a std::string so that it can hold zero bytes; name only labels a failure.
struct Vector {
    const char* name;
    std::string input;
    const char* expected;
};

// Pairs one of the client's hashes with GLib's type for the same algorithm, so a single loop can
// test them all. A new hash needs just an entry in hashes().
struct Hash {
    const char* name;
    std::function<std::string(const std::string&)> ours;
    GChecksumType glib;
    std::vector<Vector> vectors;
};

// 56 bytes, the shortest length that needs a second block: with the 0x80 byte and the 8 length
// bytes it comes to 65, one more than a 64-byte block holds.
const std::string Alphabet56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// Built by a function and not held as a global; each call makes the vectors anew, the million-byte
// inputs included.
std::vector<Hash> hashes()
{
    return {
        {"MD5",
         [](const std::string& bytes) { return onvif::hex(onvif::md5(bytes)); },
         G_CHECKSUM_MD5,
         {{"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
          {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
          {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
          {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
          {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
          {"letters and digits", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
           "d174ab98d277d9f5a5611c2c9f419d9f"},
          {"eighty digits", repeated("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"}}},
        {"SHA-1",
         [](const std::string& bytes) { return onvif::hex(onvif::sha1(bytes)); },
         G_CHECKSUM_SHA1,
         {{"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
          {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
          {"two blocks after padding", Alphabet56, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
          {"a million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
          {"640 bytes", repeated("01234567", 80), "dea356a2cddd90c7a7ecedc5ebb563934f460452"}}},
        {"SHA-256",
         [](const std::string& bytes) { return onvif::hex(onvif::sha256(bytes)); },
         G_CHECKSUM_SHA256,
         {{"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
          {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
          {"two blocks after padding", Alphabet56, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
          {"a million a", std::string(1000000, 'a'),
           "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}}},
    };
}

TEST(Hashes, GiveTheKnownDigests)
{
    // The list returned by hashes() lives until the outer loop ends, so the references into it
    // stay valid.
    for (const Hash& hash : hashes())
        for (const Vector& vector : hash.vectors)
            EXPECT_EQ(hash.ours(vector.input), vector.expected) << hash.name << " of " << vector.name;
}

// Every length up to three blocks, so the padding lands in every place:
// within the last block, across its length field, in a block of its own.
TEST(Hashes, MatchGlibAtEveryLengthAroundTheBlockEnds)
{
    // Grows by one byte a round, after the checks, so it holds exactly `length` bytes when it is
    // hashed; the first round hashes nothing.
    std::string bytes;
    for (std::size_t length = 0; length <= 200; ++length) {
        for (const Hash& hash : hashes())
            ASSERT_EQ(hash.ours(bytes), glibHex(hash.glib, bytes)) << hash.name << " of " << length << " bytes";
        // 37 is odd, so the low byte does not repeat within 256 rounds: 11, 48, 85, 122, then 159,
        // the first above 127.
        bytes += static_cast<char>(length * 37 + 11); // every byte value, high ones too
    }
}

TEST(Base64, EncodesTheKnownVectorsAndEveryByte)
{
    // The first rows go through each padding: one byte left over gives "==", two give "=", none
    // gives nothing. The high bytes would expose a signed char: ff fe fd splits into 63, 63, 59,
    // 61, which is "//79". The zero bytes are built by count, as a literal would stop at the
    // first.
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
TEST(PasswordDigest, MatchesCamsimsAcrossBlockBoundaries)
{
    const std::string nonce = "\x01\x80\xff\x00\x7f nonce bytes!!!";
    // The two bytes of "é" come on top, so the passwords run from 2 to 142 bytes, more than two
    // blocks of lengths.
    for (std::size_t length = 0; length <= 140; ++length) {
        const std::string password = std::string(length, 'p') + "\xc3\xa9"; // ends in UTF-8 "é"
        const std::string created = "2026-03-01T12:00:00Z";
        // The unqualified passwordDigest is camsim's; the onvif:: one is under test.
        EXPECT_EQ(onvif::passwordDigest(nonce, created, password), passwordDigest(nonce, created, password))
            << "password of " << password.size() << " bytes";
    }
}

} // namespace
