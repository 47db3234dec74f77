// What a group's views lead to: a double-click on an error state or a
// pending operation of a group's list opens the computer's product in the
// matching view with the entry selected, and a deleted operation leaves the
// group's list (against the test's server, which holds such entries); the
// root group's import task, whose schedule comes from the task schedule
// sheet, reaches the real server.

#include "CComputerNode.h"
#include "CErrorStateNode.h"
#include "CGroupNode.h"
#include "CPendingOpNode.h"
#include "CProductNode.h"
#include "CRootGroupNode.h"
#include "CServerTasksView.h"
#include "CTasksPropertySheet.h"
#include "ConsoleHarness.h"
#include "ScriptedConsole.h"
#include "TalvosFixture.h"
#include "TaskSchedule.h"

#include "DialogTestSupport.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using console::CComputerNode;
using console::CGroupNode;
using console::CProductNode;

// Wraps the XML the way these operations send it: encoded as Base64 inside a response element
// named after the operation.
std::string Base64Array(const std::string& operation, const std::string& xml) {
    return "<" + operation + "Response><cSoapArray>" + FaultServer::Base64(xml) + "</cSoapArray></" + operation +
           "Response>";
}

// The root group with one computer (11, "alpha") that has product 3, the
// repository's package 3 and the entries of both lists: of that computer's
// product 3 and of the root group itself.
struct GroupJump : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        // The console is connected before the answers below are set, so they count for what is
        // asked from here on, starting with the expansion of the root group.
        ASSERT_TRUE(scripted.connected);
        auto& server = scripted.server;
        server.On("GetNodeInfo", Base64Array("GetNodeInfo", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>"
                                                            "<Config Name=\"0\">Group<Config Name=\"NodeInfoTagName\">"
                                                            "Test Root</Config></Config></Config>"));
        // The id in SoftwareIDs ties alpha to product 3; the entry lists and the package list
        // below use the same 3, and the jump needs them to agree.
        server.On("GetGroupNodeChildren",
                  Base64Array("GetGroupNodeChildren",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"11\">Computer"
                              "<Config Name=\"NodeInfoTagName\">alpha</Config>"
                              "<Config Name=\"NodeInfoTagNetName\">ALPHA.TEST</Config>"
                              "<Config Name=\"NodeStatus\">20000</Config>"
                              "<Config Name=\"NodeHasChildren\">True</Config>"
                              "<Config Name=\"SoftwareIDs\">3</Config></Config></Config>"));
        // From the node up to the root. The answer is the same whichever node is asked for, which
        // suits a tree with one computer.
        server.On("GetNodePath",
                  "<GetNodePathResponse><cNodeIds>11</cNodeIds><cNodeIds>0</cNodeIds></GetNodePathResponse>");
        const std::string xml = "<?xml version=\"1.0\"?><Config><Config Name=\"Software\"><Config Name=\"ID\">3"
                                "</Config><Config Name=\"Name\">Agent</Config></Config></Config>";
        std::string packages = "<CSoapDynamicByteArray>";
        // The package list goes as one element per byte, each a decimal number: '<' is sent as 60.
        // The unsigned char keeps bytes above 127 from becoming negative.
        for (unsigned char c : xml) packages += Element("pchData", std::to_string(c));
        server.On("GetAllSoftware", packages + "<ulError>0</ulError></CSoapDynamicByteArray>");
        server.On("GetNodesSoftwareInfo", "<CSoftwareInfoResponse><return>" + Element("mpcSoftwareNodesUnion", "3") +
                                              Element("mbComputerOnline", "true") +
                                              "<ulError>0</ulError></return></CSoftwareInfoResponse>");
        // Entry 43 belongs to node 0, the root group itself; 41 and 42 belong to computer 11. The
        // pending operations follow the same pattern with 23 against 21 and 22.
        server.On("GetNodeErrorStateInfo", ErrorStates({{41, 3, L"Disk full", 1, 0, L"alpha", 11},
                                                        {42, 3, L"Low memory", 2, 0, L"alpha", 11},
                                                        {43, 3, L"Own", 1, 0, L"root", 0}}));
        server.On("GetAllPendingOps", PendingOps({{21, 3, L"ALPHA", L"Config", L"Agent", L"", L"alpha", 11, 0},
                                                  {22, 3, L"ALPHA", L"Install", L"Agent", L"", L"alpha", 11, 0},
                                                  {23, 3, L"ROOT", L"Config", L"Agent", L"", L"root", 0, 0}}));
        group = scripted.console->root().GetRootGroupNode();
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(scripted.console->host.Expand(group->GetScopeItem()), S_OK);
        // Found only because the group has been expanded; the computer itself is left unexpanded,
        // so its product is first reached by the jump.
        computer = group->FindChildComputer(11);
        ASSERT_NE(computer, nullptr);
    }
    void TearDown() override {
        // Both settings are static and would carry over into the next test, whose first list would
        // then open in another view.
        CGroupNode::SetCurrentView(CGroupNode::kErrorStatesView);
        CProductNode::SetViewMode(0);
    }
    CHeadlessView& view() { return scripted.view(); }
    // The shown item of the group's list that the test accepts.
    template <class Item>
    Item* Shown(const std::function<bool(Item&)>& matches) {
        // Rows of another kind are passed over, and null is returned if none matches. The pointer
        // is an item of the current list, so take it again after the list has changed.
        for (const auto& row : view().Results())
            if (auto* item = dynamic_cast<Item*>(reinterpret_cast<CBaseNodeItem*>(row.cookie)); item && matches(*item))
                return item;
        return nullptr;
    }
    std::vector<size_t> SelectedRows() {
        std::vector<size_t> rows;
        for (size_t i = 0; i < view().Results().size(); ++i)
            if (view().Results()[i].state & LVIS_SELECTED) rows.push_back(i);
        return rows;
    }
    template <class Item>
    Item* RowItem(size_t row) {
        // The index is not checked; it has to come from the current results, as those of
        // SelectedRows() do.
        return dynamic_cast<Item*>(reinterpret_cast<CBaseNodeItem*>(view().Results()[row].cookie));
    }

    ScriptedConsole scripted;
    CRootGroupNode* group = nullptr;
    CComputerNode* computer = nullptr;
};

