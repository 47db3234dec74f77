// The product configuration verb against the real server: packages
// imported by the test (one with its configuration pages, one whose GUI
// plug-in is the agent's), the sheet run on the root group, and what the
// server then answers as the group's own configuration; and the agent's own
// product on the instance agent's computer, whose sent configuration ends
// in that agent's agent.ini.

#include "CDynamicPropertySheet.h"
#include "CFrontendGuiPluginManager.h"
#include "CGuiPluginPropertySheet.h"
#include "CNodeContextMenuManager.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"
#include "ProductSheetRunners.h"
#include "TalvosFixture.h"

#include "DataTypes/CConfigTree.h"
#include "KvArchiveWriter.h"
#include "corlibw/StringConv.h"

#include "KvLoopback.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// An ini file as its sections of keys; a line that is neither a section nor
// a key is left out.
using IniSections = std::map<std::string, std::map<std::string, std::string>>;
IniSections ReadIni(const fs::path& path) {
    IniSections sections;
    std::istringstream in(kvtest::ReadTextFile(path.string()));
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            sections[section];
        } else if (const size_t equals = line.find('='); equals != std::string::npos && equals > 0) {
            sections[section][line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return sections;
}

std::string IniValue(const IniSections& ini, const std::string& section, const std::string& key) {
    const auto s = ini.find(section);
    if (s == ini.end()) return "<none>";
    const auto k = s->second.find(key);
    return k == s->second.end() ? "<none>" : k->second;
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct ProductDataVerbLiveTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        DialogTestApp();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
        CStaticNode::SetPluginHostFactory(&MakeFrontendGuiPluginManager);
        CNodeContextMenuManager::SetProductSheetRunner(&RunProductSheet);
        console = std::make_unique<TestConsole>();
        ASSERT_EQ(console->Connect(L"Administrator", L"console-test-secret"), S_OK);
        ASSERT_NE(console->root().GetPluginHost(), nullptr);
        console->services.boxes.clear();
    }
    void TearDown() override {
        CNodeContextMenuManager::SetProductSheetRunner(nullptr);
        console.reset();
        CStaticNode::SetPluginHostFactory(nullptr);
    }
    CServerConnection& Connection() { return *console->root().GetServerConnection(); }

    // Imports a package of the product: with a GUI plug-in file, or with the
    // configuration template given.
    void Import(uint32_t id, const fs::path& guiPlugin, const std::string& configTemplate = std::string()) {
        const fs::path upload = dir / ("upload-" + std::to_string(id));
        fs::create_directories(upload);
        std::string descriptor = "ID=" + std::to_string(id) + "\nNAME=Verb product " + std::to_string(id) +
                                 "\nPLUGIN=agentplug.so\nARCHIVE=install.zip\nOS=ALL\n";
        kvtest::ArchiveEntries entries = {{"agentplug.so", "agent plug-in"}};
        if (!guiPlugin.empty()) {
            descriptor += "GUIPLUGIN=libVerbPlugin.so\n";
            entries.emplace_back("libVerbPlugin.so", ReadBytes(guiPlugin));
        } else {
            descriptor += "TEMPLATE=template.xml\n";
            entries.emplace_back("template.xml", configTemplate);
        }
        entries.emplace_back("product.pkg", descriptor);
        kvtest::WriteArchive(upload / "package.zip", entries);
        console::CSoftwarePackageInfo added;
        bool replaced = false;
        ASSERT_TRUE(Connection().AddSoftwarePackage(Utf8ToWide((upload / "package.zip").string()), added, replaced));
        console->services.boxes.clear();
    }
    // The root group's own keys of the product as the server answers them.
    CConfigTree OwnTree(uint32_t id) {
        ConfigurationRecord description;
        CConfigTree parent, complete, own;
        EXPECT_TRUE(Connection().GetNodeConfigData(0, id, description, parent, complete, own));
        return own;
    }
    static std::wstring Value(const CConfigTree& tree, const wchar_t* section, const wchar_t* key) {
        const CConfigTree* s = tree.GetChild(section);
        const CConfigTree* k = s ? s->GetChild(key) : nullptr;
        return k ? k->GetString() : L"<none>";
    }

    // The server's log of a computer (its jobs' messages, in every data
    // directory of the server that holds one).
    std::string ComputerLog(uint32_t id) const {
        char name[32];
        std::snprintf(name, sizeof name, "KV%08x.log", id);
        std::string text;
        std::error_code unreadable;
        for (const auto& entry : fs::directory_iterator(server.ServerDataDir(), unreadable)) {
            std::error_code missing;
            if (fs::is_regular_file(entry.path() / "logs" / name, missing))
                text += kvtest::ReadTextFile((entry.path() / "logs" / name).string());
        }
        return text;
    }
    fs::path AgentIni() const { return server.Root() / "agent-data" / "agent.ini"; }
    // Written anew by each restart of the agent.
    fs::path AgentRestartLog() const { return server.Root() / "agent-data" / "logs" / "agent--restart.log"; }
    fs::path AgentLog() const { return server.Root() / "agent-data" / "logs" / "agent.log"; }
    // Whether the running agent has registered with the server since it
    // started (each start waits its registration delay first).
    bool AgentRegisteredSinceItsStart() const {
        const std::string log = kvtest::ReadTextFile(AgentLog().string());
        const size_t waiting = log.rfind("seconds before registering with the server");
        const size_t registered = log.rfind("Registered with the server as agent");
        return waiting != std::string::npos && registered != std::string::npos && registered > waiting;
    }
    fs::file_time_type RestartLogTime() const {
        std::error_code missing;
        return fs::last_write_time(AgentRestartLog(), missing);
    }
    // Whether the agent restarted since its restart log had that time, and
    // answers again.
    bool RestartedSince(fs::file_time_type before) const {
        return RestartLogTime() != before &&
               kvtest::ReadTextFile(AgentRestartLog().string()).find("service was restarted") != std::string::npos &&
               kvtest::LoopbackAccepts(server.AgentPort());
    }

    TalvosFixture& server = TalvosFixture::Get();
    CTestTempDir dir;
    std::unique_ptr<TestConsole> console;
};

