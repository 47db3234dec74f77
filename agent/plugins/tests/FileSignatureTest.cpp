// The file signature check: the verifier against files signed by the signing
// tool (KvSign, run as a program) and against blocks and older-format
// trailers built here by hand from the documented layout, and the agent's
// entry with its result map and its built-in keys.

#include "signature/CFileSignature.h"
#include "signature/CSignatureFormat.h"
#include "plugins/VerifyFileSignature.h"

#include <gtest/gtest.h>

#if defined(KVSIGN_PROGRAM) && defined(KV_TEST_PRIMARY_KEY) && defined(KV_TEST_SECOND_KEY) && \
    defined(KV_TEST_LEGACY_KEY) && defined(KV_TEST_CORLIBW)

#include "CTestTempDir.h"
#include "KvLoopback.h"
#include "KvProgram.h"
#include "corlibw/StringConv.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes256 = CSignatureFormat::Bytes256;
using Key = CFileSignature::Key;

// ---- files ----

std::string ReadBytes(const std::string& path) { return kvtest::ReadTextFile(path); }

void WriteBytes(const std::string& path, std::string_view bytes) {
    ASSERT_TRUE(kvtest::WriteTextFile(path, bytes)) << path;
}

void Flip(const std::string& path, size_t offset) {
    std::string bytes = ReadBytes(path);
    ASSERT_LT(offset, bytes.size());
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
    WriteBytes(path, bytes);
}

void Put(const std::string& path, size_t offset, std::string_view text) {
    std::string bytes = ReadBytes(path);
    ASSERT_LE(offset + text.size(), bytes.size());
    bytes.replace(offset, text.size(), text);
    WriteBytes(path, bytes);
}

// Deterministic bytes of every value, zeros included.
std::string Pattern(size_t size, uint32_t seed = 1) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

void PutLe(std::string& bytes, size_t offset, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

std::string Le32(uint32_t value) {
    std::string bytes(4, '\0');
    PutLe(bytes, 0, value, 4);
    return bytes;
}

std::string Hex(std::string_view bytes, bool lower = false) {
    static const char upperDigits[] = "0123456789ABCDEF";
    static const char lowerDigits[] = "0123456789abcdef";
    const char* digits = lower ? lowerDigits : upperDigits;
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

std::string Hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string Digest(const EVP_MD* md, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(1, EVP_Digest(bytes.data(), bytes.size(), out, &size, md, nullptr));
    return std::string(reinterpret_cast<char*>(out), size);
}

std::string AsString(const Bytes256& bytes) { return std::string(bytes.begin(), bytes.end()); }

// ---- programs ----

using kvtest::ProgramResult;
using kvtest::RunProgram;

// ---- keys ----

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// A private key of the tests with its modulus.
struct TestKey {
    std::shared_ptr<EVP_PKEY> pkey;
    Key modulus{};
    std::string path;

    static TestKey Load(const std::string& path) {
        TestKey key;
        key.path = path;
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "r"), BIO_free);
        if (bio) key.pkey.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), PkeyDeleter());
        key.fillModulus();
        return key;
    }

    // A fresh key that the verifier does not know, saved at path.
    static TestKey Generate(const std::string& path) {
        TestKey key;
        key.path = path;
        key.pkey.reset(EVP_RSA_gen(2048), PkeyDeleter());
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "w"), BIO_free);
        if (bio && key.pkey) PEM_write_bio_PrivateKey(bio.get(), key.pkey.get(), nullptr, nullptr, 0, nullptr, nullptr);
        key.fillModulus();
        return key;
    }

    void fillModulus() {
        BIGNUM* n = nullptr;
        if (pkey && EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_N, &n) == 1) {
            BN_bn2binpad(n, modulus.data(), static_cast<int>(modulus.size()));
            BN_free(n);
        }
    }

    // The raw private-key operation on a record below the modulus.
    Bytes256 RawSign(const Bytes256& record) const {
        Bytes256 signature{};
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr),
                                                                        EVP_PKEY_CTX_free);
        size_t size = signature.size();
        EXPECT_TRUE(ctx && EVP_PKEY_sign_init(ctx.get()) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) == 1 &&
                    EVP_PKEY_sign(ctx.get(), signature.data(), &size, record.data(), record.size()) == 1);
        return signature;
    }
};

// ---- the documented layout, written out independently of the sources ----

constexpr std::string_view kStart = "-ORLANI-SIG-BEG-";
constexpr std::string_view kEnd = "-ORLANI-SIG-END-";