TEST_F(GroupJump, APendingOperationOpensTheComputersProductWithTheOperationSelected) {
    // The command switches the group to its pending operations and has to come before the
    // selection, which fills the list in the view that is current.
    ASSERT_EQ(view().RunScopeCommand(group->GetScopeItem(), 32884), S_OK);
    ASSERT_EQ(view().SelectScope(group->GetScopeItem()), S_OK);
    ASSERT_EQ(view().Results().size(), 3u);
    CPendingOpNode* second =
        Shown<CPendingOpNode>([](CPendingOpNode& item) { return item.Record().pendingOpId == 22; });
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->OnDblClick(&view()), S_OK);

    EXPECT_EQ(CProductNode::GetViewMode(), 5u);
    CProductNode* product = computer->FindProduct(3);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(view().SelectedScope(), product->GetScopeItem());
    const std::vector<size_t> selected = SelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    auto* entry = RowItem<CPendingOpNode>(selected[0]);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Record().pendingOpId, 22u);
    // Operation 22 stands in the group's list too; the view node id tells that this row belongs to
    // the computer's product, not to the list the jump started from.
    EXPECT_EQ(entry->GetViewNodeId(), 11u) << "the product's own list";
}

TEST_F(GroupJump, AnErrorStateOpensTheComputersProductWithTheEntrySelected) {
    // The same path as for pending operations, with the error view in the group and view mode 2 in
    // the product instead of 5.
    ASSERT_EQ(view().RunScopeCommand(group->GetScopeItem(), 32908), S_OK);
    ASSERT_EQ(view().SelectScope(group->GetScopeItem()), S_OK);
    ASSERT_EQ(view().Results().size(), 3u);
    CErrorStateNode* first = Shown<CErrorStateNode>([](CErrorStateNode& item) { return item.Record().errorId == 41; });
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->OnDblClick(&view()), S_OK);

    EXPECT_EQ(CProductNode::GetViewMode(), 2u);
    CProductNode* product = computer->FindProduct(3);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(view().SelectedScope(), product->GetScopeItem());
    const std::vector<size_t> selected = SelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    auto* entry = RowItem<CErrorStateNode>(selected[0]);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Record().errorId, 41u);
}

