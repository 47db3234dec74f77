#include "DataTypes/CConfigTree.h"

#include "corlibw/BasicConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// Names and values of a node's children in iteration order.
Pairs ChildrenOf(const CConfigTree& node) {
    Pairs out;
    for (const auto& [name, child] : node.GetChildren()) out.emplace_back(name, child->GetString());
    return out;
}

// A configuration tree: section s with k = 1 and j = x, section t with z = 9.
CConfigTree MakeConfig() {
    CConfigTree root;
    CConfigTree* s = root.AddChild(L"s");
    s->AddChild(L"k", L"1");
    s->AddChild(L"j", L"x");
    root.AddChild(L"t")->AddChild(L"z", L"9");
    return root;
}

TEST(CConfigTreeTest, DuplicateNamesKeepOrderAndLookupsSeeTheFirst) {
    CConfigTree root;
    CConfigTree* first = root.AddChild(L"a", L"1");
    CConfigTree* second = root.AddChild(L"a", L"2");
    ASSERT_NE(first, second);
    EXPECT_EQ(ChildrenOf(root), (Pairs{{L"a", L"1"}, {L"a", L"2"}}));
    EXPECT_TRUE(root.HasKey(L"a"));
    EXPECT_EQ(root.GetChild(L"a"), first);

    // SetChild changes only the first of them.
    EXPECT_EQ(root.SetChild(L"a", L"3"), first);
    EXPECT_EQ(ChildrenOf(root), (Pairs{{L"a", L"3"}, {L"a", L"2"}}));

    EXPECT_TRUE(root.RemoveChild(L"a"));
    EXPECT_TRUE(root.HasNoChildren());
    EXPECT_FALSE(root.RemoveChild(L"a"));
}

// A name given as a literal and as a string finds the same child: the first
// of several, never a neighbour whose name it begins or ends.
TEST(CConfigTreeTest, LookupsByLiteralAndByStringAgree) {
    CConfigTree root;
    CConfigTree* ab = root.AddChild(L"ab", L"1");
    root.AddChild(L"ab", L"2");
    CConfigTree* abc = root.AddChild(L"abc");
    CConfigTree* empty = root.AddChild(L"");
    root.AddChild(L"b");
    const struct {
        const wchar_t* name;
        const CConfigTree* found;
    } cases[] = {{L"ab", ab}, {L"abc", abc}, {L"", empty}, {L"a", nullptr}, {L"abcd", nullptr}, {L"Ab", nullptr}};
    const CConfigTree& constRoot = root;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.name).size());
        const std::wstring name(c.name);
        EXPECT_EQ(root.GetChild(c.name), c.found);
        EXPECT_EQ(root.GetChild(name), c.found);
        EXPECT_EQ(constRoot.GetChild(c.name), c.found);
        EXPECT_EQ(constRoot.GetChild(name), c.found);
        EXPECT_EQ(root.HasKey(c.name), c.found != nullptr);
        EXPECT_EQ(root.HasKey(name), c.found != nullptr);
    }
}

TEST(CConfigTreeTest, ChildrenAreSortedByCharacterCode) {
    CConfigTree root;
    for (const wchar_t* name : {L"key2", L"a", L"key10", L"B", L"\u00e4"}) root.AddChild(name);
    std::vector<std::wstring> names;
    for (const auto& entry : root.GetChildren()) names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"B", L"a", L"key10", L"key2", L"\u00e4"}));
}

TEST(CConfigTreeTest, MissingNamesReadAsNothingOrTheNodeItself) {
    CConfigTree root(L"own");
    EXPECT_EQ(root.GetChild(L"none"), nullptr);
    EXPECT_EQ(root.GetValue(L"none"), &root);
    EXPECT_EQ(root.GetValue(L"none")->GetString(), L"own");
    CConfigTree* section = root.AddChild(L"s");
    EXPECT_EQ(section->GetValue(L"k")->GetString(), L"");
    EXPECT_TRUE(root.DeleteChildren());
    EXPECT_FALSE(root.DeleteChildren());
}

