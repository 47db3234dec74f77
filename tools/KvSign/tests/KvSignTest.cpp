// KvSign's command line and exit codes, run as the real program; what it
// signs is checked with the agent's verifier.

#include "CKvSign.h"

#include "signature/CFileSignature.h"

#include "CTestTempDir.h"
#include "KvLoopback.h"
#include "KvProgram.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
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

using kvtest::ReadTextFile;

using kvtest::ProgramResult;
using kvtest::RunProgram;

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Pkey LoadKey(const std::string& path) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "r"), BIO_free);
    return Pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
}

CFileSignature::Key Modulus(EVP_PKEY* key) {
    CFileSignature::Key modulus{};
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1) {
        BN_bn2binpad(n, modulus.data(), static_cast<int>(modulus.size()));
        BN_free(n);
    }
    return modulus;
}

Pkey GenerateRsa(unsigned bits, unsigned long exponent) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                    EVP_PKEY_CTX_free);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> e(BN_new(), BN_free);
    EVP_PKEY* key = nullptr;
    if (ctx && e && BN_set_word(e.get(), exponent) == 1 && EVP_PKEY_keygen_init(ctx.get()) == 1 &&
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)) == 1 &&
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) == 1)
        EVP_PKEY_keygen(ctx.get(), &key);
    return Pkey(key, EVP_PKEY_free);
}

void SaveKey(EVP_PKEY* key, const std::string& path, bool publicOnly = false, const char* passphrase = nullptr) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "w"), BIO_free);
    ASSERT_TRUE(bio && key) << path;
    if (publicOnly) {
        ASSERT_EQ(1, PEM_write_bio_PUBKEY(bio.get(), key));
    } else if (passphrase) {
        ASSERT_EQ(1, PEM_write_bio_PrivateKey(bio.get(), key, EVP_aes_256_cbc(),
                                              reinterpret_cast<const unsigned char*>(passphrase),
                                              static_cast<int>(std::strlen(passphrase)), nullptr, nullptr));
    } else {
        ASSERT_EQ(1, PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr));
    }
}

class KvSignTest : public ::testing::Test {
public:
    void SetUp() override {
        m_primary = LoadKey(KV_TEST_PRIMARY_KEY);
        ASSERT_TRUE(m_primary) << "the test key cannot be read";
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // The names in the test directory.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The verifier's code for a file, with the primary test key in both key
    // places.
    int32_t VerifyCode(const std::string& path) const {
        const CFileSignature::Key key = Modulus(m_primary.get());
        const CFileSignature verifier(key, key, std::nullopt);
        int32_t code = 0;
        verifier.Verify(Utf8ToWide(path), code, 0, CFileSignature::Digests::FullContent);
        return code;
    }

    CTestTempDir m_tmp{"KvSignTest"};
    std::string m_dir = m_tmp.Path();
    Pkey m_primary{nullptr, EVP_PKEY_free};
};

TEST(KvSignCommandLine, Parse) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool ok;
        CKvSign::Options want;
    };
    const Case cases[] = {
        {"key and file", {"--key", "k.pem", "f"}, true, {"k.pem", 'P', 'B', "f", "", false}},
        {"all options",
         {"--text", "--key-name", "D", "--output", "o", "--key", "k.pem", "f"},
         true,
         {"k.pem", 'D', 'T', "f", "o", false}},
        {"help alone", {"--help"}, true, {"", 'P', 'B', "", "", true}},
        {"no key", {"f"}, false, {}},
        {"key without value", {"f", "--key"}, false, {}},
        {"no file", {"--key", "k.pem"}, false, {}},
        {"two files", {"--key", "k.pem", "f", "g"}, false, {}},
        {"unknown key name", {"--key", "k.pem", "--key-name", "X", "f"}, false, {}},
        {"unknown option", {"--key", "k.pem", "--force", "f"}, false, {}},
        {"empty file name", {"--key", "k.pem", ""}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKvSign::Options options;
        std::string error;
        EXPECT_EQ(c.ok, CKvSign::ParseCommandLine(c.args, options, error));
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(c.want.key, options.key);
        EXPECT_EQ(c.want.keyName, options.keyName);
        EXPECT_EQ(c.want.encoding, options.encoding);
        EXPECT_EQ(c.want.input, options.input);
        EXPECT_EQ(c.want.output, options.output);
        EXPECT_EQ(c.want.help, options.help);
    }
}

