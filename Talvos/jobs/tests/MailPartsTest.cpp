// The parts of the product-status mail that need no server: the sectioned
// template file, the text table and the subject's cleaning.

#include "jobs/CProductStateEMailNotifier.h"
#include "jobs/CProductStatusMailSenderJob.h"
#include "jobs/CTableGenerator.h"
#include "scheduler/CSectionTextFile.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include "CTestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace {

std::string Utf16Le(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return bytes;
}

struct SectionCase {
    const char* name;
    std::string bytes;
    // Section -> text; nullopt: Find must say there is none.
    std::map<std::wstring, std::optional<std::wstring>> expected;
};

TEST(SectionTextFile, ReadsSectionsAsTheTemplateFormatSays) {
    const SectionCase cases[] = {
        {"FourCharactersOpenASection", "[AB]\nx\n[A]\ny\n", {{L"AB", L"x\r\n[A]\r\ny"}, {L"A", std::nullopt}}},
        {"EmptyLineGivesTwoBreaks", "[SEC]\na\n\nb\n", {{L"SEC", L"a\r\n\r\nb"}}},
        {"EmptySectionIsFound", "[EE]\n[FF]\nz", {{L"EE", L""}, {L"FF", L"z"}}},
        {"TextBeforeTheFirstSectionIsIgnored", "before\n[SEC]\nin\n", {{L"SEC", L"in"}, {L"before", std::nullopt}}},
        {"TheFirstOfTwoSectionsCounts", "[BODY]\nfirst\n[BODY]\nsecond\n", {{L"BODY", L"first"}}},
        {"TwoBodyLinesWithoutATrailingBreak", "[BODY]\r\none\r\ntwo\r\n", {{L"BODY", L"one\r\ntwo"}}},
        {"Utf16WithByteOrderMark",
         Utf16Le(L"[BODY]\r\nGr\u00fc\u00dfe\r\nline2\r\n[XY]\r\n"),
         {{L"BODY", L"Gr\u00fc\u00dfe\r\nline2"}, {L"XY", L""}}},
        {"Utf8WithAndWithoutItsMark",
         "\xEF\xBB\xBF[SEC]\nGr\xC3\xBC\xC3\x9F"
         "e\n",
         {{L"SEC", L"Gr\u00fc\u00dfe"}}},
        {"NamesAreCaseSensitive", "[Body]\nx\n", {{L"Body", L"x"}, {L"BODY", std::nullopt}}},
        {"BinaryHasNoSection",
         std::string("\x00\x01\xFF\xFE[", 5) + std::string(300, '\x07'),
         {{L"BODY", std::nullopt}}},
    };
    CTestTempDir dir;
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir / (std::string(c.name) + ".txt");
        std::ofstream(path, std::ios::binary) << c.bytes;
        CSectionTextFile file(Utf8ToWide(path.string()));
        for (const auto& [section, text] : c.expected) {
            std::wstring found = L"untouched";
            EXPECT_EQ(file.Find(section, found), text.has_value()) << WideToUtf8(section);
            EXPECT_EQ(found, text.value_or(L"untouched")) << WideToUtf8(section);
        }
    }
}

TEST(SectionTextFile, LoadEmptiesWhatAnEarlierFileGaveAndAMissingFileThrows) {
    CTestTempDir dir;
    const std::filesystem::path first = dir / "first.txt";
    std::ofstream(first) << "[OLD]\nx\n";
    CSectionTextFile file(Utf8ToWide(first.string()));
    std::wstring text;
    ASSERT_TRUE(file.Find(L"OLD", text));
    EXPECT_THROW(file.Load(Utf8ToWide((dir / "missing.txt").string())), Exception);
    EXPECT_FALSE(file.Find(L"OLD", text));
}

TEST(SectionTextFile, TheShippedTemplateHasItsThreeSections) {
    CSectionTextFile file;
    file.LoadText(Utf8ToWide(CProductStateEMailNotifier::DefaultTemplateText()));
    std::wstring text;
    for (const wchar_t* section : {L"SUBJECT_OK", L"SUBJECT_NOTOK", L"BODY"}) {
        EXPECT_TRUE(file.Find(section, text)) << WideToUtf8(section);
    }
    EXPECT_NE(text.find(L"%MODULELIST%"), std::wstring::npos);
}

TEST(TableGenerator, PadsEveryColumnToItsWidestCellPlusTwo) {
    CTableGenerator table;
    const wchar_t* titles[] = {L"Module", L"Version", L"Status", L"State"};
    for (size_t column = 0; column < 4; ++column) table.SetCell(0, column, titles[column]);
    table.SetCell(2, 0, L"Scanner");
    table.SetCell(2, 1, L"OK");
    table.SetCell(2, 2, L"running");
    table.SetCell(2, 3, L"");
    table.SetCell(3, 0, L"Guard");
    table.SetCell(3, 1, L"not OK");
    table.SetCell(3, 2, L"not running");
    table.SetCell(3, 3, L"stopped");
    std::wstring out = L"before:";
    table.Render(out);
    EXPECT_EQ(out, L"before:"
                   L"Module   Version  Status       State    \n"
                   L"\n"
                   L"Scanner  OK       running               \n"
                   L"Guard    not OK   not running  stopped  \n");
}

TEST(TableGenerator, RowsOfDifferentLengthsAndLaterChangesOfACell) {
    CTableGenerator table;
    table.SetCell(1, 2, L"c");  // rows 0 and 1 and cells 0, 1 appear empty
    table.SetCell(0, 0, L"long text");
    table.SetCell(0, 0, L"ab");  // the last text counts
    std::wstring out;
    table.Render(out);
    EXPECT_EQ(out, L"ab  \n"
                   L"      c  \n");
}

TEST(ProductStatusMail, ControlCharactersOfTheSubjectBecomeBlanks) {
    EXPECT_EQ(CProductStatusMailSenderJob::CleanSubject(L"PC\r\nBcc: x@y\t\x01\x7F\x85 end"), L"PC  Bcc: x@y     end");
    EXPECT_EQ(CProductStatusMailSenderJob::CleanSubject(L"B\u00fcro \u2028ok"), L"B\u00fcro  ok");
}

}  // namespace
