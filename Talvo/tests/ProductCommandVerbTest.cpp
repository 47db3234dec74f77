// The product command verb of the node menus: the nodes' commands as menu
// entries, the command's dialog from the product's GUI plug-in (a fixture
// plug-in bound from the console's data directory), and the command sent
// with the parameters the plug-in gave, or nothing after Cancel. The
// commands of a computer come from the products its agent reports, which
// the test server cannot be made to hold: the test's own server answers.

#include "CCommandsDlgRunner.h"
#include "CFrontendGuiPluginManager.h"
#include "CGuiPluginCommandsDlg.h"
#include "CNodeContextMenuManager.h"
#include "CServerConnection.h"
#include "CTasksPropertySheet.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "DialogTestSupport.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"
#include "PluginHostMessageIds.h"
#include "TaskMessageIds.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "DataTypes/CConfigTree.h"
#include "KvLoopback.h"
#include "KvCommon/CXmlStorage.h"

#include "mmc/CHeadlessMenu.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string TreeXml(const CPluginConfigData& data) {
    CConfigTree tree;
    tree.LoadFromSectionMap(data);
    std::string text;
    EXPECT_TRUE(CXmlStorage::SaveToString(tree, text));
    return text;
}

struct ProductCommandVerbTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        DialogTestApp();
        WriteScriptedConsoleFiles(dir.Path(), server.Port(), "\nGUIPath=" + std::string(KV_KVPACK_DIRECTORY));
        fs::create_directories(dir / "data" / "GuiPlugins" / "7");
        fs::copy_file(fs::path(KV_GUI_HOST_FIXTURE_DIR) / "libGuiHost_v1.so",
                      dir / "data" / "GuiPlugins" / "7" / "GuiPlugin.dll");
        ScriptLogin(server);
        server.On("GetAutomaticUpdateModeNodeSettings",
                  "<AutomaticUpdateModeSettings><m-inherit>true</m-inherit></AutomaticUpdateModeSettings>");
        // Product 7 (with the fixture plug-in) offers "run", product 8 (none) "scan".
        server.On("GetNodesCommands",
                  "<CNodeCommands><mcCommandInfos><mulCommandSoftwareID>7</mulCommandSoftwareID>"
                  "<mcCommandName>run</mcCommandName><mcCommandLabel>Run it</mcCommandLabel>"
                  "<mcCommandHelp>Runs the program</mcCommandHelp><mulCommandID>3</mulCommandID></mcCommandInfos>"
                  "<mcCommandInfos><mulCommandSoftwareID>8</mulCommandSoftwareID><mcCommandName>scan</mcCommandName>"
                  "<mcCommandLabel>Scan</mcCommandLabel><mcCommandHelp></mcCommandHelp>"
                  "<mulCommandID>1</mulCommandID></mcCommandInfos><mulRet>0</mulRet></CNodeCommands>");
        server.On("GetNodesCommand", "<CConfigData><mpcCommandData>" +
                                         FaultServer::Base64(TreeXml({{L"run", {{L"app", L"/usr/bin/true"}}}})) +
                                         "</mpcCommandData></CConfigData>");
        server.On("GetCheckSoftwareFile", "<GetCheckSoftwareFileResponse></GetCheckSoftwareFileResponse>");
        server.On("SendCommandAsyncNodes", [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(m_mutex);
            sent.push_back(request);
            return std::string("<SendCommandAsyncNodesResponse><ulErrorCode>0</ulErrorCode>"
                               "</SendCommandAsyncNodesResponse>");
        });
        CStaticNode::SetPluginHostFactory(&MakeFrontendGuiPluginManager);
        CNodeContextMenuManager::SetProductCommandRunner(&RunProductCommandDialog);
    }
    void TearDown() override {
        CStaticNode::SetPluginHostFactory(nullptr);
        CNodeContextMenuManager::SetProductCommandRunner(nullptr);
    }
    std::vector<std::string> Sent() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return sent;
    }

    CTestTempDir dir;
    FaultServer server;
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
    CScopedEnv journal{"GUI_HOST_FIXTURE_JOURNAL", (dir / "journal").string()};
    std::mutex m_mutex;
    std::vector<std::string> sent;
};

// The bytes of the request's parameter tree (one element per byte).
std::string SentTree(const std::string& request) {
    std::string bytes;
    const std::string open = "<pchData>";
    for (size_t at = request.find(open); at != std::string::npos; at = request.find(open, at + 1))
        bytes += static_cast<char>(std::stoi(request.substr(at + open.size())));
    return bytes;
}

