// Sorting the report list when the rows are many and the columns mixed: the
// rows move whole (texts, word, selection, check mark, focus), dates order
// by the moment across a summer-time change, and rows removed and added
// after a sort keep their cells apart.

#include "CReportCtrl.h"
#include "CScopedEnv.h"
#include "DialogTestSupport.h"
#include "SnapInUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

using SnapIn::FormatDateTime;

struct ReportCtrlSort : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        std::setlocale(LC_TIME, "C");
    }
};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST_F(ReportCtrlSort, ManyRowsMoveWholeAndEachColumnKindSortsByItsRule) {
    constexpr int kRows = 600;
    std::mt19937 random(5);
    struct Kind {
        const char* name;
        std::wstring (*make)(std::mt19937&);
    };
    const Kind kinds[] = {
        {"hex",
         [](std::mt19937& r) {
             wchar_t text[16];
             std::swprintf(text, 16, L"%X", static_cast<unsigned>(r() % 0x10000));
             return std::wstring(text);
         }},
        {"date", [](std::mt19937& r) { return FormatDateTime(1600000000 + static_cast<int64_t>(r() % 400000000)); }},
        {"decimal", [](std::mt19937& r) { return std::to_wstring(static_cast<int>(r() % 2000) - 1000) + L".5"; }},
        {"text",
         [](std::mt19937& r) {
             return std::wstring(L"n") + std::wstring(1 + r() % 4, static_cast<wchar_t>(L'a' + r() % 26));
         }},
    };
    for (const Kind& kind : kinds) {
        CReportCtrl list;
        list.SetColumnsFromSpec(L"Key;Origin;Tail");
        std::vector<std::wstring> keys;
        for (int i = 0; i < kRows; ++i) {
            keys.push_back(kind.make(random));
            list.InsertRow(i, {keys.back(), std::to_wstring(i), L"tail " + std::to_wstring(i)});
            list.SetRowData(i, static_cast<uintptr_t>(i) + 1000);
        }
        // States by origin: every 7th selected, every 5th checked, row 3 focused.
        for (int i = 0; i < kRows; i += 7) list.SetRowStates(i, RowSelected);
        for (int i = 0; i < kRows; i += 5) list.SetRowStates(i, RowChecked);
        list.SetRowStates(3, RowFocused);

        for (const bool ascending : {true, false}) {
            list.SortByColumn(0, ascending);
            for (int row = 0; row < kRows; ++row) {
                const int origin = std::stoi(list.GetCellText(row, 1));
                ASSERT_EQ(list.GetCellText(row, 0), keys[static_cast<size_t>(origin)]) << kind.name << " row " << row;
                ASSERT_EQ(list.GetCellText(row, 2), L"tail " + std::to_wstring(origin)) << kind.name;
                ASSERT_EQ(list.GetRowData(row), static_cast<uintptr_t>(origin) + 1000) << kind.name;
                const unsigned states = list.GetRowStates(row);
                EXPECT_EQ((states & RowSelected) != 0, origin % 7 == 0) << kind.name << " origin " << origin;
                EXPECT_EQ((states & RowChecked) != 0, origin % 5 == 0) << kind.name << " origin " << origin;
                EXPECT_EQ((states & RowFocused) != 0, origin == 3) << kind.name << " origin " << origin;
                if (row == 0) continue;
                const int order = CReportCtrl::CompareTexts(list.GetCellText(row - 1, 0), list.GetCellText(row, 0));
                ASSERT_TRUE(ascending ? order <= 0 : order >= 0)
                    << kind.name << ": " << Narrow(list.GetCellText(row - 1, 0)) << " before "
                    << Narrow(list.GetCellText(row, 0));
            }
        }
        EXPECT_EQ(list.CountRows(RowSelected), (kRows + 6) / 7) << kind.name;
    }
}

TEST_F(ReportCtrlSort, DatesOrderByTheMomentAcrossASummerTimeChange) {
    // The zone for this test only: the C library reads TZ again on both ends
    // (the variable goes back before the last reading).
    struct Zone {
        struct Reread {
            ~Reread() { ::tzset(); }
        } reread;
        CScopedEnv variable{"TZ", "Europe/Berlin"};
        Zone() { ::tzset(); }
    } zone;
    // Around the change of 2026-10-25 03:00 summer time to 02:00 winter
    // time, outside the hour the clock shows twice, and around the change of
    // 2026-03-29; the texts' own order differs from the moments' order.
    const std::vector<int64_t> moments = {
        1774744200,  // 2026-03-29 01:30 winter time
        1774746000,  // 2026-03-29 03:00 summer time
        1774749600,  // 2026-03-29 04:00 summer time
        1792884000,  // 2026-10-25 01:20 summer time
        1792894800,  // 2026-10-25 03:20 winter time
        1798675200,  // 2026-12-31 01:00 winter time
        1798761600,  // 2027-01-01 01:00 winter time
    };
    CReportCtrl list;
    list.SetColumnsFromSpec(L"When");
    std::vector<int64_t> shuffled = moments;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(9));
    for (size_t i = 0; i < shuffled.size(); ++i) list.InsertRow(static_cast<int>(i), {FormatDateTime(shuffled[i])});
    list.SortByColumn(0, true);
    for (size_t i = 0; i < moments.size(); ++i) {
        EXPECT_EQ(list.GetCellText(static_cast<int>(i), 0), FormatDateTime(moments[i])) << "place " << i;
        int64_t epoch = 0;
        ASSERT_TRUE(CReportCtrl::ParseDate(FormatDateTime(moments[i]), epoch));
        EXPECT_EQ(epoch, moments[i]) << "the reading as a moment stays";
    }
}

