#include "service/Md5Digest.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string HexOf(std::string_view bytes) {
    Md5Context context;
    Md5Init(context);
    Md5Update(context, bytes.data(), bytes.size());
    uint8_t digest[MD5_DIGEST_SIZE];
    Md5Final(digest, context);
    return Md5DigestToHexA(digest);
}

class DigestFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvdigestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

}  // namespace

TEST(Md5Digest, Rfc1321Vectors) {
    struct Case {
        std::string input;
        const char* hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Lengths around the padding boundary (55, 56, 64 bytes).
        {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
        {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
        {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
    };
    for (const Case& c : cases) EXPECT_EQ(HexOf(c.input), c.hex) << "length " << c.input.size();
}

TEST(Md5Digest, UpdateInPiecesEqualsWhole) {
    const std::string text(1000, 'q');
    Md5Context context;
    Md5Init(context);
    for (size_t i = 0; i < text.size(); i += 37)
        Md5Update(context, text.data() + i, std::min<size_t>(37, text.size() - i));
    uint8_t digest[MD5_DIGEST_SIZE];
    Md5Final(digest, context);
    EXPECT_EQ(Md5DigestToHexA(digest), HexOf(text));
    // The context is wiped after the digest was written.
    const Md5Context zero = {};
    // Byte for byte, padding included: the wipe must leave no byte behind.
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);  // NOLINT(bugprone-suspicious-memory-comparison)
}

TEST(Md5Digest, TextForm) {
    struct Case {
        uint8_t fill;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0x00, L"......................"},
        {0xFF, L"zzzzzzzzzzzzzzzzzzzzzk"},
    };
    for (const Case& c : cases) {
        uint8_t digest[MD5_DIGEST_SIZE];
        std::memset(digest, c.fill, sizeof digest);
        EXPECT_EQ(Md5DigestToText(digest), c.text);
    }
    // Bytes 00 01 02 .. 0f: the first group 000102 is 0x000102 = 0/0/4/2.
    uint8_t counting[MD5_DIGEST_SIZE];
    for (int i = 0; i < 16; ++i) counting[i] = static_cast<uint8_t>(i);
    const std::wstring text = Md5DigestToText(counting);
    ASSERT_EQ(text.size(), 22u);
    EXPECT_EQ(text.substr(0, 4), L"..20");
    // The last byte 0x0f times 16 is 240 = 3 * 64 + 48: "1" and "k".
    EXPECT_EQ(text.substr(20), L"1k");
}

TEST(Md5Digest, HexRoundTripAndRefusals) {
    uint8_t digest[MD5_DIGEST_SIZE];
    ASSERT_TRUE(HexToMd5Digest(std::wstring_view(L"D41D8CD98F00B204E9800998ECF8427E"), digest));
    EXPECT_EQ(Md5DigestToHexW(digest), L"d41d8cd98f00b204e9800998ecf8427e");
    char hex[33];
    Md5DigestToHex(digest, hex);
    EXPECT_STREQ(hex, "d41d8cd98f00b204e9800998ecf8427e");

    uint8_t untouched[MD5_DIGEST_SIZE];
    std::memset(untouched, 0xAB, sizeof untouched);
    const char* bad[] = {"", "d41d8cd98f00b204e9800998ecf8427", "d41d8cd98f00b204e9800998ecf8427e0",
                         "g41d8cd98f00b204e9800998ecf8427e", "d41d8cd98f00b204e9800998ecf8427 "};
    for (const char* text : bad) {
        EXPECT_FALSE(HexToMd5Digest(std::string_view(text), untouched)) << text;
        EXPECT_EQ(untouched[0], 0xAB);
    }
}

TEST(Md5Digest, StringHashes) {
    std::wstring wide, narrow;
    // "abc" as UTF-16LE is the six bytes 61 00 62 00 63 00.
    ASSERT_TRUE(HashWideString(L"abc", wide));
    ASSERT_TRUE(HashNarrowString(std::string("a\0b\0c\0", 6), narrow));
    EXPECT_EQ(wide, narrow);
    EXPECT_EQ(wide.size(), 22u);

    // A character beyond the basic plane is hashed as its surrogate pair.
    std::wstring astral, pair;
    HashWideString(L"\U0001F600", astral);
    HashNarrowString(std::string("\x3d\xd8\x00\xde", 4), pair);
    EXPECT_EQ(astral, pair);

    std::wstring password;
    ASSERT_TRUE(HashPassword(L"abc", password));
    EXPECT_EQ(password, wide);
    std::wstring empty;
    HashNarrowString("", empty);
    uint8_t emptyDigest[MD5_DIGEST_SIZE];
    HexToMd5Digest(std::string_view("d41d8cd98f00b204e9800998ecf8427e"), emptyDigest);
    EXPECT_EQ(empty, Md5DigestToText(emptyDigest));
}

TEST_F(DigestFile, FileDigestReadsToTheEnd) {
    const std::filesystem::path path = m_dir / "data.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out << "abc";
    }
    EXPECT_EQ(GetFileMd5Hex(Utf8ToWide(path.string())), L"900150983cd24fb0d6963f7d28e17f72");

    // A sparse file of 4 GiB + 1 byte: a digest over the low 32 bits of its
    // size would stop after the first byte.
    const std::filesystem::path big = m_dir / "big.bin";
    {
        std::ofstream out(big, std::ios::binary);
        out << "x";
    }
    std::filesystem::resize_file(big, (uint64_t(1) << 32) + 1);
    EXPECT_EQ(GetFileMd5Hex(Utf8ToWide(big.string())), L"6817f0b61a09ff2e7740ab2b83f9f27a");
}

TEST_F(DigestFile, FileDigestReportsMissingAndUnreadableFiles) {
    try {
        GetFileMd5Hex(Utf8ToWide((m_dir / "missing").string()));
        FAIL() << "no exception for a missing file";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_NE(e.text().find(L"missing"), std::wstring::npos);
    }
    EXPECT_THROW(GetFileMd5Hex(Utf8ToWide(m_dir.string())), Exception);  // a directory
}