Bytes256 HandRecord(std::string_view content, const Key& signingKey, std::string_view marker = "ORLSIG") {
    std::string record(256, '\0');
    record.replace(0, 6, marker.substr(0, 6));
    PutLe(record, 6, static_cast<uint32_t>(content.size()), 4);
    PutLe(record, 10, 0, 4);
    record.replace(14, 16, Digest(EVP_md5(), content.substr(0, 4096)));
    record.replace(30, 16, Digest(EVP_md5(), content));
    record.replace(46, 32, Digest(EVP_sha256(), content));
    record.replace(78, 32,
                   Digest(EVP_sha256(), std::string_view(reinterpret_cast<const char*>(signingKey.data()), 256)));
    Bytes256 out{};
    std::copy(record.begin(), record.end(), out.begin());
    return out;
}

std::string SignatureEntry(char keyLetter, const Bytes256& signature, char encoding, bool lower = false) {
    return Hex8(3) + keyLetter + Hex8(512) + (encoding == 'B' ? AsString(signature) : Hex(AsString(signature), lower));
}

std::string OtherEntry(uint32_t type, std::string_view hexValue) {
    return Hex8(type) + '-' + Hex8(static_cast<uint32_t>(hexValue.size())) + std::string(hexValue);
}

std::string HandBlock(char encoding, const std::vector<std::string>& entries, uint32_t count) {
    std::string body = std::string(kStart) + encoding;
    for (const std::string& entry : entries) body += entry;
    const uint32_t total = static_cast<uint32_t>(body.size() + 10 + kEnd.size());
    return body + Le32(total) + '\x01' + Le32(count) + 'B' + std::string(kEnd);
}

std::string HandBlock(char encoding, const std::vector<std::string>& entries) {
    return HandBlock(encoding, entries, static_cast<uint32_t>(entries.size()));
}

// The older format's length scramble, as documented.
std::string ScrambledLength(uint32_t length) {
    std::string bytes = Le32(length);
    uint32_t state = 0x4F524C41u;
    for (char& byte : bytes) {
        byte = static_cast<char>(static_cast<uint8_t>(byte) ^ (state % 251u + 1u));
        state += (state >> 3) ^ 0x9E3779B9u;
    }
    return bytes;
}

struct LegacyOptions {
    char letter = 'B';
    bool scramble = true;
    int32_t lengthDelta = 0;
    bool lower = false;
};

// body followed by an older-format trailer signed with key.
std::string LegacySigned(std::string_view body, const TestKey& key, const LegacyOptions& options = {}) {
    const size_t trailer = options.letter == 'T' ? 513 : 257;
    const uint32_t length = static_cast<uint32_t>(body.size() + trailer + options.lengthDelta);
    std::string record(256, '\0');
    record.replace(20, 4, options.scramble ? ScrambledLength(length) : Le32(length));
    record.replace(32, 16, Digest(EVP_md5(), body));
    Bytes256 bytes{};
    std::copy(record.begin(), record.end(), bytes.begin());
    const std::string signature = AsString(key.RawSign(bytes));
    std::string out(body);
    out += options.letter == 'T' ? Hex(signature, options.lower) : signature;
    out += options.letter;
    return out;
}

// ---- fixture ----

class FileSignatureTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        s_primary = new TestKey(TestKey::Load(KV_TEST_PRIMARY_KEY));
        s_second = new TestKey(TestKey::Load(KV_TEST_SECOND_KEY));
        s_legacy = new TestKey(TestKey::Load(KV_TEST_LEGACY_KEY));
    }
    static void TearDownTestSuite() {
        delete s_primary;
        delete s_second;
        delete s_legacy;
    }

    void SetUp() override {
        ASSERT_TRUE(s_primary->pkey && s_second->pkey && s_legacy->pkey) << "the test keys cannot be read";
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // A key that the verifier does not know (made once per test that asks).
    const TestKey& Foreign() {
        if (!m_foreign.pkey) m_foreign = TestKey::Generate(Path("foreign.key.pem"));
        return m_foreign;
    }

    static CFileSignature Verifier() {
        return CFileSignature(s_primary->modulus, s_second->modulus, s_legacy->modulus);
    }

    static int Sign(const std::string& path, const TestKey& key, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {KVSIGN_PROGRAM, "--key", key.path};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(path);
        const ProgramResult result = RunProgram(args);
        EXPECT_EQ(0, result.exitCode) << result.output;
        return result.exitCode;
    }

    struct Outcome {
        bool valid = false;
        int32_t code = 0;
        int32_t result = 0;
        int32_t status = 0;
    };

    static Outcome Check(const std::string& path, int mode = 2,
                         CFileSignature::Digests digests = CFileSignature::Digests::FullContent) {
        Outcome outcome;
        outcome.valid = Verifier().Verify(Utf8ToWide(path), outcome.code, mode, digests);
        outcome.result = VerifyFileSignature(Verifier(), Utf8ToWide(path), outcome.status);
        return outcome;
    }

    static TestKey* s_primary;
    static TestKey* s_second;
    static TestKey* s_legacy;
    TestKey m_foreign;
    CTestTempDir m_tmp{"FileSignatureTest"};
    std::string m_dir = m_tmp.Path();
};