std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(ProductCommandVerbTest, TheCommandsOfTheNodesBecomeEntriesAndOkSendsThePluginsParameters) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    ASSERT_NE(console.root().GetPluginHost(), nullptr);
    EXPECT_TRUE(console.root().GetPluginHost()->HasPlugin(7));
    CNodeContextMenuManager manager(console.snapIn, 42, 0, false);
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    ASSERT_EQ(manager.AddMenuItems(placeholder, {42, 43}), S_OK);
    std::vector<std::pair<long, std::wstring>> commands;
    for (const auto& entry : menu.Entries())
        if (entry.commandId >= CNodeContextMenuManager::kFirstProductCommand)
            commands.emplace_back(entry.commandId, entry.name);
    EXPECT_EQ(commands, (std::vector<std::pair<long, std::wstring>>{{51000, L"Run it"}, {51001, L"Scan"}}));
    console.services.boxes.clear();

    // OK: the plug-in's parameters go to both nodes in one section named
    // after the command; the plug-in gets its page back.
    bool shown = false;
    WhenModal<CGuiPluginCommandsDlg>(
        [](CGuiPluginCommandsDlg& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Run it"));
            Control<QPushButton>(dialog, "1")->click();
        },
        &shown);
    bool handled = false;
    ASSERT_EQ(manager.ProcessNodeVerb(51000, {42, 43}, handled), S_OK);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(shown);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(SentTree(Sent()[0]), TreeXml({{L"run", {{L"version", L"1"}}}}));
    EXPECT_NE(Sent()[0].find("<pulNodeIDs>42</pulNodeIDs><pulNodeIDs>43</pulNodeIDs>"), std::string::npos);
    EXPECT_NE(Sent()[0].find("<ulSoftwareID>7</ulSoftwareID>"), std::string::npos);
    EXPECT_EQ(Lines(dir / "journal"), std::vector<std::string>{"destroyCommands"});
    EXPECT_TRUE(console.services.boxes.empty()) << WideToUtf8(console.services.boxes.front().text);

    // Cancel sends nothing; the page goes back all the same.
    WhenModal<CGuiPluginCommandsDlg>([](CGuiPluginCommandsDlg& dialog) { Control<QPushButton>(dialog, "2")->click(); });
    ASSERT_EQ(manager.ProcessNodeVerb(51000, {42, 43}, handled), S_OK);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Lines(dir / "journal"), (std::vector<std::string>{"destroyCommands", "destroyCommands"}));

    // A product without a plug-in dialog and without a command list: no
    // dialog can be shown, said in a box; nothing is sent.
    ASSERT_EQ(manager.ProcessNodeVerb(51001, {42, 43}, handled), S_OK);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Sent().size(), 1u);
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_EQ(console.services.boxes[0].text, FormatText(MSG_COMMAND_DIALOG_NOT_AVAILABLE));

    // An id beyond the entries is not this verb's.
    handled = true;
    ASSERT_EQ(manager.ProcessNodeVerb(51002, {42}, handled), S_OK);
    EXPECT_FALSE(handled);
}

