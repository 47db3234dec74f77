// The product configuration, set-up and modify verbs of the node menus:
// the entries the nodes' software gives, the product's own pages made from
// its description, and what goes to the server after OK, store-only and
// Cancel. The software a computer holds comes from the products its agent
// reports, which the test server cannot be made to hold for a chosen node:
// the test's own server answers and records the calls.

#include "CCommandsDlg.h"
#include "CCommandsDlgRunner.h"
#include "CDynamicConfigDlg.h"
#include "CDynamicPropertySheet.h"
#include "CNodeContextMenuManager.h"
#include "CServerConnection.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "DialogTestSupport.h"
#include "FaultServer.h"
#include "RecordedCalls.h"
#include "ScriptedLogin.h"
#include "NodeVerbMessageIds.h"
#include "PluginHostMessageIds.h"
#include "ProductSheetRunners.h"
#include "WireEnums.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "DataTypes/CConfigTree.h"
#include "KvCommon/CXmlStorage.h"
#include "KvLoopback.h"
#include "corlibw/StringConv.h"

#include "mmc/CHeadlessMenu.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string Bytes(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += "<pchData>" + std::to_string(c) + "</pchData>";
    return out;
}

std::string TreeXml(const CPluginConfigData& data) {
    CConfigTree tree;
    tree.LoadFromSectionMap(data);
    std::string text;
    EXPECT_TRUE(CXmlStorage::SaveToString(tree, text));
    return text;
}

// A wire parameter of the description.
std::string ParameterXml(int type, const std::string& name, const std::string& value, const std::string& limits = "") {
    return "<parameters><id>1</id><type>" + std::to_string(type) + "</type><name>" + name + "</name><label>" + name +
           "</label><value>" + value +
           "</value><help></help><err></err><flags>1</flags><position><x>0</x><y>0</y>"
           "</position><listelements></listelements>" +
           (limits.empty() ? "<min-val>4294967295</min-val><max-val>4294967295</max-val>" : limits) +
           "<validation></validation><subsection></subsection></parameters>";
}

// The description of the test product: one section "net" with a host name
// and a number from 1 to 100.
std::string DescriptionXml(const char* element) {
    return std::string("<") + element + "><sections>" + ParameterXml(0, "host", "h0") +
           ParameterXml(1, "count", "5", "<min-val>1</min-val><max-val>100</max-val>") +
           "<name>net</name><label>Network</label><help></help><profileLabel></profileLabel></sections>"
           "<name>cfg</name><flags>0</flags></" +
           element + ">";
}

std::string DataSetAnswer(bool withDescription, const std::string& own = std::string()) {
    return "<CCompleteConfigData><mpcInheritableData><mcParentCompleteData>" +
           Bytes(TreeXml({{L"net", {{L"host", L"parent"}, {L"count", L"5"}}}})) +
           "</mcParentCompleteData><mcCompleteData>" +
           Bytes(TreeXml({{L"net", {{L"host", L"complete"}, {L"count", L"5"}}}})) + "</mcCompleteData><mcDeltaData>" +
           Bytes(own) + "</mcDeltaData><ulErrorCode>0</ulErrorCode></mpcInheritableData>" +
           (withDescription ? DescriptionXml("mpcTemplate") : std::string()) + "</CCompleteConfigData>";
}

// The bytes of a request's tree (one element per byte).
std::string SentTree(const std::string& request) {
    std::string bytes;
    const std::string open = "<pchData>";
    for (size_t at = request.find(open); at != std::string::npos; at = request.find(open, at + 1))
        bytes += static_cast<char>(std::stoi(request.substr(at + open.size())));
    return bytes;
}