// Every refusal leaves the input as it was and no file behind.
TEST_F(KvSignTest, Refusals) {
    Pkey small = GenerateRsa(1024, 65537);
    Pkey exponent3 = GenerateRsa(2048, 3);
    Pkey ec(EVP_EC_gen("P-256"), EVP_PKEY_free);
    SaveKey(small.get(), Path("small.pem"));
    SaveKey(exponent3.get(), Path("e3.pem"));
    SaveKey(ec.get(), Path("ec.pem"));
    SaveKey(m_primary.get(), Path("public.pem"), true);
    SaveKey(m_primary.get(), Path("encrypted.pem"), false, "secret");
    std::filesystem::create_directory(Path("dir"));

    const std::string input = Path("input.bin");
    const std::string content(5000, 'a');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
    };
    const std::string key = KV_TEST_PRIMARY_KEY;
    const Case cases[] = {
        {"no arguments", {}, 2},
        {"unknown option", {"--key", key, "--force", input}, 2},
        {"no file", {"--key", key}, 2},
        {"key file missing", {"--key", Path("missing.pem"), input}, 3},
        {"public key only", {"--key", Path("public.pem"), input}, 3},
        {"encrypted key (no pass phrase is asked for)", {"--key", Path("encrypted.pem"), input}, 3},
        {"RSA key of 1024 bits", {"--key", Path("small.pem"), input}, 3},
        {"RSA key with exponent 3", {"--key", Path("e3.pem"), input}, 3},
        {"EC key", {"--key", Path("ec.pem"), input}, 3},
        {"input missing", {"--key", key, Path("missing.bin")}, 4},
        {"input is a directory", {"--key", key, Path("dir")}, 4},
        {"output directory missing", {"--key", key, "--output", Path("nowhere/out.bin"), input}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::WriteTextFile(input, content);
        const std::vector<std::string> before = Names();
        std::vector<std::string> args = {KVSIGN_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult result = RunProgram(args);
        EXPECT_EQ(c.exitCode, result.exitCode) << result.output;
        EXPECT_NE(std::string::npos, result.output.find("KvSign: ")) << "no reason given: " << result.output;
        EXPECT_EQ(content, ReadTextFile(input));
        EXPECT_EQ(before, Names());
    }
}

TEST_F(KvSignTest, Help) {
    const ProgramResult result = RunProgram({KVSIGN_PROGRAM, "--help"});
    EXPECT_EQ(0, result.exitCode);
    EXPECT_NE(std::string::npos, result.output.find("usage: KvSign")) << result.output;
}

TEST_F(KvSignTest, OutputFileKeepsInputAndMode) {
    const std::string input = Path("input.bin");
    kvtest::WriteTextFile(input, std::string(5000, 'b'));
    ASSERT_EQ(0, ::chmod(input.c_str(), 0751));
    const std::string output = Path("output.bin");
    const ProgramResult result = RunProgram({KVSIGN_PROGRAM, "--key", KV_TEST_PRIMARY_KEY, "--output", output, input});
    ASSERT_EQ(0, result.exitCode) << result.output;
    EXPECT_EQ(std::string(5000, 'b'), ReadTextFile(input));
    EXPECT_EQ(CFileSignature::kValid, VerifyCode(output));
    struct stat info {};
    ASSERT_EQ(0, ::stat(output.c_str(), &info));
    EXPECT_EQ(0751u, info.st_mode & 07777);
    EXPECT_EQ((std::vector<std::string>{"input.bin", "output.bin"}), Names());
}

TEST_F(KvSignTest, InPlaceThroughALink) {
    const std::string target = Path("target.bin");
    kvtest::WriteTextFile(target, std::string(5000, 'c'));
    ASSERT_EQ(0, ::chmod(target.c_str(), 0700));
    const std::string link = Path("link.bin");
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    const ProgramResult result = RunProgram({KVSIGN_PROGRAM, "--key", KV_TEST_PRIMARY_KEY, link});
    ASSERT_EQ(0, result.exitCode) << result.output;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(CFileSignature::kValid, VerifyCode(target));
    struct stat info {};
    ASSERT_EQ(0, ::stat(target.c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 07777);
}

TEST_F(KvSignTest, SecondKeyName) {
    const std::string input = Path("input.bin");
    kvtest::WriteTextFile(input, std::string(100, 'd'));
    const ProgramResult result =
        RunProgram({KVSIGN_PROGRAM, "--key", KV_TEST_PRIMARY_KEY, "--key-name", "D", "--text", input});
    ASSERT_EQ(0, result.exitCode) << result.output;
    EXPECT_EQ(CFileSignature::kSecondKey, VerifyCode(input));
}

}  // namespace