TEST_F(ProductDataVerbLiveTest, TheProductsPagesStoreTheOwnKeysAndCancelChangesNothing) {
    Import(1310, fs::path(),
           "<template><config><section name=\"fixture\" label=\"Fixture\">"
           "<parameter name=\"report\" value=\"none\"/></section></config></template>");
    CNodeContextMenuManager manager(console->snapIn, 0, 0, false);
    const struct {
        const char* what;
        const char* typed;
        int button;
        const wchar_t* stored;
    } runs[] = {
        {"store only", "first", 341, L"first"},
        {"cancel", "ignored", 2, L"first"},
        {"OK stores and pushes to the group's computers", "second", 1, L"second"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        bool shown = false;
        WhenModal<CDynamicPropertySheet>(
            [&run](CDynamicPropertySheet& sheet) {
                auto* report = sheet.findChild<QLineEdit*>("10000");
                ASSERT_NE(report, nullptr);
                report->selectAll();
                QTest::keyClicks(report, run.typed);
                sheet.Button(run.button)->click();
            },
            &shown);
        manager.RunConfiguration(1310, L"Verb product 1310", {0});
        EXPECT_TRUE(shown);
        EXPECT_EQ(Value(OwnTree(1310), L"fixture", L"report"), run.stored);
        EXPECT_TRUE(console->services.boxes.empty()) << WideToUtf8(console->services.boxes.front().text);
    }
}

TEST_F(ProductDataVerbLiveTest, TheAgentsPluginDialogStoresTheRegistrationDelay) {
    Import(1311, KV_AGENT_SETUP_PLUG);
    // The root got the product's defaults as its own keys with the import.
    const bool ownKeys = !OwnTree(1311).GetChildren().empty();
    CNodeContextMenuManager manager(console->snapIn, 0, 0, false);
    bool shown = false;
    WhenModal<CGuiPluginPropertySheet>(
        [ownKeys](CGuiPluginPropertySheet& sheet) {
            // The check box says whether the node has keys of its own.
            ASSERT_NE(sheet.DefaultsCheck(), nullptr);
            EXPECT_EQ(sheet.DefaultsCheck()->isChecked(), !ownKeys);
            // Start from the plug-in's defaults (whose addresses pass its
            // checks), then change one value.
            if (!sheet.DefaultsCheck()->isChecked()) sheet.DefaultsCheck()->click();
            auto* delay = sheet.findChild<QSpinBox*>("1063");
            ASSERT_NE(delay, nullptr);
            delay->setValue(45);
            Control<QPushButton>(sheet, "341")->click();
        },
        &shown);
    manager.RunConfiguration(1311, L"Verb product 1311", {0});
    EXPECT_TRUE(shown);
    EXPECT_EQ(Value(OwnTree(1311), L"agent.general", L"registration_delay"), L"45");
    EXPECT_TRUE(console->services.boxes.empty()) << WideToUtf8(console->services.boxes.front().text);
}

TEST_F(ProductDataVerbLiveTest, OkOnTheAgentsComputerBringsTheRegistrationDelayIntoItsAgentIni) {
    const uint32_t computer = server.AgentComputerId();
    ASSERT_NE(computer, 0u) << "the agent did not register";
    // The start of the instance ends after the agent's restart for its first
    // configuration.
    ASSERT_TRUE(console->services.PumpUntil([&] { return kvtest::LoopbackAccepts(server.AgentPort()); }))
        << "the agent does not answer";
    const IniSections before = ReadIni(AgentIni());
    ASSERT_NE(IniValue(before, "general", "registration_delay"), "45");
    ASSERT_NE(IniValue(before, "communication", "port"), "<none>");
    const size_t sentBefore = Occurrences(ComputerLog(computer), ";[1509]");
    const fs::file_time_type restartBefore = RestartLogTime();

    CNodeContextMenuManager manager(console->snapIn, computer, 3, false);
    bool shown = false;
    std::string warning;
    WhenModal<CGuiPluginPropertySheet>(
        [&warning](CGuiPluginPropertySheet& sheet) {
            // The computer's own keys start from what it inherits (the
            // instance's addresses), not from the plug-in's defaults.
            ASSERT_NE(sheet.DefaultsCheck(), nullptr);
            if (sheet.DefaultsCheck()->isChecked()) sheet.DefaultsCheck()->click();
            auto* delay = sheet.findChild<QSpinBox*>("1063");
            ASSERT_NE(delay, nullptr);
            delay->setValue(45);
            // A warning of the plug-in's pages would keep the sheet open.
            WhenModal<QMessageBox>([&warning](QMessageBox& box) {
                warning = box.text().toStdString();
                box.reject();
            });
            Control<QPushButton>(sheet, "1")->click();
            if (sheet.isVisible()) {
                ADD_FAILURE() << "the sheet stayed open after OK: " << warning;
                sheet.reject();
            }
        },
        &shown);
    manager.RunConfiguration(3, L"Agent", {computer});
    ASSERT_TRUE(shown);
    ASSERT_EQ(warning, "");
    ASSERT_TRUE(console->services.boxes.empty()) << WideToUtf8(console->services.boxes.front().text);
    {
        ConfigurationRecord description;
        CConfigTree parent, complete, own;
        ASSERT_TRUE(Connection().GetNodeConfigData(computer, 3, description, parent, complete, own));
        EXPECT_EQ(Value(own, L"agent.general", L"registration_delay"), L"45");
    }

    // The server sends the computer's configuration to its agent, which
    // writes it under its own section names and restarts for it.
    EXPECT_TRUE(console->services.PumpUntil([&] { return Occurrences(ComputerLog(computer), ";[1509]") > sentBefore; },
                                            std::chrono::seconds(60)))
        << ComputerLog(computer);
    ASSERT_TRUE(console->services.PumpUntil(
        [&] { return IniValue(ReadIni(AgentIni()), "general", "registration_delay") == "45"; },
        std::chrono::seconds(60)))
        << kvtest::ReadTextFile(AgentIni().string()) << ComputerLog(computer);
    // The restarted agent answers after the registration delay of 45 s.
    EXPECT_TRUE(console->services.PumpUntil([&] { return RestartedSince(restartBefore); }, std::chrono::seconds(120)))
        << kvtest::ReadTextFile(AgentRestartLog().string());
    // The restarted agent waited the new delay.
    EXPECT_NE(kvtest::ReadTextFile(AgentLog().string()).find("Waiting 45 seconds before registering"),
              std::string::npos);
    const IniSections after = ReadIni(AgentIni());
    EXPECT_EQ(after.count("agent.general"), 0u);
    // What the configuration does not name stays as it was.
    for (const char* key : {"port", "ssl_enable", "ssl_key_file", "ssl_key_password", "ssl_server_auth_enable",
                            "ssl_server_auth_ca_file", "ssl_server_auth_cn_check_enable"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(IniValue(after, "communication", key), IniValue(before, "communication", key));
    }

    // The computer goes back to the settings of the root (the instance's short
    // registration delay) for the tests that follow, once the agent has
    // registered again: a configuration sent before would wait for the agent
    // as a pending operation.
    ASSERT_TRUE(console->services.PumpUntil([&] { return AgentRegisteredSinceItsStart(); }, std::chrono::seconds(60)))
        << kvtest::ReadTextFile(AgentLog().string());
    const fs::file_time_type restartSent = RestartLogTime();
    ASSERT_TRUE(Connection().SetNodesConfigData({computer}, 3, CConfigTree()));
    ASSERT_TRUE(Connection().UpdateComputerConfig({computer}, 3));
    EXPECT_TRUE(console->services.PumpUntil(
        [&] {
            return IniValue(ReadIni(AgentIni()), "general", "registration_delay") ==
                       IniValue(before, "general", "registration_delay") &&
                   RestartedSince(restartSent) && AgentRegisteredSinceItsStart();
        },
        std::chrono::seconds(60)))
        << kvtest::ReadTextFile(AgentIni().string()) << ComputerLog(computer);
}

}  // namespace
