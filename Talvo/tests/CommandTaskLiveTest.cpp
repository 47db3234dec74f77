// A scheduled product command against the real server: the console's own
// command dialog schedules the command through the task sheet, the task
// goes to a computer with AddTask, the computer's command tasks list it
// with the command and its parameters, and it goes again when deleted.

#include "CCommandsDlg.h"
#include "CNodeContextMenuManager.h"
#include "CServerConnection.h"
#include "CTasksPropertySheet.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"
#include "TalvosFixture.h"
#include "WireEnums.h"

#include "DataTypes/CConfigTree.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace {

// Builds the product's command list by hand, so the dialog needs no product on the server. The
// section name "scan" must match the name passed to the dialog and to SetTaskCommand, and the
// value 3 lies inside the range 1 to 10, so it passes unedited and comes back from the server as
// the pair depth/3.
ConsoleConfigDescription ScanCommand() {
    ConsoleConfigParameter depth;
    depth.type = MP_NUMBER;
    depth.name = L"depth";
    depth.label = L"depth";
    depth.value = L"3";
    depth.minVal = 1;
    depth.maxVal = 10;
    ConsoleConfigSection scan;
    scan.name = L"scan";
    scan.label = L"Scan";
    scan.parameters = {depth};
    ConsoleConfigDescription list;
    list.sections = {scan};
    return list;
}

// Returns a pointer into the caller's vector, or null when no task has exactly this name. The
// pointer ends with the vector's content, so `listed` must be used up before `tasks` is cleared.
const CTaskRecord* Find(const std::vector<CTaskRecord>& tasks, const std::wstring& name) {
    auto found = std::find_if(tasks.begin(), tasks.end(), [&](const CTaskRecord& t) { return t.name == name; });
    return found == tasks.end() ? nullptr : &*found;
}

TEST(CommandTaskLiveTest, AScheduledCommandIsListedAsACommandTaskOfTheComputerAndDeletedAgain) {
    LoadTestCatalogue();
    DialogTestApp();
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    server.WriteConsoleSettings();
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", Utf8ToWide(TalvosFixture::kAdminPassword)), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    const std::wstring suffix = std::to_wstring(::getpid());
    uint32_t computer = 0;
    ASSERT_TRUE(connection.InsertComputerNode(0, L"task-pc-" + suffix, L"task-pc.example.test", computer));

    const std::wstring taskName = L"Scan later " + suffix;
    // Both handlers have to be in place before the call that opens their window, because DoModal
    // returns only after the dialog is closed. So the handler for the task sheet is set inside the
    // dialog's handler, just ahead of the click that opens the sheet.
    WhenModal<CCommandsDlg>([&](CCommandsDlg& dialog) {
        WhenModal<CTasksPropertySheet>([&](CTasksPropertySheet& sheet) {
            Control<QLineEdit>(sheet.PeriodPage(), "276")->setText(QString::fromStdWString(taskName));
            sheet.WizardButton(CTasksPropertySheet::kNextButton)->click();
            sheet.WizardButton(CTasksPropertySheet::kFinishButton)->click();
        });
        Control<QPushButton>(dialog, "319")->click();
    });
    CConfigTree parameters;
    CTaskRecord task;
    int result = 0;
    {
        CCommandsDlg dialog(&connection, {computer}, ScanCommand(), L"scan", &parameters, false);
        result = dialog.DoModal();
        ASSERT_NE(dialog.GetScheduledTask(), nullptr);
        // The record is copied because the pointer comes from the dialog, which is destroyed at
        // the end of this block.
        task = *dialog.GetScheduledTask();
    }
    ASSERT_EQ(result, CCommandsDlgBase::kScheduled);
    EXPECT_EQ(task.name, taskName);
    // Puts the command and its parameters into the record before it is sent; the checks of
    // commandName and commandParameters below rest on this step.
    CNodeContextMenuManager::SetTaskCommand(task, L"scan", parameters);
    ASSERT_TRUE(connection.AddTask({computer}, 0, task));

    std::vector<CTaskRecord> tasks;
    ASSERT_TRUE(FetchCommandTasks(&connection, {computer}, tasks));
    const CTaskRecord* listed = Find(tasks, taskName);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->commandName, L"scan");
    EXPECT_EQ(listed->commandParameters, (std::vector<std::pair<std::wstring, std::wstring>>{{L"depth", L"3"}}));
    EXPECT_EQ(listed->nodeId, computer);

    // The id is taken from the listed record, so the task has to be fetched before it can be
    // deleted.
    ASSERT_TRUE(connection.DeleteTask(computer, listed->id, true));
    tasks.clear();
    ASSERT_TRUE(FetchCommandTasks(&connection, {computer}, tasks));
    EXPECT_EQ(Find(tasks, taskName), nullptr);
    EXPECT_TRUE(connection.DeleteNodes({computer}));
}

}  // namespace
