// Scope nodes: which node each view shows, the view-change protocol (data 2
// selects the node again where it is shown, data 0 refreshes its result
// item), the scope-tree helpers, and the state icon.

#include "CHelperNode.h"
#include "CNodeIconHelper.h"
#include "mmc/CHeadlessHost.h"
#include "mmc/CHeadlessView.h"

#include "ConsoleHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the calls a view's selection causes, so the tests can tell a first show from a repeated
// one.
class CountingNode : public CHelperNode {
public:
    explicit CountingNode(CManagementCenter* snapIn, const std::wstring& name) : CHelperNode(snapIn, 3) {
        m_displayName = name;
    }
    int firstShows = 0;
    int shows = 0;
    void OnFirstShow() override { ++firstShows; }
    // Only selections are counted, but both directions go on to the base, which needs the
    // deselections too if a node is to stop being the shown one.
    HRESULT OnShow(IConsole2* console, bool selecting) override {
        if (selecting) ++shows;
        return CHelperNode::OnShow(console, selecting);
    }
};

class HelperNodeInTree : public ::testing::Test {
protected:
    void SetUp() override {
        LoadTestCatalogue();
        console = std::make_unique<TestConsole>();
        IConsoleNameSpace2* tree = console->snapIn->NameSpace();
        parent = std::make_unique<CountingNode>(console->snapIn, L"parent");
        // The parent goes in first because its scope item is where the node is inserted.
        ASSERT_EQ(parent->InsertInto(tree, console->host.Root(), true), S_OK);
        node = std::make_unique<CountingNode>(console->snapIn, L"node");
        ASSERT_EQ(node->InsertInto(tree, parent->GetScopeItem(), false), S_OK);
    }
    // The nodes were built with the console's snap-in, so they go before the console, child before
    // parent.
    void TearDown() override {
        node.reset();
        parent.reset();
        console.reset();
    }
    CHeadlessView& View(size_t i) { return console->host.View(i); }

    std::unique_ptr<TestConsole> console;
    std::unique_ptr<CountingNode> parent;
    std::unique_ptr<CountingNode> node;
};

TEST_F(HelperNodeInTree, TwoViewsShowingTheNodeAreBothReselectedByDataTwo) {
    const size_t second = console->host.OpenView();
    ASSERT_EQ(View(0).SelectScope(node->GetScopeItem()), S_OK);
    ASSERT_EQ(View(second).SelectScope(node->GetScopeItem()), S_OK);
    EXPECT_EQ(CHelperNode::ShownNode(&View(0)), node.get());
    EXPECT_EQ(CHelperNode::ShownNode(&View(second)), node.get());
    EXPECT_EQ(CHelperNode::GetLastShownConsole(), &View(second));
    // Counts the views that show the node now, not the selections so far. The second view came
    // while the first still showed it, so OnFirstShow ran once.
    EXPECT_EQ(node->GetShowCount(), 2);
    EXPECT_EQ(node->firstShows, 1);

    EXPECT_EQ(node->UpdateAllViews(&View(0), 2, 0), S_OK);
    // Two selections by the test and one more for each of the two views make 4. The show count
    // stays at 2, as each view ends up on the same node.
    EXPECT_EQ(node->shows, 4);
    EXPECT_EQ(node->GetShowCount(), 2);

    // A view that shows another node is left alone.
    ASSERT_EQ(View(second).SelectScope(parent->GetScopeItem()), S_OK);
    EXPECT_EQ(node->GetShowCount(), 1);
    EXPECT_FALSE(node->IsShownIn(&View(second)));
    node->UpdateAllViews(&View(0), 2, 0);
    // Only the first view still shows the node, so 4 becomes 5, and the parent keeps its single
    // show from the selection above.
    EXPECT_EQ(node->shows, 5);
    EXPECT_EQ(parent->shows, 1);
    EXPECT_EQ(View(second).SelectedScope(), parent->GetScopeItem());
}

