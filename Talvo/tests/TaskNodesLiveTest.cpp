// The task lists against the real server: an import task made through the
// console is listed by the server's import-task list, runs at once, takes a
// schedule changed in the task schedule sheet and goes when it is deleted.

#include "CServerTasksView.h"
#include "CTaskNode.h"
#include "CTasksPropertySheet.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"
#include "TalvosFixture.h"
#include "TaskSchedule.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

// Takes one import task through its whole life on the running server that TalvosFixture shares
// within the test program: added over the connection, listed, run, rescheduled in the sheet and
// deleted. The steps build on one another and must keep their order. After the reschedule and the
// deletion the task is fetched from the server again, so the console's own record is not taken as
// proof. This password must stay equal to the fixture's, or the connection fails.
const std::wstring kAdminPassword = L"console-test-secret";

// The process id and a running counter keep names apart: in process 4711 the first call gives
// "Directory import 4711-1".
std::wstring Unique(const std::wstring& base) {
    static std::atomic<int> counter{0};
    return base + L" " + std::to_wstring(::getpid()) + L"-" + std::to_wstring(++counter);
}

struct TaskNodesLiveTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        // A fatal failure here keeps the test body from running without a server.
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
    }
    void TearDown() override { SetTaskSheetRunner({}); }

    // The server's import task of that name.
    static std::optional<CTaskRecord> ImportTask(CServerConnection& connection, const std::wstring& name) {
        std::vector<CTaskRecord> tasks;
        // Type 5 holds the import tasks. A failed request gives the same empty result as an
        // unknown name.
        if (!connection.GetTasks(5, tasks)) return std::nullopt;
        for (const CTaskRecord& task : tasks)
            if (task.name == name) return task;
        return std::nullopt;
    }

    TalvosFixture& server = TalvosFixture::Get();
};

TEST_F(TaskNodesLiveTest, AnImportTaskIsListedRunChangedAndDeleted) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    const std::wstring name = Unique(L"Directory import");
    CImportSettingsRecord settings;
    settings.importType = 2;
    CTaskRecord task;
    task.name = name;
    task.periodicity = 2;
    // Two day bits, which the list must show as the texts 7442 and 7443.
    task.weekDays = 2 | 4;
    task.start = 3600 * 24 * 365 * 40LL;
    task.state = 3;
    ASSERT_TRUE(connection.AddImportTask(settings, task)) << WideToUtf8(connection.LastError());

    CHeadlessView& view = console.host.View(0);
    CServerTasksView list(console.snapIn, 0, nullptr, CTaskResultViewer::kImportTasks);
    while (!view.Columns().empty()) view.Header()->DeleteColumn(0);
    // Rows and columns left from the console's own display would spoil the counts below.
    view.ResultData()->DeleteAllRsltItems();
    ASSERT_TRUE(list.InsertColumns(&view));
    ASSERT_TRUE(list.Fill(&view));
    ASSERT_EQ(view.Columns().size(), 6u);
    const int row = view.FindResult(name);
    ASSERT_GE(row, 0) << "the new import task is not listed";
    EXPECT_EQ(view.ResultText(static_cast<size_t>(row), 1), FormatText(7142));
    EXPECT_EQ(view.ResultText(static_cast<size_t>(row), 4), FormatText(7442) + L"," + FormatText(7443));
    // The cookie is the address of an item that the list owns.
    auto* item = reinterpret_cast<CTaskNode*>(view.Results()[static_cast<size_t>(row)].cookie);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetListNodeId(), CTaskNode::kServerNode);

    // Run now: the server takes it.
    bool handled = false;
    console.services.boxes.clear();
    EXPECT_EQ(item->ProcessCommand(CTaskNode::kRunCommand, handled, CCT_RESULT), S_OK);
    EXPECT_TRUE(console.services.boxes.empty()) << WideToUtf8(console.services.boxes.front().text);

    // Weekly in the sheet: the server keeps every day.
    CTasksPropertySheet::Install();
    bool found = false;
    // Set up before the double click, because OnDblClick returns after the sheet has closed.
    WhenModal<CTasksPropertySheet>(
        [](CTasksPropertySheet& sheet) {
            auto* box = sheet.PeriodPage().findChild<QGroupBox*>("309");
            box->findChildren<QRadioButton*>()[3]->setChecked(true);
            sheet.WizardButton(CTasksPropertySheet::kNextButton)->click();
            sheet.WizardButton(CTasksPropertySheet::kFinishButton)->click();
        },
        &found);
    EXPECT_EQ(item->OnDblClick(&view), S_OK);
    EXPECT_TRUE(found);
    std::optional<CTaskRecord> stored = ImportTask(connection, name);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->periodicity, 3);
    // All seven day bits, 1 + 2 + 4 + 8 + 16 + 32 + 64, although the task was made with 2 + 4.
    EXPECT_EQ(stored->weekDays, 127u);

    // Delete after Yes: the server's list drops it.
    console.services.answer = IDYES;
    ASSERT_EQ(view.SelectResults({static_cast<size_t>(row)}), S_OK);
    EXPECT_EQ(view.DeleteSelection(), S_OK);
    EXPECT_FALSE(ImportTask(connection, name));
    // The view outlives the list, so the list takes its items out first.
    list.Clear(&view);
}

}  // namespace
