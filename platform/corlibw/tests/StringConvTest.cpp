/*
 * Checks the conversions between wide text and UTF-8, UTF-16LE and code page 1252, and the
 * Exception class that carries wide text. Most tests compare exact bytes and then convert back, so
 * an error made alike in both directions still shows. Malformed input must give replacement
 * characters, not a failure.
 */
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

TEST(StringConv, Utf8RoundTripsAllPlanes) {
    // Covers the UTF-8 lengths of one to four bytes: 1 + 2 + 3 + 4 + 1 = 11 bytes.
    const std::wstring w = L"a\u00e4\u20ac\U0001F600z";
    const std::string u8 = WideToUtf8(w);
    EXPECT_EQ(u8, "a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80z");
    EXPECT_EQ(Utf8ToWide(u8), w);
}

// Texts that are ASCII throughout, ASCII up to some point, or not at all.
TEST(StringConv, AsciiPartsConvertLikeTheRest) {
    struct Case {
        std::string u8;
        std::wstring w;
    };
    // Some literals are split because a hex escape takes in all hex digits that follow: unsplit,
    // the abc after \xa4 would become part of the escape.
    const Case cases[] = {
        {"", L""},
        {"plain ASCII text", L"plain ASCII text"},
        {std::string("nul\0inside", 10), std::wstring(L"nul\0inside", 10)},
        {"abc\xc3\xa4", L"abc\u00e4"},
        {"\xc3\xa4"
         "abc",
         L"\u00e4"
         L"abc"},
        {"abc\xe2\x82\xac"
         "def\xf0\x9f\x98\x80",
         L"abc\u20ac"
         L"def\U0001F600"},
        {"\x7f\x7f", L"\x7f\x7f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.u8), c.w) << c.u8;
        EXPECT_EQ(WideToUtf8(c.w), c.u8) << c.u8;
    }
    EXPECT_EQ(Utf8ToWide("abc\xff"), L"abc\ufffd");
    // Two surrogates standing as separate wide characters are joined into one: 0x10000 + 0x3D *
    // 0x400 + 0x200 = 0x1F600.
    EXPECT_EQ(WideToUtf8(std::wstring(L"ab") + wchar_t(0xD83D) + wchar_t(0xDE00)), "ab\xf0\x9f\x98\x80");
}

TEST(StringConv, MalformedUtf8BecomesReplacementCharacter) {
    struct Case {
        std::string in;
        std::wstring out;
    };
    const Case cases[] = {
        {"a\xff"
         "b",
         L"a\ufffd"
         L"b"},
        {"\xc3", L"\ufffd"},                      // truncated sequence
        {"\xc0\xaf", L"\ufffd\ufffd"},            // overlong form
        {"\xed\xa0\x80", L"\ufffd\ufffd\ufffd"},  // encoded surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
}

TEST(StringConv, Utf16LeUsesSurrogatePairs) {
    const std::wstring w = L"A\U0001F600";
    const std::string bytes = WideToUtf16LE(w);
    EXPECT_EQ(bytes, std::string("A\0\x3d\xd8\x00\xde", 6));
    EXPECT_EQ(Utf16LEToWide(bytes), w);
}

TEST(StringConv, Cp1252MapsTheHighRange) {
    // The last character has no place in the code page and becomes a question mark, so this
    // direction can lose text.
    EXPECT_EQ(WideToCp1252(L"\u20ac\u00e4x\u4e00"), std::string("\x80\xe4x?"));
    EXPECT_EQ(Cp1252ToWide("\x80\xe4"), L"\u20ac\u00e4");
}

TEST(StringConv, HoldersConvertZeroTerminatedText) {
    EXPECT_STREQ(CvtUtf16ToUtf8(L"\u00e4").c_str(), "\xc3\xa4");
    EXPECT_STREQ(static_cast<const wchar_t*>(CvtUtf8ToUtf16("\xc3\xa4")), L"\u00e4");
    // The cast gives nullptr a character type. A null pointer counts as empty text.
    EXPECT_STREQ(CvtUtf8ToUtf16(static_cast<const char*>(nullptr)).c_str(), L"");
}

TEST(ExceptionTest, CarriesWideTextCodeAndUtf8What) {
    try {
        throw Exception(L"f\u00fcr", 42);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "f\xc3\xbcr");
        const auto* ex = dynamic_cast<const Exception*>(&e);
        // Stops the test here on null, as the next lines dereference ex.
        ASSERT_NE(ex, nullptr);
        EXPECT_EQ(ex->code(), 42);
        EXPECT_STREQ(ex->twhat(), L"f\u00fcr");
    }
}