TEST_F(GroupJump, ADeletedPendingOperationLeavesTheGroupsList) {
    ASSERT_EQ(view().RunScopeCommand(group->GetScopeItem(), 32884), S_OK);
    ASSERT_EQ(view().SelectScope(group->GetScopeItem()), S_OK);
    ASSERT_EQ(view().Results().size(), 3u);
    // The node and operation ids are all that is filled in, so they must be enough to find the
    // row.
    CPendingOpRecord deleted;
    deleted.nodeId = 11;
    deleted.pendingOpId = 22;
    // The record is passed as a bare address and has to live until the call returns. The server
    // still answers with three operations, so the row leaves through this update and not through a
    // reload.
    group->OnViewUpdate(&view(), CPendingOpNode::kRemovedUpdate, reinterpret_cast<LONG_PTR>(&deleted));
    ASSERT_EQ(view().Results().size(), 2u);
    EXPECT_EQ(Shown<CPendingOpNode>([](CPendingOpNode& item) { return item.Record().pendingOpId == 22; }), nullptr);
    // An operation the list does not hold changes nothing.
    deleted.pendingOpId = 99;
    group->OnViewUpdate(&view(), CPendingOpNode::kRemovedUpdate, reinterpret_cast<LONG_PTR>(&deleted));
    EXPECT_EQ(view().Results().size(), 2u);
}

TEST_F(GroupJump, AnEntryOfTheGroupItselfStaysWhereItIs) {
    struct Case {
        long viewCommand;
        bool pending;
    };
    for (const Case c : {Case{32884, true}, Case{32908, false}}) {
        // Set back for each case so that the 0 checked at the end speaks for this double-click
        // alone.
        CProductNode::SetViewMode(0);
        ASSERT_EQ(view().RunScopeCommand(group->GetScopeItem(), c.viewCommand), S_OK);
        ASSERT_EQ(view().SelectScope(group->GetScopeItem()), S_OK);
        CHelperNode* own = nullptr;
        if (c.pending)
            own = Shown<CPendingOpNode>([](CPendingOpNode& item) { return item.Record().nodeId == 0; });
        else
            own = Shown<CErrorStateNode>([](CErrorStateNode& item) { return item.Record().nodeId == 0; });
        ASSERT_NE(own, nullptr) << c.viewCommand;
        // Compared as a difference, since earlier steps may have asked for paths already.
        const size_t paths = scripted.Count("GetNodePath");
        ASSERT_EQ(own->OnDblClick(&view()), S_OK);
        EXPECT_EQ(view().SelectedScope(), group->GetScopeItem()) << c.viewCommand;
        EXPECT_EQ(CProductNode::GetViewMode(), 0u) << c.viewCommand;
        EXPECT_EQ(scripted.Count("GetNodePath"), paths) << "no node is looked up";
    }
}

TEST_F(GroupJump, AComputerTheServerCannotPlaceStaysUnopened) {
    // Replaces SetUp's answer: the entry is still listed, but its computer can no longer be found.
    scripted.server.On("GetNodePath", FaultServer::Fault("Server", "no such node", 1));
    ASSERT_EQ(view().RunScopeCommand(group->GetScopeItem(), 32884), S_OK);
    ASSERT_EQ(view().SelectScope(group->GetScopeItem()), S_OK);
    CPendingOpNode* first = Shown<CPendingOpNode>([](CPendingOpNode& item) { return item.Record().pendingOpId == 21; });
    ASSERT_NE(first, nullptr);
    // The double-click counts as handled even though the jump fails.
    ASSERT_EQ(first->OnDblClick(&view()), S_OK);
    EXPECT_EQ(view().SelectedScope(), group->GetScopeItem());
    // The mode may only change once the path is known; switched earlier, it would stay at 5 with
    // no product opened.
    EXPECT_EQ(CProductNode::GetViewMode(), 0u) << "the computers' view stays";
}

// The import task of the root group against the real server: the question
// first, then the wizard in its task mode (the test's settings), then the
// schedule sheet; Finish there makes the task, which the import view lists.
struct GroupImportTask : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
    }
    void TearDown() override {
        // The dialogs are static and the wizard set by the test captures its local variables by
        // reference, so they must not stay behind after it.
        CComputerGroupBase::SetDialogs({});
        CGroupNode::SetDialogs({});
        SetTaskSheetRunner({});
        CGroupNode::SetCurrentView(CGroupNode::kErrorStatesView);
    }
    TalvosFixture& server = TalvosFixture::Get();
};

