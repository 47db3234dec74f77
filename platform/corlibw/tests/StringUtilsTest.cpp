/*
 * Checks the helpers for numbers, letter case, trimming, replacing and splitting, in wide and
 * narrow form. Most tests run a table of inputs and expected results, with the row number or the
 * input in the failure message. Two kinds of function appear: those that change their argument,
 * such as lower, trim and string_replace, and those that return a new string, such as getLower and
 * get_trim. The splitting functions append to a container the caller owns.
 */
#include "corlibw/StringUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace {

using Parts = std::vector<std::wstring>;

// 32-bit values are written signed whatever their type, so 2147483648, which is 0x80000000, comes
// out as -2147483648. A uint16_t fits into the signed range and keeps its value.
TEST(StringUtilsNumbers, Num2StrWritesThirtyTwoBitTypesSigned) {
    EXPECT_EQ(Num2Str(0), L"0");
    EXPECT_EQ(Num2Str(-17), L"-17");
    EXPECT_EQ(Num2Str(INT32_MIN), L"-2147483648");
    // Unsigned 32-bit values are stored as their signed form.
    EXPECT_EQ(Num2Str(uint32_t{0xFFFFFFFFu}), L"-1");
    EXPECT_EQ(Num2Str(uint32_t{2147483648u}), L"-2147483648");
    EXPECT_EQ(Num2Str(uint16_t{65535}), L"65535");
    // 64-bit types keep their value.
    EXPECT_EQ(Num2Str(int64_t{-5000000000}), L"-5000000000");
    EXPECT_EQ(Num2Str(uint64_t{18446744073709551615u}), L"18446744073709551615");
    EXPECT_EQ(Num2StrA(-42), "-42");
}

TEST(StringUtilsNumbers, Str2NumReadsLikeTheRuntimeConversion) {
    // Reading skips leading blanks, takes one sign, then digits up to the first other character.
    // There is no error result: "abc" and "0" both give 0. "0x1F" gives 0 because reading stops at
    // the x, and "- 42" because a blank follows the sign.
    struct Case {
        const wchar_t* text;
        int32_t expected;
    } cases[] = {
        {L"", 0},
        {L"abc", 0},
        {L"-", 0},
        {L"+", 0},
        {L"42", 42},
        {L"  \t42", 42},
        {L"+42", 42},
        {L"-42", -42},
        {L"42abc", 42},
        {L"42 17", 42},
        {L"- 42", 0},
        {L"0x1F", 0},
        {L"007", 7},
        {L"2147483647", 2147483647},
        {L"-2147483648", INT32_MIN},
        // Values written unsigned read back as the same 32 bits.
        {L"4294967295", -1},
        {L"2147483648", INT32_MIN},
        {L"99999999999999999999999", -1},  // saturates at INT64_MAX, low 32 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str2Num(c.text), c.expected) << "case " << &c - cases;
        // Copying character by character is enough here, as the texts in the table are plain
        // ASCII.
        const std::wstring w(c.text);
        EXPECT_EQ(Str2Num(std::string(w.begin(), w.end())), c.expected);
    }
}

TEST(StringUtilsNumbers, RoundTripKeepsThe32Bits) {
    // Num2Str and Str2Num must agree on the signed form: 0xFFFFFFFE is written as -2 and reads
    // back as the same 32 bits.
    for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        EXPECT_EQ(static_cast<uint32_t>(Str2Num(Num2Str(v))), v);
    }
    EXPECT_EQ(Str2Num64(L"-5000000000x"), int64_t{-5000000000});
    // Values beyond 64 bits stop at the nearest limit and do not wrap around.
    EXPECT_EQ(Str2Num64(L"-99999999999999999999"), INT64_MIN);
    EXPECT_EQ(Str2Num64(L"99999999999999999999"), INT64_MAX);
}

TEST(StringUtilsCase, MapsLettersBeyondAsciiInAnyProcessLocale) {
    // The process runs in the "C" locale here, where towlower knows ASCII only.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(getLower(L"ÄÖÜ Straße ABC É Ω Ж"), L"äöü straße abc é ω ж");
    EXPECT_EQ(getUpper(L"straße"), L"STRAßE");  // one character for one
    EXPECT_EQ(getUpper(L"äöü abc é ω ж"), L"ÄÖÜ ABC É Ω Ж");
    // Narrow texts are taken as UTF-8, so a letter of two bytes is mapped as a whole.
    EXPECT_EQ(getLower("ÄÖÜ True"), "äöü true");
    EXPECT_EQ(getUpper("äöü true"), "ÄÖÜ TRUE");

    std::wstring w = L"TrUe";
    // lower works in place and returns a reference to its own argument, which allows chained
    // calls.
    EXPECT_EQ(&lower(w), &w);
    EXPECT_EQ(w, L"true");
    upper(w);
    EXPECT_EQ(w, L"TRUE");

    // Narrow ASCII texts keep every other byte, even bytes that are not UTF-8.
    std::string bytes = "A\x01z";
    EXPECT_EQ(upper(bytes), "A\x01Z");
}

