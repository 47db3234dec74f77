// The report files: CSV writing and reading (also of the earlier form), the
// CSV names, the report data file, and the HTML page of a report.

#include "ReportTestSupport.h"

#include "scheduler/CHtmlReportRenderer.h"
#include "scheduler/CReport.h"
#include "scheduler/CReportTemplate.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

namespace {

using namespace reporttest;

// Follows reports from CSV cells to the HTML page. CReport formats and parses the CSV of one
// report; CReportTemplate stores each report as a CSV file plus a line in the template's
// Reports_<id>.dat and renders a stored one through a layout file. Files are compared byte for
// byte, so expected contents are put together from the mark and UTF-16LE text. Failures are told
// apart by the message id of the exception.
std::string Utf16(const std::wstring& text) { return WideToUtf16LE(text); }
// The little-endian byte order mark, which stands once at the start of a file; tests that decode a
// page cut off these two bytes first.
const std::string kBom = "\xFF\xFE";

TEST(ReportCsv, FieldsRoundTripThroughTheFile) {
    const std::vector<std::wstring> cells = {L"plain", L"a,b",      L"say \"hi\"", L"two\nlines", L" edge ",
                                             L"",      L"cr\r\nlf", L"\"",         L"tab\t"};
    ReportData data;
    data.ColumnHeaders = {L"A", L"B"};
    // A middle field ends at a comma and a last one at a line feed, so each cell is tried against
    // both ends.
    for (const std::wstring& cell : cells) data.DataRows.push_back({cell, cell});  // middle and last column
    // A row without cells must come back as such, and not as a row with one empty cell.
    data.DataRows.push_back({});
    nodetest::TempDir dir;
    const std::wstring path = dir.wfile("r.csv");
    CReport(ReportRecord{}, data).WriteCsv(path);
    CReport read(ReportRecord{}, path);
    // The report made from a path gets its rows through this call, so it has to come before Data.
    read.LoadData();
    EXPECT_EQ(read.Data(), data);
}

TEST(ReportCsv, TheFileIsUtf16WithOneLineFeedPerLine) {
    ReportData data;
    data.ColumnHeaders = {L"A", L"B"};
    EXPECT_EQ(CReport::FormatCsv(data), kBom + Utf16(L"A,B\n"));
    data.DataRows = {{L"a,b", L"x\"y"}};
    // A field with a comma is put in quotes; a quote inside a field is doubled as well, so x"y is
    // written as "x""y".
    EXPECT_EQ(CReport::FormatCsv(data), kBom + Utf16(L"A,B\n\"a,b\",\"x\"\"y\"\n"));
}

TEST(ReportCsv, FilesOfTheEarlierFormReadTheSame) {
    // Only commas were quoted; quotes inside a field stood as they are.
    const auto lines = CReport::ParseCsv(L"Name,Value\n\"a,b\",say \"hi\"\nx,\"c,d\"\n");
    // The header counts as a line, and the closing line feed starts no fourth one.
    ASSERT_EQ(lines.size(), 3u);
    // A quote opens a quoted field only at its start; further in it is an ordinary character.
    EXPECT_EQ(lines[1], (std::vector<std::wstring>{L"a,b", L"say \"hi\""}));
    EXPECT_EQ(lines[2], (std::vector<std::wstring>{L"x", L"c,d"}));
}

TEST(ReportCsv, NamesComeFromTheTemplateIdAndThePeriodInUtc) {
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    // With the zone set to New York, a name made from local time would begin at 19:00 on the day
    // before. The parts are hour, minute, second, month, day and year: 604800 seconds are 7 days,
    // hence 01_08_70. Ids are padded to two digits, so 7 gives 07 and 123 stays, and a start of -1
    // gives "Error".
    const struct {
        int32_t templateId;
        int64_t start, end;
        const wchar_t* name;
    } cases[] = {
        {7, 0, 604800, L"07__00_00_00_01_01_70_to_00_00_00_01_08_70.csv"},
        {123, 0, 0, L"123__00_00_00_01_01_70_to_00_00_00_01_01_70.csv"},
        {12, -1, 604800, L"12__Error_to_00_00_00_01_08_70.csv"},
        {5, kNow, kNow, L"05__22_13_20_11_14_23_to_22_13_20_11_14_23.csv"},
    };
    for (const auto& c : cases) {
        ReportRecord record;
        record.ReportStart = c.start;
        record.ReportEnd = c.end;
        EXPECT_EQ(CReport(record, ReportData{}).GetCsvFileName(c.templateId), c.name);
    }
    ::unsetenv("TZ");
    ::tzset();
}

class ReportTemplateFiles : public ::testing::Test {
protected:
    ReportTemplateData Record(int32_t id) {
        ReportTemplateData r;
        r.TemplateID = id;
        // Holds markup on purpose, so the page test can tell encoded text from raw text.
        r.TemplateName = L"Template <b>";
        r.InfoID = 1007;
        r.Timeframe = 172800;
        r.SoftwarePackageID = 3;
        return r;
    }
    ReportSetup setup;
};

TEST_F(ReportTemplateFiles, TheDataFileListsEveryReportAndFailedOnesReadBackAsFailed) {
    CReportTemplate reportTemplate(Record(7), setup.environment);
    ReportData data;
    data.ColumnHeaders = {L"A"};
    // The 99 does not reach the file: AddReport numbers the reports itself, beginning with 0.
    reportTemplate.AddReport(ReportRecord{0, 604800, 99}, data);
    // Failed twice in one second: two files, both kept.
    reportTemplate.AddReport(ReportRecord{-1, 604800, 0}, data);
    reportTemplate.AddReport(ReportRecord{-1, 604800, 0}, data);
    // Each line holds id, start, end and file name. The second failed report would get the same
    // name as the first, so "_2" is added.
    EXPECT_EQ(ReadFile(setup.reportsDir() / "Reports_7.dat"),
              kBom + Utf16(L"0|0|604800|07__00_00_00_01_01_70_to_00_00_00_01_08_70.csv\n"
                           L"1|-1|604800|07__Error_to_00_00_00_01_08_70.csv\n"
                           L"2|-1|604800|07__Error_to_00_00_00_01_08_70_2.csv\n"));

    // A new object has to find everything in the files, with nothing kept in memory from the first
    // one.
    CReportTemplate reread(Record(7), setup.environment);
    std::vector<ReportRecord> records;
    reread.ListReports(records);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].ReportStart, -1);
    // One above the highest id on file, 2.
    EXPECT_EQ(reread.GetNextReportId(), 3u);

    // There is no report 42; it is passed over without an error, and report 1 is still removed.
    reread.RemoveReports({1, 42});
    EXPECT_FALSE(fs::exists(setup.reportsDir() / "07__Error_to_00_00_00_01_08_70.csv"));
    // Both failed reports have the same times, so the file to delete has to be found by the id's
    // own line.
    EXPECT_TRUE(fs::exists(setup.reportsDir() / "07__Error_to_00_00_00_01_08_70_2.csv"));
    records.clear();
    reread.ListReports(records);
    ASSERT_EQ(records.size(), 2u);
    // Removing a report does not renumber the others: the second record is still 2.
    EXPECT_EQ(records[1].ReportDataID, 2u);
    try {
        reread.LoadReportData(1, data);
        ADD_FAILURE() << "no exception";
    } catch (const CKvLocalizedException& e) {
        // An id without a line has its own message, different from 7238 for a line whose file is
        // gone.
        EXPECT_EQ(MessageIdOf(e), 7249);
    }

    reread.RemoveAllReports();
    // The data file goes along with the CSV files, while the directory itself stays.
    EXPECT_TRUE(fs::is_empty(setup.reportsDir()));
}