struct ProductDataVerbTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        DialogTestApp();
        WriteScriptedConsoleFiles(dir.Path(), server.Port(), "\nGUIPath=" + std::string(KV_KVPACK_DIRECTORY));
        ScriptLogin(server);
        server.On("GetAutomaticUpdateModeNodeSettings",
                  "<AutomaticUpdateModeSettings><m-inherit>true</m-inherit></AutomaticUpdateModeSettings>");
        server.On("GetNodesCommands", "<CNodeCommands><mulRet>0</mulRet></CNodeCommands>");
        server.On("GetCheckSoftwareFile", "<GetCheckSoftwareFileResponse></GetCheckSoftwareFileResponse>");
        // Product 7 is on every node, product 9 matches their systems.
        server.On("GetNodesSoftwareInfo",
                  "<CSoftwareInfoResponse><return><mpcSoftwareNodesUnion>7</mpcSoftwareNodesUnion>"
                  "<mpcSoftwareNodesIntersection>7</mpcSoftwareNodesIntersection>"
                  "<mpcOsMatchingSoftware>7</mpcOsMatchingSoftware><mpcOsMatchingSoftware>9</mpcOsMatchingSoftware>"
                  "<mbComputerOnline>true</mbComputerOnline><ulError>0</ulError></return></CSoftwareInfoResponse>");
        for (const char* operation : {"GetNodeConfigData", "GetNodeSetupData", "GetNodeModifyData"})
            Record(operation, DataSetAnswer(true));
        Record("SetNodesConfigData",
               "<SetNodesConfigDataResponse><ulErrorCode>0</ulErrorCode></SetNodesConfigDataResponse>");
        Record("SetNodesSetupData",
               "<SetNodesSetupDataResponse><ulErrorCode>0</ulErrorCode></SetNodesSetupDataResponse>");
        Record("UpdateComputerConfig",
               "<UpdateComputerConfigResponse><ulErrorCode>0</ulErrorCode></UpdateComputerConfigResponse>");
        Record("InstallComputers", "<InstallComputersResponse><ulRet>0</ulRet></InstallComputersResponse>");
        Record("ModifyComputers", "<empty/>");
        CNodeContextMenuManager::SetProductSheetRunner(&RunProductSheet);
        CNodeContextMenuManager::SetCredentialsRunner(&RunClientAdminCredentials);
    }
    void TearDown() override {
        CNodeContextMenuManager::SetProductSheetRunner(nullptr);
        CNodeContextMenuManager::SetCredentialsRunner(nullptr);
    }
    // Answers the operation and notes its request.
    void Record(const std::string& operation, const std::string& answer) { recorded.Answer(server, operation, answer); }
    std::vector<std::string> Operations() { return recorded.Operations(); }
    std::string RequestOf(const std::string& operation) { return recorded.RequestOf(operation); }
    void ClearCalls() { recorded.Clear(); }

    CTestTempDir dir;
    FaultServer server;
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
    RecordedCalls recorded;
};

std::vector<std::pair<long, std::wstring>> VerbEntries(const CHeadlessMenu& menu) {
    std::vector<std::pair<long, std::wstring>> entries;
    for (const auto& entry : menu.Entries())
        if (entry.commandId >= CNodeContextMenuManager::kFirstNodeVerb &&
            entry.commandId < CNodeContextMenuManager::kFirstProductCommand)
            entries.emplace_back(entry.commandId, entry.name);
    return entries;
}

TEST_F(ProductDataVerbTest, TheNodesSoftwareGivesConfigurationSetupAndModifyEntries) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CNodeContextMenuManager manager(console.snapIn, 42, 0, false);
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    ASSERT_EQ(manager.AddMenuItems(placeholder, {42}), S_OK);
    const std::wstring seven = FormatText(MSG_VERB_PRODUCT, {L"7"});
    const std::wstring nine = FormatText(MSG_VERB_PRODUCT, {L"9"});
    // Product 7 is installed everywhere: configure and modify; product 9
    // only matches: set up.
    EXPECT_EQ(VerbEntries(menu),
              (std::vector<std::pair<long, std::wstring>>{{35000, FormatText(MSG_VERB_CONFIGURE, {seven})},
                                                          {40001, FormatText(MSG_VERB_MODIFY, {seven})},
                                                          {40002, FormatText(MSG_VERB_SETUP, {nine})}}));
    // Ids of the ranges that the menu has no entry for are not taken.
    for (long id : {35001L, 40000L, 40003L, 35999L}) {
        bool handled = true;
        EXPECT_EQ(manager.ProcessNodeVerb(id, {42}, handled), S_OK);
        EXPECT_FALSE(handled) << id;
    }
}