TEST_F(ProductCommandVerbTest, AScheduledCommandBecomesATaskOfTheNodesInsteadOfBeingSent) {
    std::vector<std::string> added;
    std::vector<std::string> asked;
    server.On("GetCommandTasks", [&](const std::string& request) {
        const size_t at = request.find("<ulNodeID>") + 10;
        const std::string id = request.substr(at, request.find('<', at) - at);
        std::lock_guard<std::mutex> lock(m_mutex);
        asked.push_back(id);
        return "<ExtTaskArrayResponse><return><array><name>task-" + id + "</name><NodeID>" + id +
               "</NodeID></array></return></ExtTaskArrayResponse>";
    });
    server.On("AddTask", [&](const std::string& request) {
        std::lock_guard<std::mutex> lock(m_mutex);
        added.push_back(request);
        return std::string("<empty/>");
    });
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CNodeContextMenuManager manager(console.snapIn, 42, 0, false);
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    ASSERT_EQ(manager.AddMenuItems(placeholder, {42, 43}), S_OK);
    console.services.boxes.clear();

    // The name of a command task of one of the nodes is refused (without
    // regard to case); a free one is scheduled.
    bool sheetShown = false;
    bool refused = false;
    WhenModal<CGuiPluginCommandsDlg>([&](CGuiPluginCommandsDlg& dialog) {
        WhenModal<CTasksPropertySheet>(
            [&](CTasksPropertySheet& sheet) {
                auto* name = Control<QLineEdit>(sheet.PeriodPage(), "276");
                name->setText(QStringLiteral("TASK-43"));
                sheet.WizardButton(CTasksPropertySheet::kNextButton)->click();
                refused = !sheet.StartPage().isVisible();
                name->setText(QStringLiteral("Nightly run"));
                sheet.WizardButton(CTasksPropertySheet::kNextButton)->click();
                sheet.WizardButton(CTasksPropertySheet::kFinishButton)->click();
            },
            &sheetShown);
        Control<QPushButton>(dialog, "319")->click();
    });
    bool handled = false;
    ASSERT_EQ(manager.ProcessNodeVerb(51000, {42, 43}, handled), S_OK);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(sheetShown);
    EXPECT_TRUE(refused);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EXPECT_EQ(asked, (std::vector<std::string>{"42", "43"}));
        ASSERT_EQ(added.size(), 1u);
        const std::string& request = added[0];
        EXPECT_NE(request.find("<pulNodeIDs>42</pulNodeIDs><pulNodeIDs>43</pulNodeIDs>"), std::string::npos);
        EXPECT_NE(request.find("<ulSoftwareNodeID>7</ulSoftwareNodeID>"), std::string::npos);
        EXPECT_NE(request.find("<name>Nightly run</name>"), std::string::npos) << request;
        EXPECT_NE(request.find("<name>run</name>"), std::string::npos) << request;
        EXPECT_NE(request.find("<name>version</name><value>1</value>"), std::string::npos) << request;
        EXPECT_NE(request.find("<bIsServerOrAgentTask>true</bIsServerOrAgentTask>"), std::string::npos) << request;
    }
    EXPECT_TRUE(Sent().empty()) << "a scheduled command is not sent at once";
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_EQ(console.services.boxes[0].text, FormatText(MSG_TASK_NAME_TAKEN));
    EXPECT_EQ(Lines(dir / "journal"), std::vector<std::string>{"destroyCommands"});

    // Cancel on the sheet keeps the command dialog open; its Cancel then
    // sends nothing.
    WhenModal<CGuiPluginCommandsDlg>([&](CGuiPluginCommandsDlg& dialog) {
        WhenModal<CTasksPropertySheet>([](CTasksPropertySheet& sheet) { sheet.reject(); });
        Control<QPushButton>(dialog, "319")->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.GetScheduledTask(), nullptr);
        Control<QPushButton>(dialog, "2")->click();
    });
    ASSERT_EQ(manager.ProcessNodeVerb(51000, {42, 43}, handled), S_OK);
    EXPECT_EQ(added.size(), 1u);
    EXPECT_TRUE(Sent().empty());

    // The server refuses the task: the connection says so, nothing else goes.
    server.On("AddTask", FaultServer::Fault("Server", "no rights here", 1));
    console.services.boxes.clear();
    WhenModal<CGuiPluginCommandsDlg>([](CGuiPluginCommandsDlg& dialog) {
        WhenModal<CTasksPropertySheet>([](CTasksPropertySheet& sheet) {
            Control<QLineEdit>(sheet.PeriodPage(), "276")->setText(QStringLiteral("Weekly run"));
            sheet.WizardButton(CTasksPropertySheet::kNextButton)->click();
            sheet.WizardButton(CTasksPropertySheet::kFinishButton)->click();
        });
        Control<QPushButton>(dialog, "319")->click();
    });
    ASSERT_EQ(manager.ProcessNodeVerb(51000, {42, 43}, handled), S_OK);
    EXPECT_EQ(console.services.boxes.size(), 1u);
    EXPECT_TRUE(Sent().empty());

    // Without the nodes' task names no sheet opens and the dialog stays.
    server.On("GetCommandTasks", FaultServer::Fault("Server", "refused", 1));
    console.services.boxes.clear();
    bool stayed = false;
    WhenModal<CGuiPluginCommandsDlg>([&](CGuiPluginCommandsDlg& dialog) {
        Control<QPushButton>(dialog, "319")->click();
        stayed = dialog.isVisible() && dialog.GetScheduledTask() == nullptr;
        Control<QPushButton>(dialog, "2")->click();
    });
    ASSERT_EQ(manager.ProcessNodeVerb(51000, {42, 43}, handled), S_OK);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(console.services.boxes.size(), 1u);
}

