#include "jobs/CStringPlaceHoldersManager.h"

#include <gtest/gtest.h>

namespace {

struct ApplyCase {
    std::vector<std::pair<std::wstring, std::wstring>> set;
    std::wstring input;
    std::wstring expected;
};

TEST(PlaceHolders, AppliesInAscendingPlaceholderOrder) {
    const std::vector<ApplyCase> cases = {
        // "@COMPUTERLOGIN@" sorts before "@COMPUTERNAME@": the "@" between them survives.
        {{{L"@COMPUTERNAME@", L"pc1"}, {L"@COMPUTERLOGIN@", L"root"}}, L"@COMPUTERLOGIN@@@COMPUTERNAME@", L"root@pc1"},
        // Every occurrence; text without placeholders unchanged.
        {{{L"%P%", L"x"}}, L"a%P%b%P%", L"axbx"},
        {{{L"%P%", L"x"}}, L"nothing", L"nothing"},
        // The first value set stays.
        {{{L"%P%", L"first"}, {L"%P%", L"second"}}, L"%P%", L"first"},
        // A value holding a later placeholder is replaced again by that later one (one pass each, in order).
        {{{L"%A%", L"%B%"}, {L"%B%", L"b"}}, L"%A%", L"b"},
        // A value holding its own placeholder does not loop.
        {{{L"%A%", L"%A%%A%"}}, L"%A%", L"%A%%A%"},
    };
    for (const auto& c : cases) {
        CStringPlaceHoldersManager manager;
        for (const auto& [placeholder, value] : c.set) manager.SetPlaceHolder(placeholder, value);
        EXPECT_EQ(manager.Apply(c.input), c.expected) << std::string(c.input.begin(), c.input.end());
    }
}

TEST(PlaceHolders, CountsDistinctPlaceholders) {
    CStringPlaceHoldersManager manager;
    EXPECT_EQ(manager.GetCount(), 0u);
    manager.SetPlaceHolder(L"%A%", L"1");
    manager.SetPlaceHolder(L"%A%", L"2");
    manager.SetPlaceHolder(L"%B%", L"3");
    EXPECT_EQ(manager.GetCount(), 2u);
}

}  // namespace