TEST(StringUtilsCase, CompareNoCase) {
    EXPECT_TRUE(EqualsNoCase(L"HKEY_LOCAL_MACHINE\\Software", L"hkey_local_machine\\SOFTWARE"));
    EXPECT_TRUE(EqualsNoCase(L"Größe", L"GRÖßE"));
    // The comparison maps one character to one, so ß does not equal SS.
    EXPECT_FALSE(EqualsNoCase("Größe", "gröSSe"));
    EXPECT_TRUE(EqualsNoCase("Ärger", "äRGER"));
    EXPECT_FALSE(EqualsNoCase(L"abc", L"abcd"));
    // The order comes from the folded letters: c sorts before D here, although its code 99 is
    // above the 68 of D.
    EXPECT_LT(CompareNoCase(L"abc", L"ABD"), 0);
    EXPECT_GT(CompareNoCase(L"b", L"A"), 0);
    EXPECT_LT(CompareNoCase(L"ab", L"ABC"), 0);
    EXPECT_EQ(CompareNoCase(L"", L""), 0);

    // The second assignment finds the entry of the first, so one entry with the value 2 remains.
    std::map<std::wstring, int, NoCaseLess> m;
    m[L"Section"] = 1;
    m[L"SECTION"] = 2;
    EXPECT_EQ(m.size(), 1u);
    // Searching with a string_view compiles because NoCaseLess lets the map compare other types
    // than its key; no temporary wstring is built.
    EXPECT_EQ(m.find(std::wstring_view(L"section"))->second, 2);
}

TEST(StringUtilsTrim, Modes) {
    struct Case {
        int mode;
        const wchar_t* expected;
    } cases[] = {
        {TRIM_LEFT, L"a b \t\r\n"},
        {TRIM_RIGHT, L" \t\r\n a b"},
        {TRIM_BOTH, L"a b"},
    };
    for (const auto& c : cases) {
        // trim changes its argument, so the text is made anew for each mode. get_trim gets the
        // literal and returns a trimmed copy.
        std::wstring text = L" \t\r\n a b \t\r\n";
        EXPECT_EQ(trim(text, c.mode), c.expected) << c.mode;
        EXPECT_EQ(get_trim(L" \t\r\n a b \t\r\n", c.mode), c.expected) << c.mode;
    }
    std::wstring blanks = L" \t ";
    EXPECT_EQ(trim(blanks), L"");
    EXPECT_EQ(get_trim(L"x"), L"x");
    std::string narrow = "  error text\r\n";
    EXPECT_EQ(trim(narrow, TRIM_RIGHT), "  error text");
    EXPECT_EQ(get_trim("\tabc "), "abc");
}

// Strips whole runs of the given characters from both ends and leaves inner ones alone. Without a
// second argument it strips double quotes. //dir/sub// loses two slashes at either end but keeps
// the one in the middle.
TEST(StringUtilsTrim, EraseTrails) {
    std::wstring prog = L"\"C:\\Program Files\\x.exe\"";
    EXPECT_EQ(erase_trails(prog), L"C:\\Program Files\\x.exe");
    std::wstring quotesOnly = L"\"\"";
    EXPECT_EQ(erase_trails(quotesOnly), L"");
    std::wstring inner = L"a\"b";
    EXPECT_EQ(erase_trails(inner), L"a\"b");
    std::wstring path = L"//dir/sub//";
    EXPECT_EQ(erase_trails(path, L"/"), L"dir/sub");
    std::string narrow = "\"x\"";
    EXPECT_EQ(erase_trails(narrow), "x");
}