TEST_F(HelperNodeInTree, FirstShowRunsAgainOnlyAfterNoViewShowedTheNode) {
    ASSERT_EQ(View(0).SelectScope(node->GetScopeItem()), S_OK);
    ASSERT_EQ(View(0).SelectScope(parent->GetScopeItem()), S_OK);
    // Selecting the parent took the node out of its only view. At a count of 0 the next selection
    // is a first show again.
    EXPECT_EQ(node->GetShowCount(), 0);
    ASSERT_EQ(View(0).SelectScope(node->GetScopeItem()), S_OK);
    EXPECT_EQ(node->firstShows, 2);
}

TEST_F(HelperNodeInTree, DataZeroRefreshesOnlyAResultItemThatIsThere) {
    ASSERT_EQ(View(0).SelectScope(parent->GetScopeItem()), S_OK);
    const size_t before = View(0).Results().size();
    // The parent's result list has no row for the node yet. That still counts as handled, and no
    // row is added.
    EXPECT_EQ(node->OnViewChange(&View(0), 0, 0), S_OK);
    EXPECT_EQ(View(0).Results().size(), before);

    RESULTDATAITEM row;
    row.mask = RDI_STR | RDI_PARAM | RDI_IMAGE;
    // The row holds no text of its own: MMC_CALLBACK makes the view ask for it, and lParam says
    // which node the row stands for. That is how FindResult can find it by the node's name.
    row.str = MMC_CALLBACK;
    row.lParam = reinterpret_cast<LPARAM>(node.get());
    row.nImage = 1;
    ASSERT_EQ(View(0).InsertItem(&row), S_OK);
    // Changing the node's data alone doesn't touch the row, which was inserted with image 1. The
    // update carries the 42 over.
    node->ResultData().nImage = 42;
    EXPECT_TRUE(node->UpdateAllViewsOfResult(&View(0)));
    const int index = View(0).FindResult(L"node");
    ASSERT_GE(index, 0);
    EXPECT_EQ(View(0).Results()[static_cast<size_t>(index)].image, 42);
    // Other data is the node's own business: not handled by the base.
    EXPECT_EQ(node->OnViewChange(&View(0), 7, 0), S_FALSE);
}

TEST_F(HelperNodeInTree, ANodeThatGoesIsNoLongerNamedAsShown) {
    ASSERT_EQ(View(0).SelectScope(node->GetScopeItem()), S_OK);
    ASSERT_EQ(View(0).SelectScope(console->host.Root()), S_OK);
    ASSERT_EQ(View(0).SelectScope(node->GetScopeItem()), S_OK);
    IConsoleNameSpace2* tree = console->snapIn->NameSpace();
    // Removed from the tree while it is the shown node, then destroyed. ShownNode has to return
    // null rather than the old pointer.
    ASSERT_EQ(node->RemoveFromTree(tree), S_OK);
    node.reset();
    EXPECT_EQ(CHelperNode::ShownNode(&View(0)), nullptr);
}

TEST_F(HelperNodeInTree, TreeHelpersFollowTheScopeItems) {
    IConsoleNameSpace2* tree = console->snapIn->NameSpace();
    HSCOPEITEM parentItem = 0;
    EXPECT_EQ(node->GetParentNode(&parentItem), parent.get());
    EXPECT_EQ(parentItem, parent->GetScopeItem());
    EXPECT_FALSE(parent->HasBeenExpanded(tree));
    parent->Expand(nullptr);
    EXPECT_TRUE(parent->HasBeenExpanded(tree));

    // Sets the flag by hand although the node has no children, so that the refresh has something
    // wrong to put right from the tree.
    node->SetHasChildren(tree, true);
    EXPECT_EQ(console->host.Item(node->GetScopeItem())->cChildren, 1);
    node->RefreshHasChildren(tree);
    EXPECT_EQ(console->host.Item(node->GetScopeItem())->cChildren, 0);

    // Removing the last child leaves the parent without children.
    ASSERT_EQ(node->RemoveFromTree(tree), S_OK);
    // A removed node still answers: its item is 0, it has no parent and it does not count as
    // expanded.
    EXPECT_TRUE(node->IsRemovedNode());
    EXPECT_EQ(node->GetScopeItem(), 0);
    EXPECT_EQ(console->host.Item(parent->GetScopeItem())->cChildren, 0);
    EXPECT_EQ(node->GetParentNode(), nullptr);
    EXPECT_FALSE(node->HasBeenExpanded(tree));
}

