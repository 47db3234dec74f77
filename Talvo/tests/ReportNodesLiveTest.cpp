// The report nodes against the real server: a template made through the
// wizard arrives by the server's change, its report follows, the report's
// views come from the server, and the change wizard refuses another
// template's name.

#include "CReportNode.h"
#include "CReportTemplateNode.h"
#include "CReportTemplateSheet.h"
#include "CReportsRootNode.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"
#include "ReportDialogRunners.h"
#include "ReportDialogs.h"
#include "TalvosFixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>

namespace {

const std::wstring kAdminPassword = L"console-test-secret";

// The process id keeps test processes that run side by side apart, the counter keeps names within
// one process apart: process 4711 gets "Other 4711-1", then a name ending in 4711-2. The tests
// look nodes up by name, so a repeated name could find the wrong one.
std::wstring Unique(const std::wstring& base) {
    static std::atomic<int> counter{0};
    return base + L" " + std::to_wstring(::getpid()) + L"-" + std::to_wstring(++counter);
}

// Get() returns a reference to a server the fixture does not own. What a test creates there can
// outlast the test, which is why the names are unique and the templates are deleted at the end.
struct ReportNodesLiveTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        // Fatal, so that a server that did not start ends the test with its own error text instead
        // of a row of failed calls.
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
    }
    // The report dialogs are set globally, so they are reset here; otherwise handlers installed by
    // one test would still serve the next.
    void TearDown() override { SetReportDialogs({}); }
    TalvosFixture& server = TalvosFixture::Get();
};

// The pointer belongs to the root's list and is null when no name matches exactly. It serves as
// the condition of the waits, where null means that the notice has not been handled yet.
CReportTemplateNode* FindByName(CReportsRootNode& root, const std::wstring& name) {
    for (const auto& node : root.Templates())
        if (node->Record().templateName == name) return node.get();
    return nullptr;
}

