#include "DataTypes/CNodeInfoTree.h"
#include "DataTypes/CNodeInfoTreeList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CNodeInfoTreeListTest, AddTreeNumbersTheChildrenAndRefusesAnExistingOne) {
    CNodeInfoTree a;
    ConsoleNodeRecord r;
    r.nodeId = 1;
    r.displayName = L"first";
    a.AddNode(r);
    CNodeInfoTreeList list;
    EXPECT_TRUE(list.AddTree(a));
    r.displayName = L"second";
    CNodeInfoTree b;
    b.AddNode(r);
    EXPECT_TRUE(list.AddTree(b));
    EXPECT_EQ(list.GetCount(), 2u);

    std::vector<std::wstring> names;
    CNodeInfoTree reader;
    for (bool more = list.First(); more; more = list.Next()) {
        ASSERT_TRUE(list.GetTree(reader));
        ASSERT_TRUE(reader.First());
        names.push_back(reader.GetName());
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"first", L"second"}));

    CConfigTree shared;
    shared.AddChild(L"Tree0");
    CNodeInfoTreeList onShared(&shared);
    EXPECT_FALSE(onShared.AddTree(a));
}

}  // namespace