TestKey* FileSignatureTest::s_primary = nullptr;
TestKey* FileSignatureTest::s_second = nullptr;
TestKey* FileSignatureTest::s_legacy = nullptr;

#define EXPECT_OUTCOME(outcome, wantValid, wantCode, wantResult, wantStatus) \
    do {                                                                     \
        const auto& o_ = (outcome);                                          \
        EXPECT_EQ(wantValid, o_.valid);                                      \
        EXPECT_EQ(wantCode, o_.code);                                        \
        EXPECT_EQ(wantResult, o_.result);                                    \
        EXPECT_EQ(wantStatus, o_.status);                                    \
    } while (0)

// The content that the block cases sign; the block begins right after it.
constexpr size_t kContentSize = 10000;
// Offsets inside a block of raw signature bytes ('B'), from its start.
constexpr size_t kEncodingAt = 16;
constexpr size_t kKeyLetterAt = 25;
constexpr size_t kLengthAt = 26;
constexpr size_t kValueAt = 34;
constexpr size_t kTrailerAt = kValueAt + 256;
constexpr size_t kRawBlockSize = kTrailerAt + 10 + 16;

TEST_F(FileSignatureTest, BlockCases) {
    struct Case {
        const char* name;
        std::function<void(FileSignatureTest&, const std::string&)> make;
        bool valid;
        int32_t code;
        int32_t result;
        int32_t status;
    };
    const size_t N = kContentSize;
    const Case cases[] = {
        {"signed with the primary key", [](auto&, const auto& p) { Sign(p, *s_primary); }, true, 3, 0, 3},
        {"signature as hexadecimal text", [](auto&, const auto& p) { Sign(p, *s_primary, {"--text"}); }, true, 3, 0, 3},
        {"hexadecimal text in lower case",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary, {"--text"});
             std::string bytes = ReadBytes(p);
             for (size_t i = N + kValueAt; i < N + kValueAt + 512; ++i)
                 bytes[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(bytes[i])));
             WriteBytes(p, bytes);
         },
         true, 3, 0, 3},
        {"no signature", [](auto&, const auto&) {}, false, 7, 6, 6},
        {"first content byte changed",
         [](auto&, const auto& p) {
             Sign(p, *s_primary);
             Flip(p, 0);
         },
         false, 9, 5, 5},
        {"middle content byte changed",
         [](auto&, const auto& p) {
             Sign(p, *s_primary);
             Flip(p, 5000);
         },
         false, 9, 5, 5},
        {"last content byte changed",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary);
             Flip(p, N - 1);
         },
         false, 9, 5, 5},
        {"byte of the signature changed",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary);
             Flip(p, N + 100);
         },
         false, 8, 5, 5},
        {"digit of the hexadecimal signature changed",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary, {"--text"});
             const char digit = ReadBytes(p)[N + 200];
             Put(p, N + 200, digit == '0' ? "1" : "0");
         },
         false, 8, 5, 5},
        {"no hexadecimal digit in the text signature",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary, {"--text"});
             Put(p, N + 200, "G");
         },
         false, 8, 5, 5},
        {"start marker changed",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary);
             Flip(p, N + 3);
         },
         false, 10, 5, 5},
        {"unknown encoding letter",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary);
             Put(p, N + kEncodingAt, "X");
         },
         false, 8, 5, 5},
        {"unknown key letter",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary);
             Put(p, N + kKeyLetterAt, "X");
         },
         false, 8, 5, 5},
        {"signature entry not 256 bytes long",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary);
             Put(p, N + kLengthAt, "000001FE");
         },
         false, 8, 5, 5},
        {"block length in the trailer changed",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary);
             Flip(p, N + kTrailerAt);
         },
         false, 10, 5, 5},
        {"trailer version changed",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary);
             Put(p, N + kTrailerAt + 4, "\x02");
         },
         false, 10, 5, 5},
        {"entry count too high",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary);
             Put(p, N + kTrailerAt + 5, "\x02");
         },
         false, 10, 5, 5},
        {"trailer letter changed",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary);
             Put(p, N + kTrailerAt + 9, "T");
         },
         false, 10, 5, 5},
        {"end marker changed",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary);
             Flip(p, N + kRawBlockSize - 1);
         },
         false, 7, 6, 6},
        {"last byte cut off",
         [](auto&, const auto& p) {
             Sign(p, *s_primary);
             const std::string bytes = ReadBytes(p);
             WriteBytes(p, bytes.substr(0, bytes.size() - 1));
         },
         false, 7, 6, 6},
        {"ten bytes cut out of the signature",
         [N](auto&, const auto& p) {
             Sign(p, *s_primary);
             std::string bytes = ReadBytes(p);
             WriteBytes(p, bytes.erase(N + 150, 10));
         },
         false, 10, 5, 5},
        {"end marker without a block", [](auto&, const auto& p) { WriteBytes(p, ReadBytes(p) + std::string(kEnd)); },
         false, 10, 5, 5},
        {"signed with a key the agent does not know", [](auto& t, const auto& p) { Sign(p, t.Foreign()); }, false, 8, 5,
         5},
        {"signed with the second key",
         [](auto&, const auto& p) {
             Sign(p, *s_second, {"--key-name", "D"});
         },
         false, 11, 0, 3},
        {"second key's signature naming the primary key", [](auto&, const auto& p) { Sign(p, *s_second); }, false, 8, 5,
         5},
        {"primary key's signature naming the second key",
         [](auto&, const auto& p) {
             Sign(p, *s_primary, {"--key-name", "D"});
         },
         false, 8, 5, 5},
        {"data appended after the block",
         [](auto&, const auto& p) {
             Sign(p, *s_primary);
             WriteBytes(p, ReadBytes(p) + "x");
         },
         false, 9, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("file.bin");
        WriteBytes(path, Pattern(kContentSize));
        c.make(*this, path);
        EXPECT_OUTCOME(Check(path), c.valid, c.code, c.result, c.status);
    }
}