TEST_F(ProductCommandVerbTest, WithoutCommandsOrWithAFailingServerTheMenuHasNoCommandEntriesAndNoBox) {
    const struct {
        const char* what;
        std::string answer;
    } cases[] = {
        {"no commands", "<CNodeCommands><mulRet>0</mulRet></CNodeCommands>"},
        {"a refusal code", "<CNodeCommands><mulRet>7</mulRet></CNodeCommands>"},
        {"a fault", FaultServer::Fault("Server", "no commands here", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.On("GetNodesCommands", c.answer);
        TestConsole console;
        ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
        console.services.boxes.clear();
        CNodeContextMenuManager manager(console.snapIn, 42, 0, false);
        CHeadlessMenu menu;
        CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
        ASSERT_EQ(manager.AddMenuItems(placeholder, {42}), S_OK);
        for (const auto& entry : menu.Entries())
            EXPECT_LT(entry.commandId, CNodeContextMenuManager::kFirstProductCommand);
        EXPECT_TRUE(manager.GetProductCommands().empty());
        EXPECT_TRUE(console.services.boxes.empty());
        bool handled = true;
        ASSERT_EQ(manager.ProcessNodeVerb(51000, {42}, handled), S_OK);
        EXPECT_FALSE(handled);
    }
}

TEST_F(ProductCommandVerbTest, TheAgentsUpdateCommandIsSentWithoutParameters) {
    fs::create_directories(dir / "data" / "GuiPlugins" / "3");
    fs::copy_file(KV_AGENT_SETUP_PLUG, dir / "data" / "GuiPlugins" / "3" / "GuiPlugin.dll");
    server.On("GetNodesCommands",
              "<CNodeCommands><mcCommandInfos><mulCommandSoftwareID>3</mulCommandSoftwareID>"
              "<mcCommandName>update</mcCommandName><mcCommandLabel>Aktualisierung Starten</mcCommandLabel>"
              "<mcCommandHelp></mcCommandHelp><mulCommandID>1</mulCommandID></mcCommandInfos>"
              "<mulRet>0</mulRet></CNodeCommands>");
    server.On("GetNodesCommand", "<CConfigData></CConfigData>");
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CNodeContextMenuManager manager(console.snapIn, 42, 0, false);
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    ASSERT_EQ(manager.AddMenuItems(placeholder, {42}), S_OK);
    ASSERT_EQ(manager.GetProductCommands().size(), 1u);
    console.services.boxes.clear();
    bool shown = false;
    WhenModal<CGuiPluginCommandsDlg>(
        [](CGuiPluginCommandsDlg& dialog) {
            // The agent's page 164 sits on the placeholder.
            QWidget* page = dialog.findChild<QWidget*>("164");
            EXPECT_NE(page, nullptr);
            if (page) {
                EXPECT_EQ(page->geometry(), CCommandsDlgBase::PlaceholderRect());
            }
            Control<QPushButton>(dialog, "1")->click();
        },
        &shown);
    bool handled = false;
    ASSERT_EQ(manager.ProcessNodeVerb(51000, {42}, handled), S_OK);
    EXPECT_TRUE(shown);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(SentTree(Sent()[0]), TreeXml({{L"update", {}}}));
    EXPECT_TRUE(console.services.boxes.empty()) << WideToUtf8(console.services.boxes.front().text);
}

TEST_F(ProductCommandVerbTest, WithoutALoginTheCommandWrappersAnswerFalseAndSendNothing) {
    ServerConnectionSettings settings;
    settings.syncPort = server.Port();
    CServerConnection connection(settings);
    std::vector<CNodeCommandRecord> commands;
    CConfigTree parameters;
    EXPECT_FALSE(connection.GetNodesCommands({42}, commands));
    EXPECT_FALSE(connection.GetNodesCommand({42}, 7, 3, parameters));
    EXPECT_FALSE(connection.SendCommandAsyncNodes({42}, 7, parameters));
    EXPECT_FALSE(connection.AddTask({42}, 7, CTaskRecord()));
    std::vector<CTaskRecord> tasks;
    EXPECT_FALSE(FetchCommandTasks(&connection, {42}, tasks));
    EXPECT_FALSE(FetchCommandTasks(nullptr, {42}, tasks));
    EXPECT_TRUE(tasks.empty());
    EXPECT_TRUE(server.Received().empty());
}

}  // namespace