TEST(CConfigTreeTest, CopiesAreDeepAndKeepDuplicates) {
    CConfigTree root = MakeConfig();
    root.AddChild(L"s", L"second");
    CConfigTree copy(root);
    EXPECT_EQ(copy, root);
    EXPECT_EQ(ChildrenOf(copy), ChildrenOf(root));
    copy.GetChild(L"s")->SetChild(L"k", L"changed");
    EXPECT_EQ(root.GetChild(L"s")->GetChild(L"k")->GetString(), L"1");

    CConfigTree assigned(L"old");
    assigned.AddChild(L"gone");
    assigned = root;
    EXPECT_EQ(assigned, root);
    EXPECT_FALSE(assigned.HasKey(L"gone"));
}

TEST(CConfigTreeTest, CopyFromADescendantDoesNotDestroyTheSource) {
    CConfigTree root = MakeConfig();
    const CConfigTree expected(*root.GetChild(L"s"));
    root.CopyFrom(*root.GetChild(L"s"));
    EXPECT_EQ(root, expected);
    root.CopyFrom(root);
    EXPECT_EQ(root, expected);
}

TEST(CConfigTreeTest, MergeTakesOtherValuesAndKeepsTheRest) {
    CConfigTree target = MakeConfig();
    CConfigTree other;
    other.AddChild(L"s")->AddChild(L"k", L"2");
    other.AddChild(L"new", L"v")->AddChild(L"deep", L"d");
    target.Merge(other);
    EXPECT_EQ(ChildrenOf(*target.GetChild(L"s")), (Pairs{{L"j", L"x"}, {L"k", L"2"}}));
    EXPECT_EQ(target.GetChild(L"t")->GetChild(L"z")->GetString(), L"9");
    EXPECT_EQ(target.GetChild(L"new")->GetString(), L"v");
    EXPECT_EQ(target.GetChild(L"new")->GetChild(L"deep")->GetString(), L"d");
}

TEST(CConfigTreeTest, MergeOfDuplicatesGoesIntoTheFirstChildLaterValuesWinning) {
    CConfigTree target;
    target.AddChild(L"a", L"0");
    CConfigTree other;
    other.AddChild(L"a", L"1")->AddChild(L"x", L"1");
    other.AddChild(L"a", L"2")->AddChild(L"y", L"2");
    target.Merge(other);
    ASSERT_EQ(target.GetChildren().size(), 1u);
    const CConfigTree* a = target.GetChild(L"a");
    EXPECT_EQ(a->GetString(), L"2");
    EXPECT_EQ(ChildrenOf(*a), (Pairs{{L"x", L"1"}, {L"y", L"2"}}));
}

TEST(CConfigTreeTest, MergeIntoItselfOrAcrossAncestryTerminates) {
    CConfigTree root = MakeConfig();
    root.AddChild(L"s", L"dup");
    const CConfigTree before(root);
    root.Merge(root);
    EXPECT_EQ(root, before);
    EXPECT_EQ(ChildrenOf(root), ChildrenOf(before));

    // A subtree merged with its own ancestor copies the ancestor once.
    CConfigTree tree;
    CConfigTree* a = tree.AddChild(L"a", L"1");
    a->Merge(tree);
    EXPECT_EQ(a->GetString(), L"1");
    ASSERT_NE(a->GetChild(L"a"), nullptr);
    EXPECT_EQ(a->GetChild(L"a")->GetString(), L"1");
    EXPECT_TRUE(a->GetChild(L"a")->HasNoChildren());
}