// What the tool writes is exactly the documented layout.
TEST_F(FileSignatureTest, SignedFileHasTheDocumentedLayout) {
    const std::string content = Pattern(kContentSize, 7);
    struct Case {
        const char* name;
        const TestKey* key;
        std::vector<std::string> args;
        char keyLetter;
        char encoding;
    };
    const Case cases[] = {
        {"primary, raw", s_primary, {}, 'P', 'B'},
        {"primary, text", s_primary, {"--text"}, 'P', 'T'},
        {"second, raw", s_second, {"--key-name", "D"}, 'D', 'B'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("layout.bin");
        WriteBytes(path, content);
        Sign(path, *c.key, c.args);
        const Bytes256 signature = c.key->RawSign(HandRecord(content, c.key->modulus));
        const std::string expected =
            content + HandBlock(c.encoding, {SignatureEntry(c.keyLetter, signature, c.encoding)});
        EXPECT_TRUE(ReadBytes(path) == expected) << "the signed file differs from the documented layout";
    }
}

// Blocks the tool does not write but the format allows or forbids.
TEST_F(FileSignatureTest, HandMadeBlocks) {
    const std::string content = Pattern(5000, 3);
    const Key& key = s_primary->modulus;
    const Bytes256 good = s_primary->RawSign(HandRecord(content, key));
    const Bytes256 noMarker = s_primary->RawSign(HandRecord(content, key, "ORLSIH"));
    Bytes256 modulus = key;
    struct Case {
        const char* name;
        std::string block;
        bool valid;
        int32_t code;
    };
    const Case cases[] = {
        {"other entries around the signature",
         HandBlock('B', {OtherEntry(1, "00C0FFEE"), SignatureEntry('P', good, 'B'), OtherEntry(7, "ABC")}), true, 3},
        {"lower-case text signature", HandBlock('T', {SignatureEntry('P', good, 'T', true)}), true, 3},
        {"no signature entry", HandBlock('B', {OtherEntry(1, "00C0FFEE")}), false, 10},
        {"no entries at all", HandBlock('B', {}), false, 10},
        {"record without the marker, digests right", HandBlock('B', {SignatureEntry('P', noMarker, 'B')}), false, 8},
        {"signature not below the modulus", HandBlock('B', {SignatureEntry('P', modulus, 'B')}), false, 8},
        {"entry count lower than the entries", HandBlock('B', {SignatureEntry('P', good, 'B'), OtherEntry(1, "00")}, 1),
         false, 10},
        {"entry longer than the block", HandBlock('B', {Hex8(1) + "-" + Hex8(4000) + "00"}), false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("hand.bin");
        WriteBytes(path, content + c.block);
        const Outcome outcome = Check(path, 0);
        EXPECT_EQ(c.valid, outcome.valid);
        EXPECT_EQ(c.code, outcome.code);
    }
}

TEST_F(FileSignatureTest, PublicOperation) {
    const Key& n = s_primary->modulus;
    const auto plus = [&n](uint32_t value) {
        std::unique_ptr<BIGNUM, decltype(&BN_free)> sum(BN_bin2bn(n.data(), 256, nullptr), BN_free);
        BN_add_word(sum.get(), value);
        Bytes256 out{};
        EXPECT_EQ(256, BN_bn2binpad(sum.get(), out.data(), 256));
        return out;
    };
    Bytes256 one{};
    one[255] = 1;
    Bytes256 record{};
    // 1 is its own power; the same number plus the modulus is refused, so no
    // second spelling of a signature verifies.
    EXPECT_TRUE(CFileSignature::PublicOperation(n, one, record));
    EXPECT_TRUE(record == one);
    EXPECT_FALSE(CFileSignature::PublicOperation(n, plus(0), record));
    EXPECT_FALSE(CFileSignature::PublicOperation(n, plus(1), record));
    // The public operation undoes the private one.
    const Bytes256 made = HandRecord("content", n);
    EXPECT_TRUE(CFileSignature::PublicOperation(n, s_primary->RawSign(made), record));
    EXPECT_TRUE(record == made);
    EXPECT_FALSE(CFileSignature::PublicOperation(Key{}, one, record)) << "a zero key is no key";
}

TEST_F(FileSignatureTest, OlderTrailerFormat) {
    const std::string body = Pattern(3000, 5);
    struct Case {
        const char* name;
        std::function<std::string()> make;
        bool valid;  // in the modes that try the older format
    };
    const Case cases[] = {
        {"raw signature", [&] { return LegacySigned(body, *s_legacy); }, true},
        {"text signature", [&] { return LegacySigned(body, *s_legacy, {.letter = 'T'}); }, true},
        {"lower-case text signature", [&] { return LegacySigned(body, *s_legacy, {.letter = 'T', .lower = true}); },
         true},
        {"empty body", [&] { return LegacySigned("", *s_legacy); }, true},
        {"length not scrambled", [&] { return LegacySigned(body, *s_legacy, {.scramble = false}); }, false},
        {"length one too many", [&] { return LegacySigned(body, *s_legacy, {.lengthDelta = 1}); }, false},
        {"body changed",
         [&] {
             std::string file = LegacySigned(body, *s_legacy);
             file[100] = static_cast<char>(file[100] ^ 1);
             return file;
         },
         false},
        {"signed with the primary key", [&] { return LegacySigned(body, *s_primary); }, false},
        {"unknown format letter",
         [&] {
             std::string file = LegacySigned(body, *s_legacy);
             file.back() = 'X';
             return file;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("legacy.bin");
        WriteBytes(path, c.make());
        // Only modes 1 and 2 try the older format; the block check's code
        // stays when it fails.
        for (int mode : {0, 1, 2, 3}) {
            SCOPED_TRACE("mode " + std::to_string(mode));
            int32_t code = 0;
            const bool accepted = c.valid && (mode == 1 || mode == 2);
            EXPECT_EQ(accepted, Verifier().Verify(Utf8ToWide(path), code, mode, CFileSignature::Digests::FullContent));
            EXPECT_EQ(accepted ? 2 : 7, code);
        }
        int32_t status = 0;
        EXPECT_EQ(c.valid ? 0 : 6, VerifyFileSignature(Verifier(), Utf8ToWide(path), status));
        EXPECT_EQ(c.valid ? 2 : 6, status);
    }
}

TEST_F(FileSignatureTest, OlderTrailerNeedsItsKey) {
    const std::string path = Path("legacy.bin");
    WriteBytes(path, LegacySigned(Pattern(3000), *s_legacy));
    const CFileSignature withoutLegacy(s_primary->modulus, s_second->modulus, std::nullopt);
    int32_t code = 0;
    EXPECT_FALSE(withoutLegacy.Verify(Utf8ToWide(path), code, 2, CFileSignature::Digests::FullContent));
    EXPECT_EQ(7, code);
}

// A valid block wins over an older trailer; a failed block check keeps its
// code when the older format does not help either.
TEST_F(FileSignatureTest, BlockCheckedBeforeOlderTrailer) {
    const std::string path = Path("file.bin");
    WriteBytes(path, Pattern(kContentSize));
    Sign(path, *s_primary);
    Flip(path, 10);
    EXPECT_OUTCOME(Check(path, 2), false, 9, 5, 5);
}

TEST_F(FileSignatureTest, FirstPartDigest) {
    struct Case {
        const char* name;
        size_t flipAt;
        bool validFirstPart;
    };
    const Case cases[] = {
        {"change in the first 4096 bytes", 4095, false},
        {"change after the first 4096 bytes", 4096, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("file.bin");
        WriteBytes(path, Pattern(kContentSize));
        Sign(path, *s_primary);
        Flip(path, c.flipAt);
        const Outcome firstPart = Check(path, 0, CFileSignature::Digests::FirstPart);
        EXPECT_EQ(c.validFirstPart, firstPart.valid);
        EXPECT_EQ(c.validFirstPart ? 3 : 9, firstPart.code);
        const Outcome full = Check(path, 0);
        EXPECT_FALSE(full.valid);
        EXPECT_EQ(9, full.code);
    }
}

TEST_F(FileSignatureTest, FilesThatCannotBeChecked) {
    WriteBytes(Path("empty"), "");
    WriteBytes(Path("short"), "0123456789");
    ASSERT_EQ(0, ::mkfifo(Path("fifo").c_str(), 0600));
    struct Case {
        const char* name;
        std::string path;
        int32_t code;
        int32_t result;
        int32_t status;
    };
    const Case cases[] = {
        {"missing file", Path("missing"), 1, 2, 2},
        {"missing directory on the way", Path("missing/file"), 1, 2, 2},
        {"a directory", m_dir, 1, 2, 2},
        {"empty file", Path("empty"), 13, 1, 1},
        {"shorter than the end marker", Path("short"), 7, 6, 6},
        {"a FIFO (not read, and no wait for a writer)", Path("fifo"), 2, 4, 3},
        {"no path", "", 4, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_OUTCOME(Check(c.path), false, c.code, c.result, c.status);
    }
}

TEST_F(FileSignatureTest, UnreadableFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
    const std::string path = Path("file.bin");
    WriteBytes(path, Pattern(kContentSize));
    Sign(path, *s_primary);
    ASSERT_EQ(0, ::chmod(path.c_str(), 0));
    EXPECT_OUTCOME(Check(path), false, 2, 4, 3);
}

TEST_F(FileSignatureTest, NoPrimaryKey) {
    const std::string path = Path("file.bin");
    WriteBytes(path, Pattern(kContentSize));
    Sign(path, *s_primary);
    const CFileSignature noKey(std::nullopt, s_second->modulus, s_legacy->modulus);
    int32_t code = 0;
    EXPECT_FALSE(noKey.Verify(Utf8ToWide(path), code, 2, CFileSignature::Digests::FullContent));
    EXPECT_EQ(4, code);
    int32_t status = 0;
    EXPECT_EQ(8, VerifyFileSignature(noKey, Utf8ToWide(path), status));
    EXPECT_EQ(8, status);
}

TEST_F(FileSignatureTest, SecondKeyNotConfigured) {
    const std::string path = Path("file.bin");
    WriteBytes(path, Pattern(kContentSize));
    Sign(path, *s_second, {"--key-name", "D"});
    const CFileSignature noSecond(s_primary->modulus, std::nullopt, s_legacy->modulus);
    int32_t code = 0;
    EXPECT_FALSE(noSecond.Verify(Utf8ToWide(path), code, 2, CFileSignature::Digests::FullContent));
    EXPECT_EQ(8, code);
}

TEST_F(FileSignatureTest, EmptyFileSigned) {
    const std::string path = Path("empty");
    WriteBytes(path, "");
    Sign(path, *s_primary);
    EXPECT_EQ(kRawBlockSize, ReadBytes(path).size());
    EXPECT_OUTCOME(Check(path), true, 3, 0, 3);
}

TEST_F(FileSignatureTest, SigningTwiceReplacesTheBlock) {
    const std::string content = Pattern(kContentSize);
    const std::string once = Path("once.bin");
    WriteBytes(once, content);
    Sign(once, *s_primary);
    struct Case {
        const char* name;
        std::function<void(FileSignatureTest&, const std::string&)> first;
    };
    const Case cases[] = {
        {"same key twice", [](auto&, const auto& p) { Sign(p, *s_primary); }},
        {"first as text", [](auto&, const auto& p) { Sign(p, *s_primary, {"--text"}); }},
        {"first with the second key",
         [](auto&, const auto& p) {
             Sign(p, *s_second, {"--key-name", "D"});
         }},
        {"first with an unknown key", [](auto& t, const auto& p) { Sign(p, t.Foreign()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("twice.bin");
        WriteBytes(path, content);
        c.first(*this, path);
        Sign(path, *s_primary);
        EXPECT_TRUE(ReadBytes(path) == ReadBytes(once)) << "the second signing did not replace the first block";
        EXPECT_OUTCOME(Check(path), true, 3, 0, 3);
    }
}

// The end marker is searched in the last 656536 bytes; the whole block must
// lie there too.
TEST_F(FileSignatureTest, TailScanLimit) {
    const std::string path = Path("large.bin");
    const std::string content = Pattern(3 * 1024 * 1024, 11);
    WriteBytes(path, content);
    Sign(path, *s_primary);
    EXPECT_OUTCOME(Check(path), true, 3, 0, 3);
    const std::string signedBytes = ReadBytes(path);

    const size_t window = 656536;
    struct Case {
        const char* name;
        size_t trailing;  // bytes after the end marker
        int32_t code;
    };
    const Case cases[] = {
        {"block just inside the window (trailing data is covered)", window - kRawBlockSize, 9},
        {"block begins before the window", window - kRawBlockSize + 1, 10},
        {"end marker just inside the window", window - 16, 10},
        {"end marker one byte past the window", window - 15, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, signedBytes + std::string(c.trailing, 'z'));
        const Outcome outcome = Check(path, 0);
        EXPECT_FALSE(outcome.valid);
        EXPECT_EQ(c.code, outcome.code);
    }
}

// A minimal executable image of the "MZ" family with its header at 0x80.
std::string MakeImage(uint16_t magic) {
    std::string image = Pattern(2048, 13);
    image[0] = 'M';
    image[1] = 'Z';
    PutLe(image, 60, 0x80, 4);
    image.replace(0x80, 4, std::string("PE\0\0", 4));
    PutLe(image, 0x80 + 24, magic, 2);
    PutLe(image, 0x80 + 152, 0, 4);
    PutLe(image, 0x80 + 156, 0, 4);
    PutLe(image, 0x80 + 168, 0, 4);
    PutLe(image, 0x80 + 172, 0, 4);
    return image;
}

TEST_F(FileSignatureTest, ExecutableImageExclusions) {
    struct Magic {
        uint16_t value;
        size_t entry;       // where its certificate-table entry lies
        size_t otherEntry;  // the other layout's entry: covered here
    };
    for (const Magic magic : {Magic{0x10B, 0x80 + 152, 0x80 + 168}, Magic{0x20B, 0x80 + 168, 0x80 + 152}}) {
        SCOPED_TRACE("magic " + std::to_string(magic.value));
        struct Case {
            const char* name;
            std::function<void(std::string&)> change;
            bool valid;
        };
        const Case cases[] = {
            {"image checksum changed", [](std::string& f) { PutLe(f, 0x80 + 88, 0xCAFEBABE, 4); }, true},
            {"certificate table added after the block",
             [&](std::string& f) {
                 PutLe(f, magic.entry, static_cast<uint32_t>(f.size()), 4);
                 PutLe(f, magic.entry + 4, 100, 4);
                 f += Pattern(100, 17);
             },
             true},
            {"certificate table overlapping the block",
             [&](std::string& f) {
                 PutLe(f, magic.entry, 2048, 4);
                 PutLe(f, magic.entry + 4, static_cast<uint32_t>(f.size() - 2048 + 50), 4);
                 f += Pattern(50, 19);
             },
             true},
            {"byte after the checksum changed", [](std::string& f) { f[0x80 + 92] ^= 1; }, false},
            {"the other layout's entry changed", [&](std::string& f) { f[magic.otherEntry] ^= 1; }, false},
            {"header magic changed", [](std::string& f) { f[0x80 + 24] ^= 1; }, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = Path("image.exe");
            WriteBytes(path, MakeImage(magic.value));
            Sign(path, *s_primary);
            std::string bytes = ReadBytes(path);
            c.change(bytes);
            WriteBytes(path, bytes);
            const Outcome outcome = Check(path);
            EXPECT_EQ(c.valid, outcome.valid);
            EXPECT_EQ(c.valid ? 3 : 9, outcome.code);
        }
    }
}

TEST_F(FileSignatureTest, ExecutableHeadersThatCannotBeRead) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
    };
    const Case cases[] = {
        {"header offset past the end", [](std::string& f) { PutLe(f, 60, 0x7FFFFFF0, 4); }},
        {"certificate data past the end",
         [](std::string& f) {
             PutLe(f, 0x80 + 152, 2000, 4);
             PutLe(f, 0x80 + 156, 100, 4);
         }},
        {"shorter than the header offset field", [](std::string& f) { f.resize(40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string image = MakeImage(0x10B);
        c.change(image);
        const std::string path = Path("bad.exe");
        WriteBytes(path, image);
        EXPECT_OUTCOME(Check(path), false, 5, 10, 10);
        const ProgramResult signing = RunProgram({KVSIGN_PROGRAM, "--key", s_primary->path, path});
        EXPECT_EQ(4, signing.exitCode) << signing.output;
        EXPECT_TRUE(ReadBytes(path) == image) << "a refused file was changed";
    }
}

// A signed program still runs, and verifies.
TEST_F(FileSignatureTest, SignedProgramStillRuns) {
    const std::string program = Path("KvSign");
    const std::string corlibw = std::string(KV_TEST_CORLIBW);
    // The program finds its shared objects beside itself.
    std::filesystem::copy_file(KVSIGN_PROGRAM, program);
    std::filesystem::copy_file(corlibw, Path(std::filesystem::path(corlibw).filename()));
    Sign(program, *s_primary);
    EXPECT_OUTCOME(Check(program), true, 3, 0, 3);
    struct stat info {};
    ASSERT_EQ(0, ::stat(program.c_str(), &info));
    EXPECT_TRUE(info.st_mode & S_IXUSR) << "signing lost the execute permission";

    // The signed copy signs a file that then verifies.
    const std::string file = Path("file.bin");
    WriteBytes(file, Pattern(kContentSize));
    const ProgramResult run = RunProgram({program, "--key", s_primary->path, file});
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_OUTCOME(Check(file), true, 3, 0, 3);
}

TEST_F(FileSignatureTest, BuiltInKeys) {
    if (!KV_TEST_BUILTIN_KEYS_ARE_TEST_KEYS) GTEST_SKIP() << "the agent is built with keys other than the test keys";
    struct Case {
        const char* name;
        std::function<void(FileSignatureTest&, const std::string&)> make;
        int32_t result;
        int32_t status;
    };
    const Case cases[] = {
        {"primary key", [](auto&, const auto& p) { Sign(p, *s_primary); }, 0, 3},
        {"second key",
         [](auto&, const auto& p) {
             Sign(p, *s_second, {"--key-name", "D"});
         },
         0, 3},
        {"older trailer format", [](auto&, const auto& p) { WriteBytes(p, LegacySigned(ReadBytes(p), *s_legacy)); }, 0,
         2},
        {"unsigned", [](auto&, const auto&) {}, 6, 6},
        {"unknown key", [](auto& t, const auto& p) { Sign(p, t.Foreign()); }, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("file.bin");
        WriteBytes(path, Pattern(kContentSize));
        c.make(*this, path);
        int32_t status = -1;
        EXPECT_EQ(c.result, VerifyFileSignature(Utf8ToWide(path), status));
        EXPECT_EQ(c.status, status);
    }
}

TEST(FileSignatureMap, VerifierOutcomesToAgentResults) {
    struct Case {
        bool valid;
        int32_t code;
        int32_t result;
        int32_t status;
    };
    const Case cases[] = {
        {true, 3, 0, 3},   {true, 2, 0, 2},   {false, 11, 0, 3},  {false, 1, 2, 2},   {false, 2, 4, 3},
        {false, 3, 4, 4},  {false, 4, 8, 8},  {false, 7, 6, 6},   {false, 8, 5, 5},   {false, 9, 5, 5},
        {false, 10, 5, 5}, {false, 13, 1, 1}, {false, 5, 10, 10}, {false, 0, 10, 10}, {false, 12, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.valid ? "true" : "false") + ", code " + std::to_string(c.code));
        int32_t status = -1;
        EXPECT_EQ(c.result, MapSignatureOutcome(c.valid, c.code, status));
        EXPECT_EQ(c.status, status);
    }
}

}  // namespace

#else

TEST(FileSignatureTest, NeedsTheSigningSettings) {
    GTEST_SKIP() << "agent/plugins/signature.cmake is not included: no signing tool and no test keys";
}

#endif