// One configuration run on the dynamic sheet ended with the button given.
struct SheetEnd {
    const char* what;
    int button;
    std::vector<std::string> sent;
};

TEST_F(ProductDataVerbTest, TheSheetsEndDecidesWhatGoesToTheServer) {
    const SheetEnd cases[] = {
        {"OK stores and sends", 1, {"GetNodeConfigData", "SetNodesConfigData", "UpdateComputerConfig"}},
        {"341 stores only", 341, {"GetNodeConfigData", "SetNodesConfigData"}},
        {"Cancel changes nothing", 2, {"GetNodeConfigData"}},
    };
    for (const SheetEnd& c : cases) {
        SCOPED_TRACE(c.what);
        TestConsole console;
        ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
        CNodeContextMenuManager manager(console.snapIn, 42, 0, false);
        CHeadlessMenu menu;
        CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
        ASSERT_EQ(manager.AddMenuItems(placeholder, {42}), S_OK);
        ClearCalls();
        console.services.boxes.clear();
        bool shown = false;
        WhenModal<CDynamicPropertySheet>(
            [&c](CDynamicPropertySheet& sheet) {
                EXPECT_EQ(sheet.windowTitle().toStdWString(), FormatText(MSG_VERB_CONFIG_CAPTION));
                ASSERT_EQ(sheet.Pages().size(), 1u);
                // The host name changed on the page becomes the node's own key.
                auto* host = sheet.findChild<QLineEdit*>("10000");
                ASSERT_NE(host, nullptr);
                EXPECT_EQ(host->text(), "complete");
                host->selectAll();
                QTest::keyClicks(host, "mine");
                sheet.Button(c.button)->click();
            },
            &shown);
        bool handled = false;
        ASSERT_EQ(manager.ProcessNodeVerb(35000, {42}, handled), S_OK);
        EXPECT_TRUE(handled);
        EXPECT_TRUE(shown);
        EXPECT_EQ(Operations(), c.sent);
        if (c.button != 2) {
            const std::string stored = SentTree(RequestOf("SetNodesConfigData"));
            CConfigTree own;
            ASSERT_TRUE(CXmlStorage::LoadFromBuffer(own, stored.data(), stored.size()));
            const CConfigTree* net = own.GetChild(L"net");
            ASSERT_NE(net, nullptr) << stored;
            ASSERT_NE(net->GetChild(L"host"), nullptr);
            EXPECT_EQ(net->GetChild(L"host")->GetString(), L"mine");
            EXPECT_NE(RequestOf("SetNodesConfigData").find("<ulSoftwareNodeID>7</ulSoftwareNodeID>"),
                      std::string::npos);
        }
        EXPECT_TRUE(console.services.boxes.empty()) << WideToUtf8(console.services.boxes.front().text);
    }
}

TEST_F(ProductDataVerbTest, ARefusedStoreSendsNoConfigurationToTheAgents) {
    Record("SetNodesConfigData",
           "<SetNodesConfigDataResponse><ulErrorCode>5</ulErrorCode></SetNodesConfigDataResponse>");
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CNodeContextMenuManager manager(console.snapIn, 42, 0, false);
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    ASSERT_EQ(manager.AddMenuItems(placeholder, {42}), S_OK);
    ClearCalls();
    console.services.boxes.clear();
    WhenModal<CDynamicPropertySheet>([](CDynamicPropertySheet& sheet) { sheet.Button(1)->click(); });
    bool handled = false;
    ASSERT_EQ(manager.ProcessNodeVerb(35000, {42}, handled), S_OK);
    EXPECT_EQ(Operations(), (std::vector<std::string>{"GetNodeConfigData", "SetNodesConfigData"}));
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_NE(console.services.boxes[0].text.find(L"SetNodesConfigData"), std::wstring::npos);
}

