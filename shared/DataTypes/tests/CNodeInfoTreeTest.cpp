#include "DataTypes/CNodeInfoTree.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <vector>
#include <string>

namespace {

ConsoleNodeRecord SampleRecord() {
    ConsoleNodeRecord r;
    r.nodeId = 1001;
    r.kind = NodeKindComputer;
    r.dataType = 5;
    r.displayName = L"Berlin-01";
    r.netName = L"BERLIN01";
    r.hasChildren = true;
    r.error = 2;
    r.softwareId = 0xFFFFFFFF;
    r.parentId = 1000;
    r.nodeStatus = 20000;
    r.softwareIds = {3, 12};
    return r;
}

TEST(CNodeInfoTreeTest, AddNodeWritesTheKeysAndReadsBackTheRecord) {
    CNodeInfoTree tree;
    CConfigTree* item = tree.AddNode(SampleRecord());
    EXPECT_EQ(item->GetString(), L"Computer");
    EXPECT_EQ(item->GetChild(L"NodeHasChildren")->GetString(), L"True");
    EXPECT_EQ(item->GetChild(L"SoftwareID")->GetString(), L"4294967295");
    EXPECT_EQ(item->GetChild(L"SoftwareIDs")->GetString(), L"3,12");
    EXPECT_EQ(item->GetChild(L"DataType")->GetString(), L"5");

    ASSERT_TRUE(tree.First());
    ConsoleNodeRecord back;
    ASSERT_TRUE(tree.FillNodeInfo(back));
    const ConsoleNodeRecord want = SampleRecord();
    EXPECT_EQ(back.nodeId, want.nodeId);
    EXPECT_EQ(back.kind, want.kind);
    EXPECT_EQ(back.dataType, want.dataType);
    EXPECT_EQ(back.displayName, want.displayName);
    EXPECT_EQ(back.netName, want.netName);
    EXPECT_EQ(back.hasChildren, want.hasChildren);
    EXPECT_EQ(back.error, want.error);
    EXPECT_EQ(back.softwareId, want.softwareId);
    EXPECT_EQ(back.parentId, want.parentId);
    EXPECT_EQ(back.nodeStatus, want.nodeStatus);
    EXPECT_EQ(back.softwareIds, want.softwareIds);
    EXPECT_FALSE(tree.Next());
}

TEST(CNodeInfoTreeTest, FirstAndNextSkipTheParentIdAndVisitDuplicates) {
    CNodeInfoTree tree;
    tree.SetDescribedParentID(77);
    EXPECT_FALSE(tree.First());
    EXPECT_EQ(tree.GetDescribedParentID(), 77u);

    ConsoleNodeRecord r;
    r.nodeId = 9;
    r.displayName = L"a";
    tree.AddNode(r);
    r.displayName = L"b";
    tree.AddNode(r);
    r.nodeId = 10;
    r.displayName = L"c";
    tree.AddNode(r);

    std::vector<std::wstring> seen;
    for (bool more = tree.First(); more; more = tree.Next()) seen.push_back(tree.GetName());
    // Items are named by id text: "10" sorts before "9".
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"c", L"a", L"b"}));
}

TEST(CNodeInfoTreeTest, ReadersGiveTheirDefaultsForMissingKeysAndPastTheEnd) {
    CConfigTree root;
    CConfigTree* item = root.AddChild(L"5", L" Group ");
    item->AddChild(L"NodeInfoTagName", L"x");
    CNodeInfoTree tree(&root);
    ASSERT_TRUE(tree.First());
    EXPECT_EQ(tree.GetNetName(), L"");
    EXPECT_FALSE(tree.HasChildren());
    EXPECT_EQ(tree.GetDataType(), 0);
    EXPECT_EQ(tree.GetError(), 0u);
    EXPECT_EQ(tree.GetSoftwareID(), 0xFFFFFFFFu);
    EXPECT_EQ(tree.GetParentID(), 0xFFFFFFFFu);
    EXPECT_EQ(tree.GetNodeStatus(), 0xFFFFFFFFu);
    EXPECT_EQ(tree.GetNodeKind(), NodeKindGroup);
    std::vector<uint32_t> ids{42};
    tree.GetSoftwareIDs(ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{42}));

    EXPECT_FALSE(tree.Next());
    EXPECT_EQ(tree.GetName(), L"Error");
    EXPECT_EQ(tree.GetNetName(), L"Error");
    EXPECT_EQ(tree.GetNodeID(), 0xFFFFFFFFu);
    EXPECT_EQ(tree.GetNodeKind(), NodeKindComputer);
    EXPECT_EQ(tree.GetSoftwareID(), 0xFFFFFFFFu);
    EXPECT_EQ(tree.GetCurrentItem(), item);
    EXPECT_FALSE(tree.Next());
}