TEST(NodeIconHelper, StateCodesChooseTheVariant) {
    struct Case {
        int32_t code;
        int32_t variant;
        bool busy;
    };
    // The variants don't follow the order of the codes: 20008 is variant 1, which moves 20001 to
    // 20003 up to 2 to 4. Variants 1, 6 and 7 are the busy ones.
    const Case cases[] = {{20000, 0, false}, {20008, 1, true},  {20001, 2, false}, {20002, 3, false},
                          {20003, 4, false}, {20005, 5, false}, {20006, 6, true},  {20007, 7, true}};
    for (const Case& c : cases) {
        // A new helper for each row, since SetState reports whether the code changed and the row
        // starts from the unknown state.
        CNodeIconHelper icon(3);
        EXPECT_TRUE(icon.IsUnknown());
        EXPECT_TRUE(icon.SetState(c.code));
        EXPECT_FALSE(icon.SetState(c.code)) << "an unchanged code";
        EXPECT_EQ(icon.GetVariant(), c.variant) << c.code;
        EXPECT_FALSE(icon.IsUnknown());
        EXPECT_EQ(icon.IsBusy(), c.busy) << c.code;
        EXPECT_EQ(icon.CurrentImage(), CNodeIconHelper::FirstImageOfKind(3) + c.variant);
    }
}

TEST(NodeIconHelper, UnknownCodesProductKindsErrorLevelsAndTheBusyImage) {
    CNodeIconHelper icon(4);
    icon.SetState(20002);
    // A code outside the table leaves the variant of 20002 in place, which is 3. Only
    // kUnknownState makes the icon unknown, with the image at offset 8.
    icon.SetState(12345);
    EXPECT_EQ(icon.GetVariant(), 3);
    icon.SetState(CNodeIconHelper::kUnknownState);
    EXPECT_TRUE(icon.IsUnknown());
    EXPECT_EQ(icon.CurrentImage(), CNodeIconHelper::FirstImageOfKind(4) + 8);
    icon.ClearUnknown();
    // The error levels follow the unknown image: level 1 is at offset 9 and level 2 at offset 10.
    icon.SetErrorLevel(1);
    EXPECT_EQ(icon.CurrentImage(), CNodeIconHelper::FirstImageOfKind(4) + 9);
    icon.SetErrorLevel(2);
    EXPECT_EQ(icon.CurrentImage(), CNodeIconHelper::FirstImageOfKind(4) + 10);

    // The busy image takes the place of all three images, whatever the error level says.
    icon.SetBusyImage(true);
    SCOPEDATAITEM scope;
    RESULTDATAITEM result;
    icon.SetImages(scope, result);
    EXPECT_EQ(scope.nImage, CNodeIconHelper::kBusyImage);
    EXPECT_EQ(scope.nOpenImage, CNodeIconHelper::kBusyImage);
    EXPECT_EQ(result.nImage, CNodeIconHelper::kBusyImage);
    // Reset ends the busy image but not the error level, so the image is again the one at offset
    // 10.
    icon.Reset();
    icon.SetImages(scope, result);
    EXPECT_EQ(result.nImage, CNodeIconHelper::FirstImageOfKind(4) + 10);

    // For these two kinds the code is taken as a change but chooses no variant. 20006 would give
    // variant 6 and busy for kind 3, and here gives 0 and not busy.
    for (int32_t kind : {9, 10}) {
        CNodeIconHelper product(kind);
        EXPECT_TRUE(product.SetState(20006));
        EXPECT_EQ(product.GetVariant(), 0);
        EXPECT_FALSE(product.IsBusy());
    }
}

}  // namespace