TEST(StringUtilsReplace, ReplacesFromTheStartWithoutRescanning) {
    // The count tells how many places were replaced. In the first row the pattern is a backslash
    // followed by the letter n, two characters, and a real line feed takes its place. An empty
    // pattern must be refused, since it would match everywhere.
    struct Case {
        const wchar_t* text;
        const wchar_t* from;
        const wchar_t* to;
        const wchar_t* expected;
        size_t count;
    } cases[] = {
        {L"[%date%] \\n%logstring%\\n", L"\\n", L"\n", L"[%date%] \n%logstring%\n", 2},
        {L"aaa", L"a", L"aa", L"aaaaaa", 3},  // inserted text is not rescanned
        {L"aaaa", L"aa", L"b", L"bb", 2},     // non-overlapping from the left
        {L"abc", L"", L"x", L"abc", 0},       // empty pattern changes nothing
        {L"abc", L"b", L"", L"ac", 1},
        {L"abc", L"x", L"y", L"abc", 0},
    };
    for (const auto& c : cases) {
        std::wstring text = c.text;
        EXPECT_EQ(string_replace(text, c.from, c.to), c.count) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
    std::string narrow = "@A@ and @A@";
    EXPECT_EQ(string_replace(narrow, "@A@", "x"), 2u);
    EXPECT_EQ(narrow, "x and x");
}

TEST(StringUtilsTokenize, Table) {
    // seps is a set of single characters, so " ;" splits at a blank and at a semicolon. With
    // keepQuoted, the quotes are removed where they enclose a whole part. Skipping empty parts
    // drops those between neighbouring separators but not a quoted empty one.
    struct Case {
        const wchar_t* text;
        const wchar_t* seps;
        bool skipEmpty;
        bool keepQuoted;
        Parts expected;
    } cases[] = {
        {L"a,,b,", L",", false, false, {L"a", L"", L"b", L""}},
        {L"a,,b,", L",", true, false, {L"a", L"b"}},
        {L"", L",", false, false, {L""}},
        {L"", L",", true, false, {}},
        {L"a b;c", L" ;", true, false, {L"a", L"b", L"c"}},
        {L"1.2..3", L".", true, false, {L"1", L"2", L"3"}},
        // Command lines: blanks split, double-quoted runs stay whole.
        {L"\"C:\\Program Files\\agent.exe\"  --run \"a b\"",
         L" ",
         true,
         true,
         {L"C:\\Program Files\\agent.exe", L"--run", L"a b"}},
        // Quotes in the middle of a part protect separators and stay.
        {L"--path=\"x y\" z", L" ", true, true, {L"--path=\"x y\"", L"z"}},
        // A quoted empty part is a part.
        {L"a \"\" b", L" ", true, true, {L"a", L"", L"b"}},
        // An unclosed quote runs to the end.
        {L"a \"b c", L" ", true, true, {L"a", L"\"b c"}},
        // Apostrophes quote as well by default, matching only their own kind.
        {L"'it\"s here' x", L" ", true, true, {L"it\"s here", L"x"}},
        // Without quoting, quotes are ordinary characters.
        {L"\"a b\"", L" ", true, false, {L"\"a", L"b\""}},
    };
    for (const auto& c : cases) {
        Parts out;
        // Takes skipEmpty before keepQuoted, while TokenizeString takes them the other way round
        // and has the container first. Both flags are bool, so the compiler does not notice a
        // swap.
        Tokenize(c.text, out, c.seps, c.skipEmpty, c.keepQuoted);
        EXPECT_EQ(out, c.expected) << "case " << &c - cases;
    }
}

TEST(StringUtilsTokenize, AppendsAndTakesQuoteCharacters) {
    std::list<std::wstring> out{L"keep"};
    // With the double quote as the sole quote character, apostrophes are ordinary and 'y z' is
    // split at its blank. The entry already in the list must stay in front.
    Tokenize(L"x 'y z'", out, L" ", true, true, L"\"");
    EXPECT_EQ(out, (std::list<std::wstring>{L"keep", L"x", L"'y", L"z'"}));

    std::vector<std::string> narrow;
    Tokenize("prog \"a b\" c", narrow, " ", true, true, "\"");
    EXPECT_EQ(narrow, (std::vector<std::string>{"prog", "a b", "c"}));
}

TEST(StringUtilsTokenizeString, Table) {
    // Without skipEmpty, n separators outside quotes give n + 1 parts, so "a,,b," gives four and
    // an empty text gives one empty part. An unclosed quote protects the separators up to the end
    // and stays in the part.
    struct Case {
        const wchar_t* text;
        bool keepQuoted;
        bool skipEmpty;
        Parts expected;
    } cases[] = {
        {L"a,,b,", false, false, {L"a", L"", L"b", L""}},
        {L"a,,b,", false, true, {L"a", L"b"}},
        {L",a", false, false, {L"", L"a"}},
        {L"", false, false, {L""}},
        {L"", false, true, {}},
        {L",,,", false, true, {}},
        {L"'a,b',c", true, false, {L"a,b", L"c"}},
        {L"'a,b',c", false, false, {L"'a", L"b'", L"c"}},
        {L"x'a,b'y,c", true, false, {L"x'a,b'y", L"c"}},
        {L"c,'a,b'", true, false, {L"c", L"a,b"}},
        {L"\"m1 (x)\",,\"m2\"", true, true, {L"m1 (x)", L"m2"}},
        {L"'a,b", true, false, {L"'a,b"}},
        {L"mirror1 (a),mirror2 (b)", false, true, {L"mirror1 (a)", L"mirror2 (b)"}},
    };
    for (const auto& c : cases) {
        Parts out;
        TokenizeString(out, c.text, L",", c.keepQuoted, c.skipEmpty);
        EXPECT_EQ(out, c.expected) << "case " << &c - cases;
        // Runs the row again with a list that already holds an entry, to show that parts are added
        // after it and that other containers than vector work.
        std::list<std::wstring> list{L"first"};
        TokenizeString(list, c.text, L",", c.keepQuoted, c.skipEmpty);
        ASSERT_EQ(list.size(), c.expected.size() + 1);
        EXPECT_EQ(list.front(), L"first");
    }
}

}  // namespace