TEST_F(ProductDataVerbTest, SeveralNodesAreAskedForFirstAndNoEndsTheVerb) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CNodeContextMenuManager manager(console.snapIn, 42, 0, false);
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    ASSERT_EQ(manager.AddMenuItems(placeholder, {42, 43}), S_OK);
    const struct {
        long command;
        uint32_t question;
    } verbs[] = {{35000, MSG_VERB_CONFIG_SEVERAL}, {40001, MSG_VERB_SETUP_SEVERAL}, {40002, MSG_VERB_SETUP_SEVERAL}};
    for (const auto& verb : verbs) {
        SCOPED_TRACE(verb.command);
        ClearCalls();
        console.services.boxes.clear();
        console.services.answer = IDNO;
        bool handled = false;
        ASSERT_EQ(manager.ProcessNodeVerb(verb.command, {42, 43}, handled), S_OK);
        EXPECT_TRUE(handled);
        ASSERT_EQ(console.services.boxes.size(), 1u);
        EXPECT_EQ(console.services.boxes[0].text, FormatText(verb.question, {L"2"}));
        EXPECT_EQ(console.services.boxes[0].caption, FormatText(MSG_VERB_CAPTION_QUESTION));
        EXPECT_TRUE(Operations().empty());
    }
    // Yes goes on for both nodes.
    console.services.answer = IDYES;
    ClearCalls();
    WhenModal<CDynamicPropertySheet>([](CDynamicPropertySheet& sheet) { sheet.Button(341)->click(); });
    bool handled = false;
    ASSERT_EQ(manager.ProcessNodeVerb(35000, {42, 43}, handled), S_OK);
    EXPECT_NE(RequestOf("SetNodesConfigData").find("<cNodeIds>42</cNodeIds><cNodeIds>43</cNodeIds>"), std::string::npos)
        << RequestOf("SetNodesConfigData");
}

TEST_F(ProductDataVerbTest, WithoutPagesOrPluginDialogTheProductIsNamedInABox) {
    Record("GetNodeConfigData", DataSetAnswer(false));
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CNodeContextMenuManager manager(console.snapIn, 42, 0, false);
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    ASSERT_EQ(manager.AddMenuItems(placeholder, {42}), S_OK);
    ClearCalls();
    console.services.boxes.clear();
    bool handled = false;
    ASSERT_EQ(manager.ProcessNodeVerb(35000, {42}, handled), S_OK);
    ASSERT_FALSE(console.services.boxes.empty());
    const auto& box = console.services.boxes.back();
    EXPECT_EQ(box.text, FormatText(MSG_VERB_NO_CONFIG_DIALOG, {FormatText(MSG_VERB_PRODUCT, {L"7"})}));
    EXPECT_EQ(box.caption, FormatText(MSG_VERB_CAPTION_SERVER));
    EXPECT_EQ(Operations(), std::vector<std::string>{"GetNodeConfigData"});
}

