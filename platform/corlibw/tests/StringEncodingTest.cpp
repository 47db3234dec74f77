/*
 * Checks the encoding of short passwords into hex text of fixed length and the way back. A text
 * that is not in the encoded form is returned by decoding as it stands, so hand-entered passwords
 * keep working. The key comes from a registry value, or a default applies; the fixture directs the
 * registry to its own file, and one test writes the setting there. The string forms report a
 * refused password by an exception, the buffer forms by returning false.
 */
#include "corlibw/StringEncoding.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"

#include "corlibw/Exception.h"
#include "corlibw/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Points the registry at a file of its own, so that the key setting is the
// test's.
class StringEncodingTest : public ::testing::Test {
protected:
    // Accepts capital digits only, and is true for an empty string, hence the separate check of
    // the length.
    static bool IsHex(const std::string& s) { return s.find_first_not_of("0123456789ABCDEF") == std::string::npos; }

    CTestTempDir m_dir{"corlibw-encoding"};
    CScopedEnv m_registry{"ORLANI_REGISTRY", (m_dir / "registry.ini").string()};
};

TEST_F(StringEncodingTest, RoundTripsEveryPasswordUpToFiftyBytes) {
    // The 50-byte entry sits on the upper limit. The last entry is not valid UTF-8 and shows that
    // passwords are handled as plain bytes.
    const std::string passwords[] = {
        "",
        "a",
        "secret",
        "aaaaaaaaaa",
        "with blank and \"quote\" = ; #",
        "pässwörd €",
        std::string(50, 'x'),
        std::string(49, 'y'),
        "\x01\x7f\xff",
    };
    for (const auto& p : passwords) {
        const std::string encoded = EncodeStringA(p);
        EXPECT_EQ(encoded.size(), ENCODED_STRING_LENGTH) << p;
        EXPECT_TRUE(IsHex(encoded)) << encoded;
        // An empty password is left out because searching for an empty string succeeds at position
        // 0.
        if (!p.empty()) {
            EXPECT_EQ(encoded.find(p), std::string::npos);
        }
        EXPECT_EQ(DecodeStringA(encoded), p);
        EXPECT_EQ(EncodeStringA(p), encoded) << "the same password is stored the same way";
    }
    // Equal bytes do not show as a repeated pattern.
    const std::string same = EncodeStringA("aaaaaaaaaa");
    EXPECT_NE(same.substr(0, 2), same.substr(2, 2));
}

TEST_F(StringEncodingTest, StoredFormIsStable) {
    // Values stored by earlier runs must stay readable.
    const std::string stored =
        "F0034C161D3609395BE37986B309804FA2320B63C2ED6809027FB8E1C405841B837E061DCC35A6010E8DD433D4F35B93F9DF";
    // Pins the stored form: a change to the default key, the default parameter or the method fails
    // here, as it would make stored values unreadable.
    EXPECT_EQ(EncodeStringA("secret"), stored);
    EXPECT_EQ(DecodeStringA(stored), "secret");
    std::string lower = stored;
    // tolower is undefined for negative values, hence the step through unsigned char.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(DecodeStringA(lower), "secret");
}

TEST_F(StringEncodingTest, OtherTextsAreTakenAsThePasswordItself) {
    const std::string encoded = EncodeStringA("secret");
    // Each variant breaks one condition: length, digits or padding. Index 98 is the first digit of
    // the 50th and last byte, well past the six bytes of the password.
    std::string notHex = encoded;
    notHex[10] = 'G';
    std::string badPadding = encoded;
    badPadding[98] = badPadding[98] == '0' ? '1' : '0';  // the last padding byte
    const std::string cases[] = {
        "", "plain", encoded.substr(0, 99), encoded + "0", std::string(101, 'A'), notHex, badPadding,
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeStringA(c), c) << c;
}

TEST_F(StringEncodingTest, TooLongPasswordsAreRefused) {
    try {
        EncodeStringA(std::string(51, 'x'));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), STRING_ENCODING_ERROR_CODE);
    }
    // The limit counts bytes, not letters: 26 letters of two bytes are too many.
    EXPECT_THROW(EncodeStringA("ääääääääääääääääääääääääää"), Exception);  // 52 bytes
    EXPECT_THROW(EncodeStringA(std::string_view("a\0b", 3)), Exception);
}

TEST_F(StringEncodingTest, KeySettingAndParameterChangeTheForm) {
    const std::string byDefault = EncodeStringA("secret");
    EXPECT_NE(EncodeStringA("secret", STRING_ENCODING_PARAM + 1), byDefault);
    // Decoding needs the same parameter that was used for encoding.
    EXPECT_EQ(DecodeStringA(EncodeStringA("secret", 7), 7), "secret");

    // The setting must take effect on the next call, without a restart.
    SetRegKeyValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ORLANI", L"StringEncodingKey", L"site key");
    const std::string bySite = EncodeStringA("secret");
    EXPECT_NE(bySite, byDefault);
    EXPECT_EQ(DecodeStringA(bySite), "secret");
    // A value encoded under the former key no longer gives its password, so changing the key
    // strands stored values.
    EXPECT_NE(DecodeStringA(byDefault), "secret");

    // An empty setting means the default key.
    SetRegKeyValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ORLANI", L"StringEncodingKey", L"");
    EXPECT_EQ(EncodeStringA("secret"), byDefault);
}

TEST_F(StringEncodingTest, BufferForms) {
    // 100 digits and the terminating zero. The buffer of 100 below is one short, so the call fails
    // and leaves an empty string.
    char encoded[101];
    ASSERT_TRUE(EncodeStringA("secret", encoded, sizeof encoded));
    EXPECT_EQ(std::string(encoded), EncodeStringA("secret"));
    char plain[101] = {};
    ASSERT_TRUE(DecodeStringA(encoded, plain, sizeof plain));
    EXPECT_STREQ(plain, "secret");

    char small[100];
    EXPECT_FALSE(EncodeStringA("secret", small, sizeof small));
    EXPECT_STREQ(small, "");
    char tiny[4];
    EXPECT_FALSE(DecodeStringA(encoded, tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
    // This call reuses encoded, so the checks after it decode other texts.
    EXPECT_FALSE(EncodeStringA(std::string(51, 'x').c_str(), encoded, sizeof encoded));
    EXPECT_TRUE(DecodeStringA("hand-entered", plain, sizeof plain));
    EXPECT_STREQ(plain, "hand-entered");
    EXPECT_TRUE(DecodeStringA(nullptr, plain, sizeof plain));
    EXPECT_STREQ(plain, "");
}

TEST_F(StringEncodingTest, WideTwins) {
    const std::wstring encoded = EncodeStringW(L"pässwort");
    EXPECT_EQ(encoded.size(), ENCODED_STRING_LENGTH);
    EXPECT_EQ(DecodeStringW(encoded), L"pässwort");
    // Has the right length of 100 but no hex digits, so it must come back unchanged.
    const std::wstring hundredWide(100, L'ä');
    EXPECT_EQ(DecodeStringW(hundredWide), hundredWide);
    EXPECT_EQ(DecodeStringW(L"plain"), L"plain");
}

}  // namespace
