// The product configuration verb against the real server: packages
// imported by the test (one with its configuration pages, one whose GUI
// plug-in is the agent's), the sheet run on the root group, and what the
// server then answers as the group's own configuration.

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

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
