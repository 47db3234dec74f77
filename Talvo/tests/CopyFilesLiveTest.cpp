// The copy-files command against the real system: a file of this machine
// chosen in the dialog goes through the server's temporary software entry to
// the instance's agent and lands in the folder chosen below the agent's own.

#include "CCopyFilesToComputersDlg.h"
#include "CNodeContextMenuManager.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "ConsoleHarness.h"
#include "DialogServices.h"
#include "DialogTestSupport.h"
#include "TalvosFixture.h"

#include "KvLoopback.h"
#include "corlibw/StringConv.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct CopyFilesLiveTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        DialogTestApp();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
        CCopyFilesToComputersDlg::Install();
        SetOpenFilesChooser([this](QWidget*, const QString&) { return chosen; });
        console = std::make_unique<TestConsole>();
        ASSERT_EQ(console->Connect(L"Administrator", Utf8ToWide(TalvosFixture::kAdminPassword)), S_OK);
        console->services.boxes.clear();
    }
    void TearDown() override {
        console.reset();
        SetOpenFilesChooser(nullptr);
        CNodeContextMenuManager::SetCopyFilesRunner(nullptr);
    }

    TalvosFixture& server = TalvosFixture::Get();
    CTestTempDir dir;
    std::unique_ptr<TestConsole> console;
    std::optional<QStringList> chosen;
};

TEST_F(CopyFilesLiveTest, AFileCopiedToTheAgentsComputerArrivesInTheChosenFolder) {
    const uint32_t computer = server.AgentComputerId();
    ASSERT_NE(computer, 0u) << "the agent did not register";
    const std::string name = "copied-" + std::to_string(::getpid()) + ".txt";
    const std::string content = "copied through the server\n";
    kvtest::WriteTextFile((dir / name).string(), content);
    const std::string folder = "dropped";

    CNodeContextMenuManager manager(console->snapIn, computer, 3, false);
    bool shown = false;
    WhenModal<CCopyFilesToComputersDlg>(
        [&](CCopyFilesToComputersDlg& dialog) {
            chosen = QStringList{QString::fromStdString((dir / name).string())};
            Control<QPushButton>(dialog, "185")->click();
            Control<QLineEdit>(dialog, "286")->setText(QString::fromStdString(folder));
            Control<QPushButton>(dialog, "1")->click();
        },
        &shown);
    manager.RunCopyFiles({computer});
    EXPECT_TRUE(shown);
    ASSERT_TRUE(console->services.boxes.empty()) << WideToUtf8(console->services.boxes.front().text);

    // The server took the copy; its job brings the file to the agent, into
    // the folder below the agent's own (its installation folder here).
    const fs::path copy = server.Root() / "agent" / folder / name;
    ASSERT_TRUE(console->services.PumpUntil(
        [&] {
            std::error_code ec;
            return fs::is_regular_file(copy, ec) && kvtest::ReadTextFile(copy.string()) == content;
        },
        std::chrono::seconds(60)))
        << server.ServerLog();
}

}  // namespace