TEST(CConfigTreeTest, EqualityIgnoresInsertionOrderButNotContent) {
    CConfigTree a = MakeConfig();
    CConfigTree b;
    b.AddChild(L"t")->AddChild(L"z", L"9");
    CConfigTree* s = b.AddChild(L"s");
    s->AddChild(L"j", L"x");
    s->AddChild(L"k", L"1");
    EXPECT_TRUE(a == b);

    struct Case {
        const char* what;
        void (*change)(CConfigTree&);
    };
    const Case cases[] = {
        {"a deep value", [](CConfigTree& t) { t.GetChild(L"s")->GetChild(L"k")->SetString(L"2"); }},
        {"the root value", [](CConfigTree& t) { t.SetString(L"r"); }},
        {"an extra empty child", [](CConfigTree& t) { t.AddChild(L"u"); }},
        {"an extra empty grandchild", [](CConfigTree& t) { t.GetChild(L"t")->AddChild(L"e"); }},
        {"a value differing in case", [](CConfigTree& t) { t.GetChild(L"s")->GetChild(L"j")->SetString(L"X"); }},
    };
    for (const Case& c : cases) {
        CConfigTree changed(b);
        c.change(changed);
        EXPECT_TRUE(a != changed) << c.what;
        EXPECT_FALSE(changed == a) << c.what;
    }
}

TEST(CConfigTreeTest, EqualityComparesDuplicateNamesRankByRank) {
    CConfigTree a;
    a.AddChild(L"n", L"1");
    a.AddChild(L"n", L"2")->AddChild(L"x", L"y");
    EXPECT_TRUE(a == CConfigTree(a));

    CConfigTree swapped;
    swapped.AddChild(L"n", L"2")->AddChild(L"x", L"y");
    swapped.AddChild(L"n", L"1");
    EXPECT_TRUE(a != swapped);

    CConfigTree otherName;
    otherName.AddChild(L"n", L"1");
    otherName.AddChild(L"m", L"2")->AddChild(L"x", L"y");
    EXPECT_TRUE(a != otherName);
}

TEST(CConfigTreeTest, BasicConfigExchangeUsesTwoLevels) {
    CConfigTree root = MakeConfig();
    root.AddChild(L"empty");                                         // a section without keys
    root.GetChild(L"s")->GetChild(L"k")->AddChild(L"deeper", L"d");  // a fourth level
    BasicConfig store;
    root.SaveToBasicConfig(store);
    EXPECT_EQ(store.get_section_names(), (std::vector<std::wstring>{L"s", L"t"}));
    EXPECT_EQ(store.find_value(L"s", L"k"), L"1");
    EXPECT_EQ(store.find_value(L"s", L"j"), L"x");
    EXPECT_EQ(store.find_value(L"t", L"z"), L"9");
    EXPECT_EQ(store.get_key_names(L"s"), (std::vector<std::wstring>{L"j", L"k"}));

    // Loading appends, so loading twice gives duplicate sections.
    CConfigTree loaded;
    loaded.LoadFromBasicConfig(store);
    loaded.LoadFromBasicConfig(store);
    EXPECT_EQ(ChildrenOf(loaded), (Pairs{{L"s", L""}, {L"s", L""}, {L"t", L""}, {L"t", L""}}));
    EXPECT_EQ(ChildrenOf(*loaded.GetChild(L"s")), (Pairs{{L"j", L"x"}, {L"k", L"1"}}));
}

TEST(CConfigTreeTest, SectionMapExchangeFirstWins) {
    CConfigTree root;
    CConfigTree* s1 = root.AddChild(L"s");
    s1->AddChild(L"k", L"first");
    s1->AddChild(L"k", L"second");
    root.AddChild(L"s")->AddChild(L"m", L"from the second section");
    CPluginConfigData map{{L"stale", {{L"x", L"y"}}}};
    root.SaveToSectionMap(map);
    EXPECT_EQ(map, (CPluginConfigData{{L"s", {{L"k", L"first"}, {L"m", L"from the second section"}}}}));

    CConfigTree back(L"keeps its value");
    back.AddChild(L"old");
    back.LoadFromSectionMap(map);
    EXPECT_EQ(back.GetString(), L"keeps its value");
    EXPECT_EQ(ChildrenOf(back), (Pairs{{L"s", L""}}));
    EXPECT_EQ(ChildrenOf(*back.GetChild(L"s")), (Pairs{{L"k", L"first"}, {L"m", L"from the second section"}}));
}

}  // namespace
