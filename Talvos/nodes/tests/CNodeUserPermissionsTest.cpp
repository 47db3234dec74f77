/*
 * Checks the table that maps user ids to permission sets: its stored form, the choice of a user's
 * effective rights, the entry operations and the defaults. Permission sets are built from text and
 * compared as text, so the tests stay independent of how a set is held. A user without an own
 * entry falls back to the all-users entry, and the stored form writes that entry's key as "-1".
 */
#include "nodes/CNodeUserPermissions.h"

#include "nodes/PermissionNames.h"

#include "DataTypes/CConfigTree.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// Gives the children in the tree's own order, which lets a test compare keys, values and order at
// once.
Pairs ChildrenOf(const CConfigTree& node) {
    Pairs out;
    for (const auto& [name, child] : node.GetChildren()) out.emplace_back(name, child->GetString());
    return out;
}

// The text need not be in order: "PERMISSIONS,BROWSE_NODES" comes back from ToString as
// "BROWSE_NODES,PERMISSIONS".
CUserPermissions Set(const std::wstring& text) {
    CUserPermissions set;
    set.FromString(text);
    return set;
}

TEST(CNodeUserPermissionsTest, StoredFormRoundTripsWithTheAllUsersEntryAsMinusOne) {
    CNodeUserPermissions table;
    table.Insert(7, Set(L"PERMISSIONS,BROWSE_NODES"));
    table.Insert(CNodeUserPermissions::ALL_USERS, Set(L"BROWSE_NODES"));
    table.Insert(0, Set(L"All"));
    CConfigTree users;
    // Saving must replace what the node held, so this child may not survive.
    users.AddChild(L"stale", L"x");
    table.SaveToNodeData(users);
    // Ascending user id order (all-users last as the largest id); the tree
    // itself orders by name.
    EXPECT_EQ(ChildrenOf(users),
              (Pairs{{L"-1", L"BROWSE_NODES"}, {L"0", L"All"}, {L"7", L"BROWSE_NODES,PERMISSIONS"}}));

    CNodeUserPermissions loaded;
    loaded.LoadFromNodeData(users);
    // Three entries show that "-1" is read back as a key and not skipped as malformed.
    EXPECT_EQ(loaded.GetEntries().size(), 3u);
    CUserPermissions all;
    EXPECT_TRUE(loaded.Get(CNodeUserPermissions::ALL_USERS, all));
    EXPECT_EQ(all.ToString(), L"BROWSE_NODES");
}

TEST(CNodeUserPermissionsTest, LoadSkipsKeysThatAreNoNumbers) {
    CConfigTree users;
    users.AddChild(L"12", L"SERVERTASKS");
    users.AddChild(L"admin", L"All");
    // A key must be a number as a whole. Were "12a" read as 12, its "All" could replace the rights
    // of user 12.
    users.AddChild(L"12a", L"All");
    users.AddChild(L"", L"All");
    users.AddChild(L"-", L"All");
    // Beyond 32 bits; cutting it down would give the rights to some other user id.
    users.AddChild(L"99999999999", L"All");
    CNodeUserPermissions table;
    table.LoadFromNodeData(users);
    const auto entries = table.GetEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first, 12u);
    EXPECT_EQ(entries.begin()->second.ToString(), L"SERVERTASKS");
}

TEST(CNodeUserPermissionsTest, RightsOfAUserComeFromTheOwnEntryThenTheAllUsersEntry) {
    CNodeUserPermissions table;
    EXPECT_TRUE(table.GetUserRights(5).IsEmpty());
    table.Insert(CNodeUserPermissions::ALL_USERS, Set(L"BROWSE_NODES"));
    EXPECT_EQ(table.GetUserRights(5).ToString(), L"BROWSE_NODES");
    table.Insert(5, Set(L"PERMISSIONS"));
    // The own entry replaces the all-users entry and is not merged with it: user 5 no longer has
    // BROWSE_NODES.
    EXPECT_EQ(table.GetUserRights(5).ToString(), L"PERMISSIONS");
    EXPECT_EQ(table.GetUserRights(6).ToString(), L"BROWSE_NODES");
}

TEST(CNodeUserPermissionsTest, EntryOperations) {
    CNodeUserPermissions table;
    EXPECT_TRUE(table.IsEmpty());
    // Set changes only an existing entry and Insert only creates one; each reports by its result
    // whether it did so.
    EXPECT_FALSE(table.Set(1, Set(L"A")));
    EXPECT_TRUE(table.Insert(1, Set(L"A")));
    EXPECT_FALSE(table.Insert(1, Set(L"B")));  // an existing entry stays
    // Filled beforehand, so Get has to overwrite it on a hit and, further down, empty it on a
    // miss.
    CUserPermissions out = Set(L"junk");
    EXPECT_TRUE(table.Get(1, out));
    EXPECT_EQ(out.ToString(), L"A");
    EXPECT_TRUE(table.Set(1, Set(L"B")));
    EXPECT_TRUE(table.Get(1, out));
    EXPECT_EQ(out.ToString(), L"B");
    EXPECT_FALSE(table.Get(2, out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(table.Contains(1));
    EXPECT_TRUE(table.Remove(1));
    EXPECT_FALSE(table.Remove(1));
    EXPECT_TRUE(table.IsEmpty());
}

TEST(CNodeUserPermissionsTest, DefaultsOfTheRootAndTheAdministrator) {
    CNodeUserPermissions other;
    // Starts as true, so the call must write false itself when it changes nothing.
    bool changed = true;
    other.SetRootDefaults(1000, changed);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(other.IsEmpty());

    CNodeUserPermissions root;
    root.SetRootDefaults(0, changed);
    EXPECT_TRUE(changed);
    // User 42 has no entry of its own, so the defaults must reach every user through the all-users
    // entry.
    EXPECT_EQ(root.GetUserRights(42).ToString(), L"All");
    // A second call finds the defaults in place and reports no change.
    root.SetRootDefaults(0, changed);
    EXPECT_FALSE(changed);

    root.Insert(0, Set(L"BROWSE_NODES"));
    root.GrantAdministrator();
    EXPECT_EQ(root.GetUserRights(0).ToString(), L"All");
}

TEST(CNodeUserPermissionsTest, CopiesAreIndependent) {
    CNodeUserPermissions table;
    table.Insert(3, Set(L"A"));
    CNodeUserPermissions copy(table);
    copy.Set(3, Set(L"B"));
    EXPECT_EQ(table.GetUserRights(3).ToString(), L"A");
    table = copy;
    EXPECT_EQ(table.GetUserRights(3).ToString(), L"B");
}

}  // namespace