TEST_F(ProductDataVerbTest, SetupStoresThenInstallsWithTheClientAdministratorAndModifySendsTheModification) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    // The named account the set-up reaches the computers with, remembered
    // for the session: the credentials question answers itself.
    console.root().Settings().SetAccountName(L"root");
    console.root().Settings().SetUseCurrentAccount(false);
    console.root().Settings().SetSessionRememberPass(true);
    console.root().SetSessionPassword(L"s3cret");
    CNodeContextMenuManager manager(console.snapIn, 42, 0, false);
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    ASSERT_EQ(manager.AddMenuItems(placeholder, {42}), S_OK);
    const struct {
        const char* what;
        long command;
        int button;
        std::vector<std::string> sent;
    } cases[] = {
        {"set-up OK", 40002, 1, {"GetNodeSetupData", "SetNodesSetupData", "InstallComputers"}},
        {"set-up stored only", 40002, 341, {"GetNodeSetupData", "SetNodesSetupData"}},
        {"set-up cancelled", 40002, 2, {"GetNodeSetupData"}},
        {"modify OK", 40001, 1, {"GetNodeModifyData", "ModifyComputers"}},
        {"modify cancelled", 40001, 2, {"GetNodeModifyData"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearCalls();
        console.services.boxes.clear();
        WhenModal<CDynamicPropertySheet>([&c](CDynamicPropertySheet& sheet) {
            EXPECT_EQ(sheet.windowTitle().toStdWString(), FormatText(MSG_VERB_SETUP_CAPTION));
            sheet.Button(c.button)->click();
        });
        bool handled = false;
        ASSERT_EQ(manager.ProcessNodeVerb(c.command, {42}, handled), S_OK);
        EXPECT_TRUE(handled);
        EXPECT_EQ(Operations(), c.sent);
        EXPECT_TRUE(console.services.boxes.empty()) << WideToUtf8(console.services.boxes.front().text);
        if (c.command == 40001 && c.button == 1) {
            EXPECT_NE(RequestOf("ModifyComputers").find("<ulSoftwareNodeID>7</ulSoftwareNodeID>"), std::string::npos)
                << RequestOf("ModifyComputers");
        }
    }
    // The last set-up OK: product 9 with the account.
    ClearCalls();
    WhenModal<CDynamicPropertySheet>([](CDynamicPropertySheet& sheet) { sheet.Button(1)->click(); });
    bool handled = false;
    ASSERT_EQ(manager.ProcessNodeVerb(40002, {42}, handled), S_OK);
    const std::string install = RequestOf("InstallComputers");
    EXPECT_NE(install.find("<szLogin>root</szLogin>"), std::string::npos) << install;
    EXPECT_NE(install.find("<szPassword>s3cret</szPassword>"), std::string::npos) << install;
    EXPECT_NE(install.find("<ulSoftwareID>9</ulSoftwareID>"), std::string::npos) << install;
}

// The product's command list: "scan" with a depth.
ConsoleConfigDescription ScanCommandList() {
    ConsoleConfigParameter depth;
    depth.type = MP_NUMBER;
    depth.name = L"depth";
    depth.label = L"Depth";
    depth.value = L"2";
    ConsoleConfigSection scan;
    scan.name = L"scan";
    scan.label = L"Scan";
    scan.parameters = {depth};
    ConsoleConfigDescription list;
    list.sections = {scan};
    return list;
}

TEST(ProductCommandDialog, WithoutPluginPageTheConsolesDialogShowsTheCommandOrABoxSaysThereIsNone) {
    DialogTestApp();
    LoadTestCatalogue();
    TestConsole console;
    CNodeCommandRecord command;
    command.softwareId = 8;
    command.name = L"scan";
    command.label = L"Scan now";
    std::unique_ptr<CTaskRecord> task;
    CConfigTree parameters;
    bool shown = false;
    WhenModal<CCommandsDlg>(
        [](CCommandsDlg& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Scan now"));
            Control<QPushButton>(dialog, "1")->click();
        },
        &shown);
    EXPECT_EQ(RunProductCommandDialog(console.root(), {42}, command, ScanCommandList(), parameters, task), 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(task, nullptr);

    console.services.boxes.clear();
    EXPECT_EQ(RunProductCommandDialog(console.root(), {42}, command, ConsoleConfigDescription(), parameters, task), -1);
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_EQ(console.services.boxes[0].text, FormatText(MSG_COMMAND_DIALOG_NOT_AVAILABLE));
}

}  // namespace
