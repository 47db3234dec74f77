// What a group makes of a server answer it cannot fully use: the items
// that name no node below it are passed over, the others shown.

#include "CGroupNode.h"
#include "CRootGroupNode.h"
#include "GroupFaultConsole.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The id is passed as text so that a listing can also carry one that is no number.
std::string Item(const char* key, const char* kind, const char* name) {
    return std::string("<Config Name=\"") + key + "\">" + kind + "<Config Name=\"NodeInfoTagName\">" + name +
           "</Config></Config>";
}

TEST(GroupNodeInputTest, ChildrenThatNameNoNodeAreSkippedAndTheOthersShown) {
    LoadTestCatalogue();
    GroupFaultConsole fault;
    // Seven items, three of which have both a usable id and a kind that belongs in a group.
    // ComputerPull is shown like Computer; the item with id 0 would collide with the root group
    // itself.
    const std::string children = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>" +
                                 Item("1001", "Group", "Berlin") + Item("abc", "Computer", "no id") +
                                 Item("0", "Group", "the root again") + Item("1002", "Network", "a network entry") +
                                 Item("1003", "Bogus", "no kind") + Item("1004", "Computer", "pc-1") +
                                 Item("1005", "ComputerPull", "pc-2") + "</Config>";
    fault.server.On("GetGroupNodeChildren", "<GetGroupNodeChildrenResponse><cSoapArray>" +
                                                FaultServer::Base64(children) +
                                                "</cSoapArray></GetGroupNodeChildrenResponse>");
    ASSERT_TRUE(fault.Connect());
    CRootGroupNode* rootGroup = fault.console->root().GetRootGroupNode();
    ASSERT_NE(rootGroup, nullptr);
    ASSERT_EQ(fault.console->host.Expand(rootGroup->GetScopeItem()), S_OK);
    std::vector<std::wstring> names;
    for (HSCOPEITEM child : fault.console->host.Children(rootGroup->GetScopeItem()))
        names.push_back(fault.console->host.DisplayName(child));
    // The order of the children is not part of the test.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Berlin", L"pc-1", L"pc-2"}));
    // The node's own list must agree with the console's tree, so a skipped item may not linger in
    // either.
    EXPECT_EQ(rootGroup->GetChildren().size(), 3u);
    EXPECT_EQ(fault.console->root().GetClientManager().FindReal(0), rootGroup) << "the root keeps its id";
    // Skipping is silent: a bad item costs no message box.
    EXPECT_TRUE(fault.console->services.boxes.empty());
}

}  // namespace