TEST_F(ReportNodesLiveTest, ATemplateFromTheWizardArrivesWithItsReport) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    // Later steps wait for changes that the server sends over the asynchronous connection, so it
    // has to be up before the first template is added.
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); }));
    CReportsRootNode* reports = console.root().GetReportsRootNode();
    ASSERT_NE(reports, nullptr);
    // The root has to be expanded first: before its first expand, a notice of a new template adds
    // no node.
    ASSERT_EQ(console.host.Expand(reports->GetScopeItem()), S_OK);

    std::vector<ReportTemplateInfoRecord> types;
    ASSERT_TRUE(connection.GetReportTemplateInfo(0, 0xFFFFFFFF, true, types)) << WideToUtf8(connection.LastError());
    // The index found here is used as the row of the wizard's list, so the step depends on the
    // wizard showing the types in the order they are passed in.
    int row = -1;
    for (size_t i = 0; i < types.size() && row < 0; ++i)
        if (types[i].hasTimeframe) row = static_cast<int>(i);
    ASSERT_GE(row, 0) << "the server offers no report type over a time frame";

    // The wizard: the type, a custom time frame of 7 days, a name.
    const std::wstring name = Unique(L"Seven days");
    // The handler has to be registered before the wizard starts, because the wizard's call does
    // not return until its sheet is closed. The clicks follow the order of the pages: type and
    // time frame, Next, name, Finish.
    WhenModal<CReportTemplateSheet>([&](CReportTemplateSheet& sheet) {
        Control<QListWidget>(sheet.SelectionPage(), "332")->setCurrentRow(row);
        Control<QRadioButton>(sheet.SelectionPage(), "346")->setChecked(true);
        Control<QSpinBox>(sheet.SelectionPage(), "354")->setValue(7);
        sheet.WizardButton(CReportTemplateSheet::kNextButton)->click();
        Control<QLineEdit>(sheet.ConfigPage(), "280")->setText(QString::fromStdWString(name));
        sheet.WizardButton(CReportTemplateSheet::kFinishButton)->click();
    });
    ReportTemplateRecord record;
    ASSERT_TRUE(RunReportTemplateWizard(types, {}, FormatText(7215), record, false));
    // Seven days of 86400 seconds are 604800, the unit in which the record keeps the time frame.
    EXPECT_EQ(record.timeframe, 604800u);
    EXPECT_EQ(record.scheduleType, 0);
    record.serverGroupId = 0;
    int32_t templateId = -1;
    ASSERT_TRUE(connection.AddReportTemplate(record, templateId)) << WideToUtf8(connection.LastError());

    // Kind 10 brings the node; the report made at once shows by kind 13.
    ASSERT_TRUE(console.services.PumpUntil([&] { return FindByName(*reports, name) != nullptr; }));
    // The node is looked up after the wait. It comes from the server's notice, not from the return
    // of AddReportTemplate.
    CReportTemplateNode* node = FindByName(*reports, name);
    EXPECT_EQ(node->GetTemplateId(), templateId);
    EXPECT_EQ(node->Viewer().GetText(3), FormatText(7229, {L"7"}));
    ASSERT_TRUE(console.services.PumpUntil(
        [&] { return console.host.Item(node->GetScopeItem())->cChildren == 1 || !node->Reports().empty(); }));
    // The wait above accepts either sign of a report: the mark that the node can be opened, or a
    // report already listed. With just the mark, it takes this expand to read the reports.
    ASSERT_EQ(console.host.Expand(node->GetScopeItem()), S_OK);
    ASSERT_FALSE(node->Reports().empty());

    // The table view: one 130-pixel column per header of the server's data.
    CReportNode& report = *node->Reports()[0];
    // The same report is read directly from the connection, so the number of columns in the view
    // can be compared with what the server sent.
    ReportDataRecord data;
    ASSERT_TRUE(connection.GetReportData(templateId, report.GetReportDataId(), data))
        << WideToUtf8(connection.LastError());
    // Cleared here so that the checks below see only boxes raised while the report is being shown.
    console.services.boxes.clear();
    CHeadlessView& view = console.host.View(0);
    ASSERT_EQ(view.SelectScope(report.GetScopeItem()), S_OK);
    ASSERT_EQ(view.Columns().size(), data.columnHeaders.size());
    for (const auto& column : view.Columns()) EXPECT_EQ(column.width, 130);

    // The HTML view writes the page into the data directory.
    ASSERT_EQ(view.RunScopeCommand(report.GetScopeItem(), 32862), S_OK);
    const std::filesystem::path page = server.ConsoleDataDir() / "HtmlReport.html";
    // The view type of the HTML view is the path of the page itself. If it differs, the first box
    // gives the reason; the test for an empty list keeps the message from reading a box that is
    // not there.
    EXPECT_EQ(view.ViewType(), page.wstring())
        << (console.services.boxes.empty() ? std::string() : WideToUtf8(console.services.boxes.front().text));
    EXPECT_TRUE(std::filesystem::exists(page));
    EXPECT_TRUE(console.services.boxes.empty()) << WideToUtf8(console.services.boxes.front().text);

    // Save as: the page and the files beside it go next to the chosen file.
    InstallReportDialogs();
    // A new folder for each run, so the existence checks below cannot be met by files of an
    // earlier save.
    const std::filesystem::path saved = server.Root() / WideToUtf8(Unique(L"saved")) / "week.html";
    std::filesystem::create_directories(saved.parent_path());
    SetSaveFileChooser([&](QWidget*, const QString&, const QString&, const QString&) {
        return std::optional<QString>(QString::fromStdString(saved.string()));
    });
    ASSERT_EQ(view.RunScopeCommand(report.GetScopeItem(), 32977), S_OK);
    // The chooser holds a reference to a local variable of this test, so it must not stay
    // installed after the test ends.
    SetSaveFileChooser({});
    EXPECT_TRUE(std::filesystem::exists(saved));
    ASSERT_FALSE(report.AdditionalFiles().empty()) << "the layout's archive names its files";
    for (const std::wstring& file : report.AdditionalFiles()) {
        const std::filesystem::path source(WideToUtf8(file));
        // The files lie directly in the data directory, so the bare file name is enough to find
        // each copy beside the saved page.
        EXPECT_EQ(source.parent_path(), server.ConsoleDataDir());
        EXPECT_TRUE(std::filesystem::exists(saved.parent_path() / source.filename())) << source;
    }
    // Print through a printer service that has no printer: 7322.
    SetHtmlPrinter([](const QString&, QString& reason) {
        reason = QStringLiteral("no printer is set up");
        return false;
    });
    ASSERT_EQ(view.RunScopeCommand(report.GetScopeItem(), 32865), S_OK);
    SetHtmlPrinter({});
    // Nothing has raised a box since the list was cleared before the table view, so the single one
    // here is from the print. It names the page, not the printer's reason.
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_EQ(console.services.boxes[0].text, FormatText(7322, {page.wstring()}));

    // A second template: the first's change wizard refuses its name in
    // other letters.
    const std::wstring other = Unique(L"Other");
    // A copy of the first record, so type and time frame are ones the server has just accepted and
    // only the name differs.
    ReportTemplateRecord second = record;
    second.templateName = other;
    int32_t secondId = -1;
    ASSERT_TRUE(connection.AddReportTemplate(second, secondId));
    ASSERT_TRUE(console.services.PumpUntil([&] { return FindByName(*reports, other) != nullptr; }));
    bool refused = false;
    WhenModal<CReportTemplateSheet>([&](CReportTemplateSheet& sheet) {
        sheet.WizardButton(CReportTemplateSheet::kNextButton)->click();
        Control<QLineEdit>(sheet.ConfigPage(), "280")->setText(QString::fromStdWString(other).toUpper());
        sheet.WizardButton(CReportTemplateSheet::kFinishButton)->click();
        // The sheet still being visible after Finish is the sign of the refusal. The click after
        // it closes the sheet; without it the modal call would not return and the test would hang.
        refused = sheet.isVisible();
        sheet.SheetButton(2)->click();
    });
    console.services.boxes.clear();
    // S_FALSE is the answer here although the wizard did open, so the refusal is read from the
    // flag and the box instead.
    EXPECT_EQ(node->CreatePropertyPages(nullptr, 0, nullptr, CCT_SCOPE), S_FALSE);
    EXPECT_TRUE(refused);
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_EQ(console.services.boxes[0].text,
              FormatText(7493, {QString::fromStdWString(other).toUpper().toStdWString()}));

    // Deleting: the nodes go when the server's notices come.
    console.services.answer = IDYES;
    EXPECT_EQ(node->OnDelete(&view), S_OK);
    // The second template is deleted through the connection and the first through its node. Both
    // nodes must go, which shows that the removal follows the server's notice and not the call
    // that asked for it.
    ASSERT_TRUE(connection.DeleteReportTemplate(secondId));
    EXPECT_TRUE(console.services.PumpUntil(
        [&] { return FindByName(*reports, name) == nullptr && FindByName(*reports, other) == nullptr; }));
}

}  // namespace