// The CSV file is written before the report's line: a report whose file
// cannot be written leaves no line behind.
TEST_F(ReportTemplateFiles, AReportWhoseFileCannotBeWrittenLeavesNoLine) {
    CReportTemplate reportTemplate(Record(6), setup.environment);
    // Creates the data file with one line, so there is a content that the failed attempt must
    // leave as it is.
    reportTemplate.AddReport(ReportRecord{0, 10, 0}, ReportData{{L"A"}, {}});
    const std::string before = ReadFile(setup.reportsDir() / "Reports_6.dat");
    // A directory in the place of the next report's file.
    fs::create_directories(setup.reportsDir() / "06__00_00_00_01_01_70_to_00_00_20_01_01_70.csv" / "in the way");
    try {
        // Template 6 with the period 0 to 20 leads to exactly the name that the directory above
        // occupies.
        reportTemplate.AddReport(ReportRecord{0, 20, 0}, ReportData{{L"A"}, {}});
        ADD_FAILURE() << "no exception";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(MessageIdOf(e), 7239);
    }
    EXPECT_EQ(ReadFile(setup.reportsDir() / "Reports_6.dat"), before);
}

TEST_F(ReportTemplateFiles, AMissingCsvFileOrAMalformedLineIsReported) {
    CReportTemplate reportTemplate(Record(8), setup.environment);
    reportTemplate.AddReport(ReportRecord{0, 10, 0}, ReportData{{L"A"}, {}});
    // The line stays in the data file, so the report is still listed but cannot be loaded.
    fs::remove(setup.reportsDir() / "08__00_00_00_01_01_70_to_00_00_10_01_01_70.csv");
    ReportData data;
    try {
        reportTemplate.LoadReportData(0, data);
        ADD_FAILURE() << "no exception";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(MessageIdOf(e), 7238);
    }
    // Three fields where a line needs four: the file name is missing. The same object sees the new
    // content because ListReports reads the file again.
    WriteFile(setup.reportsDir() / "Reports_8.dat", kBom + Utf16(L"0|0|10\n"));
    std::vector<ReportRecord> records;
    try {
        reportTemplate.ListReports(records);
        ADD_FAILURE() << "no exception";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(MessageIdOf(e), 7243);
    }
}