TEST_F(GroupImportTask, TheImportTaskAsksThenTakesTheWizardsSettingsAndTheSchedule) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", L"console-test-secret"), S_OK);
    CRootGroupNode* rootGroup = console.root().GetRootGroupNode();
    ASSERT_NE(rootGroup, nullptr);
    const HSCOPEITEM root = rootGroup->GetScopeItem();
    ASSERT_EQ(console.host.Expand(root), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    int wizards = 0;
    CImportSettingsRecord chosen;
    chosen.importType = 2;
    chosen.adsImportSetting = 1;
    console::GroupNodeDialogs dialogs;
    // Stands in for the wizard: it hands back fixed settings and true for accepted, and counts its
    // calls. The count runs through the whole test.
    dialogs.importTaskWizard = [&](CServerConnection&, CImportSettingsRecord& settings) {
        ++wizards;
        settings = chosen;
        return true;
    };
    CGroupNode::SetDialogs(dialogs);
    CTasksPropertySheet::Install();
    CHeadlessView& view = console.host.View(0);
    auto& services = console.services;
    const std::wstring name = FormatText(7731);
    // Asks the server itself, so it shows what was stored whatever the console lists.
    auto importTasksNamed = [&] {
        std::vector<CTaskRecord> tasks;
        EXPECT_TRUE(connection.GetTasks(5, tasks)) << WideToUtf8(connection.LastError());
        return std::count_if(tasks.begin(), tasks.end(), [&](const CTaskRecord& task) { return task.name == name; });
    };
    // The server is shared and may hold tasks of this name already; the checks below count from
    // here.
    const auto before = importTasksNamed();

    // No: nothing opens.
    services.answer = IDNO;
    services.boxes.clear();
    ASSERT_EQ(view.RunScopeCommand(root, 32993), S_OK);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(7754));
    // The question comes before the wizard, so No must leave the counter at 0.
    EXPECT_EQ(wizards, 0);

    // Yes, then the sheet cancelled: the sheet names the task for a
    // directory import, and nothing is sent.
    services.answer = IDYES;
    services.boxes.clear();
    bool sheetShown = false;
    std::wstring sheetName;
    // Has to be set up before the command: the sheet is modal, so RunScopeCommand does not return
    // until something closes it.
    WhenModal<CTasksPropertySheet>(
        [&](CTasksPropertySheet& sheet) {
            sheetName = sheet.PeriodPage().Name();
            sheet.reject();
        },
        &sheetShown);
    ASSERT_EQ(view.RunScopeCommand(root, 32993), S_OK);
    EXPECT_EQ(wizards, 1);
    EXPECT_TRUE(sheetShown);
    EXPECT_EQ(sheetName, name);
    EXPECT_EQ(services.boxes.size(), 1u) << "the question alone";
    EXPECT_EQ(importTasksNamed(), before);

    // Finish: the task reaches the server and the import view.
    WhenModal<CTasksPropertySheet>([](CTasksPropertySheet& sheet) {
        // The question is still answered with the IDYES set above.
        sheet.WizardButton(CTasksPropertySheet::kNextButton)->click();
        sheet.WizardButton(CTasksPropertySheet::kFinishButton)->click();
    });
    ASSERT_EQ(view.RunScopeCommand(root, 32993), S_OK);
    // Two in all: the cancelled round and this one.
    EXPECT_EQ(wizards, 2);
    EXPECT_EQ(importTasksNamed(), before + 1) << WideToUtf8(connection.LastError());
    // Switched and selected only now, so the import view reads the list with the new task in it.
    ASSERT_EQ(view.RunScopeCommand(root, 32994), S_OK);
    ASSERT_EQ(view.SelectScope(root), S_OK);
    auto* imports = dynamic_cast<CServerTasksView*>(rootGroup->GetViewManager().GetView(CGroupNode::kImportView));
    ASSERT_NE(imports, nullptr);
    std::vector<std::pair<uint32_t, uint32_t>> made;
    for (const auto& item : imports->Items()) {
        // The ids are copied out first so that no task is deleted while the view's items are being
        // walked.
        if (item->Record().name == name) made.emplace_back(item->Record().nodeId, item->Record().id);
    }
    EXPECT_EQ(made.size(), static_cast<size_t>(before + 1));
    // The tasks go again so that later runs count from their own.
    for (const auto& [nodeId, taskId] : made) connection.DeleteTask(nodeId, taskId, true);
}

}  // namespace
