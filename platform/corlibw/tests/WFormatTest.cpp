/*
 * Checks FormatW and FormatA against tables of formats, arguments and expected text. The two
 * differ in what a plain %s or %c takes, wide for FormatW and narrow for FormatA, with the capital
 * letters taking the other kind. Integer sizes follow Windows, so "l" means 32 bits even where
 * long is wider, and arguments have to be passed in matching types. Further tests cover long
 * results, bounded reads and the exceptions for bad formats.
 */
#include "corlibw/WFormat.h"

#include "corlibw/Exception.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

namespace {

// Each row: what the Windows wide printf gives for the format and arguments.
TEST(WFormatWide, StringsAndCharactersFollowTheWindowsWideRules) {
    const char* narrowText = "narrow äö";
    const wchar_t* wideText = L"wide äö";
    // Explicit size prefixes override the letter: h makes it narrow, l or w wide. Zero padding
    // applies to strings too unless "-" is given. A negative width from "*" means left alignment,
    // and a negative precision counts as none, so "abc" stays whole. A null string prints as
    // "(null)".
    struct Case {
        std::wstring actual;
        const wchar_t* expected;
    } cases[] = {
        {FormatW(L"[%s]", wideText), L"[wide äö]"},
        {FormatW(L"[%ls]", wideText), L"[wide äö]"},
        {FormatW(L"[%ws]", wideText), L"[wide äö]"},
        {FormatW(L"[%S]", narrowText), L"[narrow äö]"},
        {FormatW(L"[%hs]", narrowText), L"[narrow äö]"},
        {FormatW(L"[%hS]", narrowText), L"[narrow äö]"},
        {FormatW(L"[%lS]", wideText), L"[wide äö]"},
        {FormatW(L"[%c%C%hc%lc%wc]", L'ä', 'b', 'c', L'ö', L'e'), L"[äbcöe]"},
        {FormatW(L"[%8s]", L"ab"), L"[      ab]"},
        {FormatW(L"[%-8s]", L"ab"), L"[ab      ]"},
        {FormatW(L"[%08s]", L"ab"), L"[000000ab]"},
        {FormatW(L"[%-08s]", L"ab"), L"[ab      ]"},
        {FormatW(L"[%.3s]", L"abcdef"), L"[abc]"},
        {FormatW(L"[%.3S]", "abcdef"), L"[abc]"},
        {FormatW(L"[%*.*s]", 6, 2, L"abcdef"), L"[    ab]"},
        {FormatW(L"[%*s]", -4, L"a"), L"[a   ]"},
        {FormatW(L"[%.*s]", -1, L"abc"), L"[abc]"},
        {FormatW(L"[%3c]", L'x'), L"[  x]"},
        {FormatW(L"[%s|%S]", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr)),
         L"[(null)|(null)]"},
        {FormatW(L"100%% %s", L"done"), L"100% done"},
        {FormatW(L"no conversions"), L"no conversions"},
        {FormatW(L""), L""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << "case " << &c - cases;
}

TEST(WFormatWide, IntegerSizesFollowWindows) {
    // Short sizes cut the argument down: 70000 - 65536 = 4464 for %h, and for %hh 255 becomes -1
    // when signed and 257 becomes 1. With "#", a zero gets no 0x prefix.
    struct Case {
        std::wstring actual;
        const wchar_t* expected;
    } cases[] = {
        {FormatW(L"%d %i", -5, 7), L"-5 7"},
        {FormatW(L"%u", 4294967295u), L"4294967295"},
        // "l" is 32 bits, as long is on Windows: the DWORD of the wire.
        {FormatW(L"%lu %ld", uint32_t{4294967295u}, int32_t{-2}), L"4294967295 -2"},
        {FormatW(L"%lx", uint32_t{0xDEADBEEF}), L"deadbeef"},
        {FormatW(L"%I64d %I64u", int64_t{-5000000000}, uint64_t{18446744073709551615u}),
         L"-5000000000 18446744073709551615"},
        {FormatW(L"%lld %llu", -5000000000LL, 5000000000ULL), L"-5000000000 5000000000"},
        {FormatW(L"%I32d %I32u", -1, 4294967295u), L"-1 4294967295"},
        {FormatW(L"%Iu %zu", size_t{5000000000u}, size_t{7}), L"5000000000 7"},
        {FormatW(L"%hd %hu", 70000, 70000), L"4464 4464"},
        {FormatW(L"%hhd %hhu", 255, 257), L"-1 1"},
        {FormatW(L"%x %X %o", 255u, 255u, 8u), L"ff FF 10"},
        {FormatW(L"%#x %#X %#o %#x", 255u, 255u, 8u, 0u), L"0xff 0XFF 010 0"},
        {FormatW(L"[%5d] [%-5d] [%05d] [%+d] [% d]", 42, 42, -42, 42, 42), L"[   42] [42   ] [-0042] [+42] [ 42]"},
        {FormatW(L"[%.3d] [%8.3d] [%*d]", 7, 7, 4, 1), L"[007] [     007] [   1]"},
        {FormatW(L"%d %u", INT32_MIN, 0u), L"-2147483648 0"},
        // Arguments after a 64-bit one stay in step.
        {FormatW(L"%I64d %s %d", int64_t{1} << 40, L"x", 3), L"1099511627776 x 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << "case " << &c - cases;
}

TEST(WFormatWide, FloatsAndPointers) {
    // A locale with a decimal comma must not change the output.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Pointers print as 16 upper-case hex digits without a prefix, so a width of 20 adds four
    // spaces in front.
    struct Case {
        std::wstring actual;
        const wchar_t* expected;
    } cases[] = {
        {FormatW(L"%f", 1.5), L"1.500000"},
        {FormatW(L"%.2f", 2.3456), L"2.35"},
        {FormatW(L"[%8.3f] [%-8.1f] [%08.2f]", 3.14159, 2.0, -1.5), L"[   3.142] [2.0     ] [-0001.50]"},
        {FormatW(L"%e %E", 12345.678, 0.0), L"1.234568e+04 0.000000E+00"},
        {FormatW(L"%g %g %G", 0.0001, 1e20, 1e-10), L"0.0001 1e+20 1E-10"},
        {FormatW(L"%Lf", 2.5L), L"2.500000"},
        {FormatW(L"%p", reinterpret_cast<void*>(uintptr_t{0x12FF7C})), L"000000000012FF7C"},
        {FormatW(L"[%20p]", reinterpret_cast<void*>(uintptr_t{0xAB})), L"[    00000000000000AB]"},
    };
    // This holds the result of the switch, which is null when the German locale isn't installed,
    // and then nothing needs resetting. The rows were formatted while the array was being built,
    // under that locale, so resetting before the comparison loses nothing.
    if (previous) std::setlocale(LC_NUMERIC, "C");
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << "case " << &c - cases;
}

TEST(WFormatWide, LongResultsAreNotCut) {
    const std::wstring big(100000, L'x');
    // The temporary string lives until the end of this statement, so its pointer stays valid
    // during the call. The three extra characters in the expected size are "<", "|" and ">".
    const std::wstring out = FormatW(L"<%s|%S>", big.c_str(), std::string(70000, 'y').c_str());
    ASSERT_EQ(out.size(), 100000u + 70000u + 3u);
    EXPECT_EQ(out.substr(0, 2), L"<x");
    EXPECT_EQ(out.substr(out.size() - 2), L"y>");
    EXPECT_EQ(FormatW(L"%5000d", 1).size(), 5000u);
}

TEST(WFormatWide, PrecisionReadsNoFurtherThanItCounts) {
    // Neither array has a terminator, so searching for one before applying the precision would
    // read past its end.
    const char unterminated[3] = {'a', 'b', 'c'};
    const wchar_t unterminatedWide[2] = {L'x', L'y'};
    EXPECT_EQ(FormatW(L"%.*S|%.2s", 3, unterminated, unterminatedWide), L"abc|xy");
}

TEST(WFormatNarrow, SIsNarrowAndCapitalSWide) {
    // In the last row 99.95 rounds up at one decimal and gains a digit, giving "100.0".
    struct Case {
        std::string actual;
        const char* expected;
    } cases[] = {
        {FormatA("[%s]", "narrow äö"), "[narrow äö]"},
        {FormatA("[%hs]", "narrow"), "[narrow]"},
        {FormatA("[%S]", L"wide äö"), "[wide äö]"},
        {FormatA("[%ls|%ws]", L"a", L"b"), "[a|b]"},
        {FormatA("[%c%C%lc]", 'a', L'ä', L'b'), "[aäb]"},
        {FormatA("[%-4s|%04d|%lu|%I64d]", "x", 7, uint32_t{4294967295u}, int64_t{-1}), "[x   |0007|4294967295|-1]"},
        {FormatA("%.1f%%", 99.95), "100.0%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << "case " << &c - cases;
}

TEST(WFormatErrors, BadFormatsThrow) {
    // Passed as the argument so that %n would have a real int to write to; its staying 0 shows
    // that the format was refused before a write.
    int n = 0;
    struct Case {
        // Besides %n and an unknown letter, the rows end the format after the percent sign, after
        // a width and after a size, and give a width too large for an int.
        const wchar_t* format;
    } cases[] = {{L"%n"}, {L"%y"}, {L"abc %"}, {L"%5"}, {L"%l"}, {L"%99999999999d"}};
    for (const auto& c : cases) {
        try {
            FormatW(c.format, &n);
            ADD_FAILURE() << "no exception, case " << &c - cases;
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), FORMAT_ERROR_CODE);
            // The message has to quote the whole format, so that a failure can be traced to the
            // string that caused it.
            EXPECT_NE(e.text().find(c.format), std::wstring::npos) << e.what();
        }
    }
    EXPECT_EQ(n, 0);
    EXPECT_THROW(FormatW(nullptr), Exception);
    EXPECT_THROW(FormatA("%k"), Exception);
}

}  // namespace