TEST_F(ReportTemplateFiles, ThePageEncodesEveryTextAndFillsEveryPlaceholder) {
    WriteFile(setup.root / "layout.html",
              "<h1>@TEMPLATE_NAME@</h1>\n<p>@TIMEFRAME@|@STARTTIME@@UNTIL@@ENDTIME@|@SCHEDULETYPE@</p>\n"
              "<tr>@TEMPLATEDATAHEADER@</tr>\n@TEMPLATEDATA@\n");
    CReportTemplate reportTemplate(Record(9), setup.environment);
    ReportData data;
    // The empty heading and the empty cells must come out as &nbsp;, so that no table cell is left
    // without content.
    data.ColumnHeaders = {L"Name", L""};
    data.DataRows = {{L"<b>", L""}, {L"\U0001F600", L"2"}};
    reportTemplate.AddReport(ReportRecord{kNow - 172800, kNow, 0}, data);
    const std::wstring page = setup.root.wfile("page.html");
    // {1, 0} gives the order of the rows by index; the stored report keeps its own order.
    reportTemplate.RenderReport(0, setup.root.wfile("layout.html"), {1, 0}, page);
    const std::string bytes = ReadFile(WideToUtf8(page));
    // Ends the test if the mark is wrong, as the decoding below relies on it.
    ASSERT_EQ(bytes.substr(0, 2), kBom);
    const std::wstring text = Utf16LEToWide(bytes.substr(2));
    EXPECT_NE(text.find(L"<h1>" + CHtmlReportRenderer::Encode(L"Template <b>") + L"</h1>"), std::wstring::npos);
    // The time frame is 172800 seconds, and 172800 / 86400 = 2.
    EXPECT_NE(text.find(CHtmlReportRenderer::Encode(L"2 days") + L"|"), std::wstring::npos) << WideToUtf8(text);
    EXPECT_NE(text.find(CHtmlReportRenderer::Encode(L" - ")), std::wstring::npos);
    EXPECT_NE(text.find(CHtmlReportRenderer::Encode(L"once")), std::wstring::npos);
    // Written out by hand, unlike the checks above that call Encode themselves, so this line pins
    // the form: a numeric reference for each character, such as &#78; for N.
    EXPECT_NE(text.find(L"<TH>&#78;&#97;&#109;&#101;</TH>\n<TH>&nbsp;</TH>\n"), std::wstring::npos);
    // Row order [1, 0]: the second row first; one reference for a character
    // beyond the 16-bit range.
    const size_t second = text.find(L"<TR>\n<TD>&#128512;</TD>\n<TD>&#50;</TD>\n</TR>\n");
    const size_t first = text.find(L"<TR>\n<TD>&#60;&#98;&#62;</TD>\n<TD>&nbsp;</TD>\n</TR>\n");
    EXPECT_NE(second, std::wstring::npos);
    EXPECT_NE(first, std::wstring::npos);
    EXPECT_LT(second, first);
    // An "@" left over would be a placeholder that nobody filled.
    EXPECT_EQ(text.find(L'@'), std::wstring::npos);
    EXPECT_EQ(text.back(), L'\n');
}

TEST_F(ReportTemplateFiles, TimeFramesShowWholeDaysOrNoLimit) {
    WriteFile(setup.root / "layout.html", "@TIMEFRAME@|@STARTTIME@|@UNTIL@|\n");
    // Days are cut, not rounded: 86399 seconds are one short of a day and show as 0. The value
    // 0xFFFFFFFF means no limit, and then the start time and the separator stay empty, which
    // leaves the three bars in a row.
    const struct {
        uint32_t timeframe;
        std::wstring expected;
    } cases[] = {{172800, CHtmlReportRenderer::Encode(L"2 days") + L"|&#"},
                 {86399, CHtmlReportRenderer::Encode(L"0 days") + L"|&#"},
                 {0xFFFFFFFF, CHtmlReportRenderer::Encode(L"no time limit") + L"|||"}};
    int32_t id = 20;
    for (const auto& c : cases) {
        // Each case gets its own template id, so its report is the first of its template and can
        // be rendered as number 0.
        ReportTemplateData record = Record(id++);
        record.Timeframe = c.timeframe;
        CReportTemplate reportTemplate(record, setup.environment);
        reportTemplate.AddReport(ReportRecord{kNow, kNow, 0}, ReportData{{L"A"}, {}});
        const std::wstring page = setup.root.wfile("page.html");
        reportTemplate.RenderReport(0, setup.root.wfile("layout.html"), {}, page);
        const std::wstring text = Utf16LEToWide(ReadFile(WideToUtf8(page)).substr(2));
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the page begins with the expected text. The start time itself is checked no further than
        // its first reference.
        EXPECT_EQ(text.rfind(c.expected, 0), 0u) << WideToUtf8(text);
    }
}

}  // namespace
