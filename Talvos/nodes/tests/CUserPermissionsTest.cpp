#include "nodes/CUserPermissions.h"

#include "nodes/PermissionNames.h"

#include <gtest/gtest.h>

namespace {

CUserPermissions Set(const std::wstring& text) {
    CUserPermissions set;
    set.FromString(text);
    return set;
}

struct BinaryRow {
    std::wstring left;
    std::wstring right;
    std::wstring expected;
};

TEST(CUserPermissionsTest, Intersect) {
    const BinaryRow rows[] = {
        {L"All", L"BROWSE_NODES", L"BROWSE_NODES"},
        {L"BROWSE_NODES,PERMISSIONS", L"All", L"BROWSE_NODES,PERMISSIONS"},
        {L"All", L"All", L"All"},
        {L"BROWSE_NODES,PERMISSIONS", L"PERMISSIONS,SERVERTASKS", L"PERMISSIONS"},
        {L"BROWSE_NODES", L"", L""},
        {L"", L"All", L""},
        {L"All", L"", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.left + L" & " + row.right);
        CUserPermissions left = Set(row.left);
        left.Intersect(Set(row.right));
        EXPECT_EQ(left.ToString(), row.expected);
    }
}

TEST(CUserPermissionsTest, AddAll) {
    const BinaryRow rows[] = {
        {L"BROWSE_NODES", L"PERMISSIONS", L"BROWSE_NODES,PERMISSIONS"},
        {L"All", L"PERMISSIONS", L"All"},
        {L"PERMISSIONS", L"All", L"All,PERMISSIONS"},
        {L"", L"", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.left + L" + " + row.right);
        CUserPermissions left = Set(row.left);
        left.AddAll(Set(row.right));
        EXPECT_EQ(left.ToString(), row.expected);
    }
}

TEST(CUserPermissionsTest, TextFormKeepsPiecesAsTheyStand) {
    EXPECT_EQ(Set(L",,BROWSE_NODES,,PERMISSIONS,").ToString(), L"BROWSE_NODES,PERMISSIONS");
    EXPECT_EQ(CUserPermissions().ToString(), L"");
    EXPECT_EQ(Set(L"").GetNames().size(), 0u);
    // No trimming: a blank belongs to the name, so it is another right.
    CUserPermissions spaced = Set(L" BROWSE_NODES");
    EXPECT_FALSE(spaced.HasPermission(gBrowseNodes));
    EXPECT_EQ(spaced.ToString(), L" BROWSE_NODES");
    // The set order, whatever the order of the text.
    EXPECT_EQ(Set(L"SERVERTASKS,BROWSE_NODES,BROWSE_NODES").ToString(), L"BROWSE_NODES,SERVERTASKS");
    // FromString replaces what the set held.
    CUserPermissions set = Set(L"All");
    set.FromString(L"PERMISSIONS");
    EXPECT_EQ(set.ToString(), L"PERMISSIONS");
}

TEST(CUserPermissionsTest, HasPermissionAndEquals) {
    EXPECT_TRUE(Set(L"All").HasPermission(gDeployAgents));
    EXPECT_TRUE(Set(L"All").HasPermission(L"ANY_CONSOLE_RIGHT"));
    EXPECT_TRUE(Set(L"DEPLOY_AGENTS").HasPermission(gDeployAgents));
    EXPECT_FALSE(Set(L"DEPLOY_AGENTS").HasPermission(gInstallProducts));
    EXPECT_FALSE(Set(L"all").HasPermission(gInstallProducts));  // the name is case-sensitive
    EXPECT_FALSE(CUserPermissions().HasPermission(gBrowseNodes));

    EXPECT_TRUE(Set(L"A,B").Equals(Set(L"B,A")));
    EXPECT_FALSE(Set(L"A,B").Equals(Set(L"A")));
    EXPECT_FALSE(Set(L"A").Equals(Set(L"A,B")));
    EXPECT_FALSE(Set(L"All").Equals(Set(L"A")));
}

}  // namespace