TEST_F(ReportCtrlSort, DateTextsReadAsTheCLibraryReadsThem) {
    // The C library's reading of the short date and time, counted as if on
    // universal time, is the reference for every text.
    const char* texts[] = {
        "11/14/23 22:13:20",   "1/2/03 4:5:6",       "  01/02/03   10:11:12", "01/02/0310:11:12",   "12/31/68 23:59:59",
        "01/01/69 00:00:00",   "02/31/24 00:00:00",  "06/15/26 10:11:61",     "06/15/26 10:11:62",  "13/01/20 00:00:00",
        "00/01/20 00:00:00",   "001/02/03 00:00:00", "01 /02/03 00:00:00",    "01/02/03 24:00:00",  "01/02/03 10:60:00",
        "01/02/03 10:11:12 ",  "01/02/03 10:11",     "01/02/03\t10:11:12",    "1/02/2003 10:11:12", "+1/02/03 10:11:12",
        "2023-11-14 22:13:20", "01/02/03 1:2:3x",
    };
    for (const char* text : texts) {
        std::tm fields{};
        const char* end = ::strptime(text, "%x %H:%M:%S", &fields);
        const bool expected = end && *end == '\0';
        int64_t value = 0;
        const std::wstring wide(text, text + std::strlen(text));
        ASSERT_EQ(CReportCtrl::ParseWallClock(wide, value), expected) << text;
        if (expected) {
            EXPECT_EQ(value, static_cast<int64_t>(::timegm(&fields))) << text;
        }
    }
}

TEST_F(ReportCtrlSort, RowsRemovedAndAddedAfterASortKeepTheirCellsApart) {
    CReportCtrl list;
    list.SetColumnsFromSpec(L"Name;Value");
    const wchar_t* names[] = {L"dog", L"bat", L"eel", L"ant", L"cat"};
    for (int i = 0; i < 5; ++i) {
        list.InsertRow(i, {names[i], std::to_wstring(i)});
        list.SetRowData(i, static_cast<uintptr_t>(i) + 1);
    }
    list.SortByColumn(0, true);      // ant bat cat dog eel
    ASSERT_TRUE(list.DeleteRow(1));  // bat
    ASSERT_TRUE(list.DeleteRow(2));  // dog
    EXPECT_EQ(list.InsertRow(0, {L"fox", L"new"}), 0);
    EXPECT_EQ(list.GetRowData(0), 0u) << "a new row's word is 0, not that of a removed row";
    EXPECT_EQ(list.InsertRow(9, {L"bee"}), 4);
    EXPECT_EQ(list.InsertReportColumn(1, L"Extra"), 1);

    struct Expected {
        const wchar_t* name;
        const wchar_t* value;
        uintptr_t word;
    };
    const Expected before[] = {
        {L"fox", L"new", 0}, {L"ant", L"3", 4}, {L"cat", L"4", 5}, {L"eel", L"2", 3}, {L"bee", L"", 0}};
    ASSERT_EQ(list.GetRowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(list.GetCellText(row, 0), before[row].name) << row;
        EXPECT_EQ(list.GetCellText(row, 1), L"") << "the new column starts empty, row " << row;
        EXPECT_EQ(list.GetCellText(row, 2), before[row].value) << row;
        EXPECT_EQ(list.GetRowData(row), before[row].word) << row;
    }
    list.SortByColumn(0, false);
    const std::vector<std::wstring> descending = {L"fox", L"eel", L"cat", L"bee", L"ant"};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(list.GetCellText(row, 0), descending[static_cast<size_t>(row)]);
    EXPECT_EQ(list.GetCellText(3, 2), L"");
    EXPECT_EQ(list.GetRowData(1), 3u);
    EXPECT_EQ(list.item(7, 0), nullptr);
    EXPECT_EQ(list.horizontalHeaderItem(3), nullptr);
}

}  // namespace