struct ValueCase {
    const wchar_t* key;
    const wchar_t* value;
    uint32_t (*read)(const CNodeInfoTree&);
    uint32_t expected;
};

uint32_t ReadError(const CNodeInfoTree& t) { return t.GetError(); }
uint32_t ReadHasChildren(const CNodeInfoTree& t) { return t.HasChildren() ? 1 : 0; }
uint32_t ReadDataType(const CNodeInfoTree& t) { return static_cast<uint32_t>(t.GetDataType()); }
uint32_t ReadStatus(const CNodeInfoTree& t) { return t.GetNodeStatus(); }
uint32_t ReadParent(const CNodeInfoTree& t) { return t.GetParentID(); }

TEST(CNodeInfoTreeTest, ValueReadingRules) {
    const ValueCase cases[] = {
        {L"Error", L"True", ReadError, 1},
        {L"Error", L"False", ReadError, 0},
        {L"Error", L"7", ReadError, 7},
        {L"NodeHasChildren", L"True", ReadHasChildren, 1},
        {L"NodeHasChildren", L"true", ReadHasChildren, 0},
        {L"DataType", L"", ReadDataType, 0},
        {L"DataType", L"-3", ReadDataType, 0xFFFFFFFD},
        {L"NodeStatus", L"20000", ReadStatus, 20000},
        {L"NodeInfoParentID", L"-1", ReadParent, 0xFFFFFFFF},
        {L"NodeInfoParentID", L"4294967295", ReadParent, 0xFFFFFFFF},
    };
    for (const ValueCase& c : cases) {
        CConfigTree root;
        CConfigTree* item = root.AddChild(L"1", L"Computer");
        item->AddChild(L"NodeInfoTagName", L"n");
        item->AddChild(c.key, c.value);
        CNodeInfoTree tree(&root);
        ASSERT_TRUE(tree.First());
        EXPECT_EQ(c.read(tree), c.expected) << "key " << WideToUtf8(c.key) << " value '" << WideToUtf8(c.value) << "'";
    }
}

TEST(CNodeInfoTreeTest, SoftwareIdListsSplitAtCommasAndSkipEmptyPieces) {
    CConfigTree root;
    CConfigTree* item = root.AddChild(L"1", L"Computer");
    item->AddChild(L"NodeInfoTagName", L"n");
    CConfigTree* ids = item->AddChild(L"SoftwareIDs", L"3,,5");
    CNodeInfoTree tree(&root);
    ASSERT_TRUE(tree.First());
    std::vector<uint32_t> out{9};
    tree.GetSoftwareIDs(out);
    EXPECT_EQ(out, (std::vector<uint32_t>{3, 5}));
    ids->SetString(L"");
    tree.GetSoftwareIDs(out);
    EXPECT_TRUE(out.empty());
}

TEST(CNodeInfoTreeTest, UnknownKindWordsReadAsUnknownAndWriteAsUnknown) {
    CNodeInfoTree tree;
    ConsoleNodeRecord r;
    r.kind = 99;
    r.displayName = L"x";
    CConfigTree* item = tree.AddNode(r);
    EXPECT_EQ(item->GetString(), L"Unknown");
    item->SetString(L"Printer");
    ASSERT_TRUE(tree.First());
    EXPECT_EQ(tree.GetNodeKind(), NodeKindUnknown);
}

TEST(CNodeInfoTreeTest, EndMarkerAndSharedTreesOfCopies) {
    CNodeInfoTree tree;
    tree.AddEndMarker(NodeKindNetwork, 0);
    ASSERT_TRUE(tree.First());
    EXPECT_TRUE(tree.IsEndMarker());
    EXPECT_EQ(tree.GetNodeID(), 0u);

    CNodeInfoTree copy(tree);
    EXPECT_EQ(copy.GetTree(), tree.GetTree());
    copy.Clear();
    EXPECT_FALSE(tree.First());
}

}  // namespace
