// The permission catalogues and the expansion of "All".

#include "ConsoleHarness.h"
#include "PermissionCatalogue.h"

#include <gtest/gtest.h>

namespace {

TEST(PermissionCatalogue, TheCataloguesCarryTheirNamesTextsAndLinks) {
    LoadTestCatalogue();
    PermissionCatalogue user, node;
    GetUserPermissionCatalogue(user);
    GetNodePermissionCatalogue(node);
    ASSERT_EQ(user.size(), 12u);
    ASSERT_EQ(node.size(), 16u);
    EXPECT_EQ(user[2].name, L"MODIFY_REPORTS");
    EXPECT_EQ(user[2].condition, L"!SHOW_REPORTS");
    EXPECT_EQ(user[1].linked, L"MODIFY_REPORTS");
    for (const auto* catalogue : {&user, &node})
        for (const PermissionCatalogueEntry& entry : *catalogue) {
            EXPECT_FALSE(entry.text.empty()) << WideToUtf8(entry.name);
            EXPECT_FALSE(entry.description.empty()) << WideToUtf8(entry.name);
        }
    EXPECT_EQ(node.back().name, L"PRODUCTCHANGENOTIFY");
}

TEST(PermissionCatalogue, AllExpandsToTheWholeCatalogueAndOtherTextsStay) {
    PermissionCatalogue node;
    GetNodePermissionCatalogue(node);
    const std::wstring all = JoinPermissionNames(node);
    EXPECT_EQ(all.rfind(L"BROWSE_NODES,CREATE_GROUPS,", 0), 0u);
    EXPECT_EQ(all.back(), L'Y');
    struct Case {
        const wchar_t* text;
        bool expands;
    };
    for (const Case& c :
         {Case{L"All", true}, Case{L"SHOW_EVENTS,All", true}, Case{L",,All,", true}, Case{L"all", false},
          Case{L" All", false}, Case{L"SHOW_EVENTS, BROWSE_NODES", false}, Case{L"", false}})
        EXPECT_EQ(ExpandAllPermission(node, c.text), c.expands ? all : std::wstring(c.text)) << c.text;
    EXPECT_TRUE(JoinPermissionNames(PermissionCatalogue()).empty());
}

}  // namespace
