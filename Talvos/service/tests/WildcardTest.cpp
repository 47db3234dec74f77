/*
 * Runs pattern and text tables through the wildcard matchers, where * stands for a possibly empty
 * run of characters, ? for exactly one, and a backslash makes a following *, ? or backslash
 * literal. Patterns with escapes also need three placeholder characters, chosen first from the
 * pattern and text and then handed to the matcher. The last test checks that choice by itself.
 */
#include "service/WildcardMatch.h"

#include <gtest/gtest.h>

#include <string>

TEST(Wildcard, PlainMatching) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        bool match;
    };
    // Some rows need the star to move on after a first attempt: for "*ab" on "aab" it must take
    // one a, since with an empty run the second a would meet the b. "a*b*c" fails on "aXcYb"
    // because no c follows the b.
    const Case cases[] = {
        {L"a*c", L"abc", true},
        {L"a*c", L"ac", true},
        {L"a*c", L"abbbc", true},
        {L"a*c", L"abd", false},
        {L"*", L"", true},
        {L"?", L"", false},
        {L"?", L"x", true},
        {L"??", L"x", false},
        {L"abc", L"abc", true},
        {L"abc", L"abd", false},
        {L"abc", L"ABC", false},
        {L"", L"", true},
        {L"", L"a", false},
        {L"a", L"", false},
        {L"*.log", L"server.log", true},
        {L"*.log", L"server.txt", false},
        {L"a*b*c", L"aXbYbZc", true},
        {L"a*b*c", L"aXcYb", false},
        {L"*a", L"aaa", true},
        {L"**", L"x", true},
        {L"a**", L"a", true},
        {L"*ab", L"aab", true},
        {L"a?c*", L"abcdef", true},
        {L"pc*1", L"pc10", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchWildcardPattern(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
        EXPECT_EQ(MatchWildcardPlain(c.pattern, c.text), c.match);
        // Without escapes the matcher runs plainly with no placeholders.
        EXPECT_EQ(MatchWildcard(c.pattern, c.text, L""), c.match);
    }
}

TEST(Wildcard, EscapedSpecialCharacters) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        bool match;
    };
    // The literals are escaped once more for C++: the row "x\\**" is the pattern x\**, a literal
    // star and then a wildcard, so it matches "x*yz".
    const Case cases[] = {
        {L"a\\*b", L"a*b", true},
        {L"a\\*b", L"aXb", false},
        {L"a\\*b", L"ab", false},
        {L"a*b", L"a*b", true},
        {L"a\\?b", L"a?b", true},
        {L"a\\?b", L"axb", false},
        {L"a\\\\b", L"a\\b", true},
        {L"a\\\\b", L"a\\\\b", false},
        // An escaped backslash followed by a wildcard.
        {L"a\\\\?", L"a\\x", true},
        {L"a\\\\?", L"a?", false},
        // A special character of the text matches only its escape or a wildcard.
        {L"?", L"*", true},
        {L"\\*", L"x", false},
        {L"x\\**", L"x*yz", true},
    };
    for (const Case& c : cases) {
        const std::wstring pattern = c.pattern, text = c.text;
        // The backslashes in this table all precede a special character, so finding one is enough
        // to expect an escape.
        if (pattern.find(L'\\') != std::wstring::npos) {
            EXPECT_TRUE(HasEscapedWildcards(pattern)) << pattern;
        }
        std::wstring placeholders;
        // Pattern and text are joined because a placeholder found in either could be mistaken for
        // a real character. Rows without an escape keep the string empty.
        if (HasEscapedWildcards(pattern)) MakeWildcardPlaceholders(pattern + text, placeholders);
        EXPECT_EQ(MatchWildcard(pattern, text, placeholders), c.match) << pattern << " / " << text;
        // The overload without placeholders must reach the same answer by itself.
        EXPECT_EQ(MatchWildcard(pattern, text), c.match) << pattern << " / " << text;
    }
    EXPECT_FALSE(HasEscapedWildcards(L"a*b?c"));
    EXPECT_FALSE(HasWildcards(L"plain\\text"));  // a backslash before another character escapes nothing
}

TEST(Wildcard, PlaceholdersAvoidTheTextAndEachOther) {
    // A text that holds many low code units, so collisions are likely to be tried.
    std::wstring text;
    // The text holds 1 to 29999, so a free nonzero character is at least 30000.
    for (wchar_t c = 1; c < 30000; ++c) text.push_back(c);
    std::wstring placeholders = L"Q";
    MakeWildcardPlaceholders(text, placeholders);
    ASSERT_EQ(placeholders.size(), 4u);  // appended to what was there
    // Index 0 is the Q that was there before; the three new ones follow it.
    for (size_t i = 1; i < 4; ++i) {
        const wchar_t p = placeholders[i];
        EXPECT_GE(p, 30000);
        EXPECT_LE(p, 32768);
        for (size_t j = i + 1; j < 4; ++j) EXPECT_NE(p, placeholders[j]);
    }
    std::wstring fresh;
    ChooseWildcardPlaceholders(L"abc", fresh);
    ASSERT_EQ(fresh.size(), 3u);
    // The special characters themselves are ruled out too, not just those of the text.
    for (wchar_t p : fresh) EXPECT_EQ(std::wstring(L"abc\\?*").find(p), std::wstring::npos);
}
