#include "core/SplitQuoted.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

TEST(AgentSplitQuotedTest, Pieces) {
    const struct {
        const wchar_t* text;
        const wchar_t* delimiters;
        bool keepQuoted;
        bool skipEmpty;
        std::vector<std::wstring> expected;
    } cases[] = {
        // Plain splitting.
        {L"a b  c", L" ", false, false, {L"a", L"b", L"", L"c"}},
        {L"a b  c", L" ", false, true, {L"a", L"b", L"c"}},
        {L"a b ", L" ", false, false, {L"a", L"b", L""}},
        {L"a b ", L" ", false, true, {L"a", L"b"}},
        {L"", L" ", false, false, {L""}},
        {L"", L" ", false, true, {}},
        {L"   ", L" ", false, true, {}},
        {L" a", L" ", false, false, {L"", L"a"}},
        {L"a=b", L"=", false, true, {L"a", L"b"}},
        {L"a$b;c", L"$;", false, true, {L"a", L"b", L"c"}},
        // A quoted run forming a whole piece followed by a delimiter loses its quotes.
        {L"\"a b\" c", L" ", true, true, {L"a b", L"c"}},
        {L"'a b' c", L" ", true, true, {L"a b", L"c"}},
        {L"\"a b' c", L" ", true, true, {L"a b", L"c"}},
        // ... but keeps them at the end of the text or inside a piece.
        {L"c \"a b\"", L" ", true, true, {L"c", L"\"a b\""}},
        {L"x=\"a b\" c", L" ", true, true, {L"x=\"a b\"", L"c"}},
        {L"--o=\"a=b\"", L"=", true, true, {L"--o", L"\"a=b\""}},
        // A quote without a partner makes the rest one piece.
        {L"a \"b c d", L" ", true, true, {L"a", L"\"b c d"}},
        // Without quote handling quotes are plain characters.
        {L"\"a b\" c", L" ", false, true, {L"\"a", L"b\"", L"c"}},
        {L"\"/opt/My Dir/p.sh\" -x 1", L" ", true, true, {L"/opt/My Dir/p.sh", L"-x", L"1"}},
        {L"--guid=", L"=", true, true, {L"--guid"}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> pieces;
        SplitQuoted(pieces, c.text, c.delimiters, c.keepQuoted, c.skipEmpty);
        EXPECT_EQ(c.expected, pieces) << WideToUtf8(c.text) << " keep=" << c.keepQuoted << " skip=" << c.skipEmpty;
    }
}

TEST(AgentSplitQuotedTest, AppendsToAList) {
    std::list<std::wstring> pieces = {L"first"};
    SplitQuoted(pieces, L"a,b", L",", false, true);
    EXPECT_EQ((std::list<std::wstring>{L"first", L"a", L"b"}), pieces);
}

}  // namespace
