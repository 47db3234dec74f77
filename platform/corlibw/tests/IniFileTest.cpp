#include "TempDirTest.h"
#include "corlibw/CSimpleFile.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/IniFile.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using IniFileTest = KvTempDirTest;

const char* const kSample = "; written by the installer\r\n"
                            "orphan=before any section\r\n"
                            "[General]\r\n"
                            "  Log_Level = debug  \r\n"
                            "quoted=\"  padded  \"\r\n"
                            "single='x'\r\n"
                            "half=\"open\r\n"
                            "log_level=second\r\n"
                            "# not=a key\r\n"
                            "empty=\r\n"
                            "[communication]\r\n"
                            "port=7030\r\n"
                            "[general]\r\n"
                            "extra=from the repeated section\r\n"
                            "log_level=third\r\n";

}  // namespace

TEST_F(IniFileTest, ReadsWithTheProfileRules) {
    Put("a.ini", kSample);
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"general", L"log_level", L"debug"},  // names without case, blanks trimmed, first wins
        {L"GENERAL", L"LOG_LEVEL", L"debug"},
        {L"general", L"quoted", L"  padded  "},  // one pair of quotes removed
        {L"general", L"single", L"x"},
        {L"general", L"half", L"\"open"},
        {L"general", L"empty", L""},
        {L"general", L"extra", L"from the repeated section"},
        {L"Communication", L"Port", L"7030"},
        {L"general", L"# not", L"<default>"},   // comment lines hold no keys
        {L"general", L"orphan", L"<default>"},  // nor do lines before the first section
        {L"general", L"missing", L"<default>"},
        {L"nosection", L"port", L"<default>"},
    };
    const IniFile ini(Path("a.ini"));
    for (const auto& c : cases) {
        EXPECT_EQ(ini.GetString(c.section, c.key, L"<default>"), c.value) << c.section << "/" << c.key;
        EXPECT_EQ(GetPrivateProfileStringW(c.section, c.key, L"<default>", Path("a.ini")), c.value);
    }
    EXPECT_EQ(ini.GetInt(L"communication", L"port", 5), 7030);
    EXPECT_EQ(ini.GetInt(L"general", L"log_level", 5), 0);  // present, no number
    EXPECT_EQ(ini.GetInt(L"general", L"nothing", 5), 5);
    EXPECT_EQ(GetPrivateProfileIntW(L"communication", L"port", 5, Path("a.ini")), 7030);
    EXPECT_EQ(GetPrivateProfileStringW(L"general", L"x", L"dflt", Path("missing.ini")), L"dflt");

    EXPECT_EQ(ini.GetSectionNames(), (std::vector<std::wstring>{L"General", L"communication"}));
    EXPECT_EQ(ini.GetKeyNames(L"GENERAL"),
              (std::vector<std::wstring>{L"Log_Level", L"quoted", L"single", L"half", L"empty", L"extra"}));
    EXPECT_EQ(GetPrivateProfileKeyNamesW(L"communication", Path("a.ini")), (std::vector<std::wstring>{L"port"}));
    EXPECT_TRUE(GetPrivateProfileSectionNamesW(Path("missing.ini")).empty());
}

TEST_F(IniFileTest, WritesChangeOnlyTheirLines) {
    Put("a.ini", kSample);
    IniFile ini(Path("a.ini"));
    ini.WriteString(L"GENERAL", L"LOG_LEVEL", L"info");  // first occurrence, spelling kept
    ini.WriteString(L"communication", L"agentport", L"7031");
    ini.WriteString(L"new", L"k", L"v");
    ini.Save(Path("a.ini"));
    std::string want = kSample;
    want.replace(want.find("  Log_Level = debug  "), 21, "Log_Level=info");
    want.insert(want.find("port=7030\r\n") + 11, "agentport=7031\r\n");
    want += "\r\n[new]\r\nk=v\r\n";
    EXPECT_EQ(Get("a.ini"), want);

    // Writing a value it already holds leaves the bytes alone.
    IniFile again(Path("a.ini"));
    again.WriteString(L"general", L"quoted", L"  padded  ");
    EXPECT_EQ(again.GetBytes(), want);

    EXPECT_TRUE(again.DeleteKey(L"general", L"LOG_LEVEL"));  // every line of it, in both sections
    EXPECT_EQ(again.GetString(L"general", L"log_level", L"gone"), L"gone");
    EXPECT_FALSE(again.DeleteKey(L"general", L"log_level"));
    EXPECT_TRUE(again.DeleteSection(L"General"));
    EXPECT_FALSE(again.HasSection(L"general"));
    EXPECT_EQ(again.GetBytes(), "; written by the installer\r\norphan=before any section\r\n"
                                "[communication]\r\nport=7030\r\nagentport=7031\r\n[new]\r\nk=v\r\n");
}

TEST_F(IniFileTest, Utf16FileRoundTripsByteForByte) {
    const std::wstring text =
        L"[Software0]\r\nName=B\u00fcro \u20ac\r\nID=65535\r\n; Kommentar\r\n\r\n[Software1]\nName=x\n";
    const std::string bytes = "\xFF\xFE" + WideToUtf16LE(text);
    Put("Software.ini", bytes);

    IniFile ini(Path("Software.ini"));
    EXPECT_EQ(ini.GetEncoding(), TextEncoding::Utf16LE);
    EXPECT_EQ(ini.GetString(L"software0", L"name"), L"B\u00fcro \u20ac");
    ini.Save(Path("Software.ini"));
    EXPECT_EQ(Get("Software.ini"), bytes);

    ASSERT_TRUE(WritePrivateProfileStringW(L"Software1", L"ID", L"65536", Path("Software.ini")));
    const std::wstring changed =
        L"[Software0]\r\nName=B\u00fcro \u20ac\r\nID=65535\r\n; Kommentar\r\n\r\n[Software1]\nName=x\nID=65536\r\n";
    EXPECT_EQ(Get("Software.ini"), "\xFF\xFE" + WideToUtf16LE(changed));

    // A file begun as the repository does: the mark alone, then profile writes.
    {
        CSimpleFile f(Path("fresh.ini"), "wb");
        f.WriteLine(szUnicodeByteOrder);
    }
    ASSERT_TRUE(WritePrivateProfileStringW(L"Software0", L"Name", L"\u00e4", Path("fresh.ini")));
    EXPECT_EQ(Get("fresh.ini"), "\xFF\xFE" + WideToUtf16LE(L"[Software0]\nName=\u00e4\n"));
}

TEST_F(IniFileTest, Utf8FilesKeepTheirMarkAndNewFilesAreUtf8) {
    const std::string withMark = "\xEF\xBB\xBF[s]\nk=\xC3\xA4\n";
    Put("m.ini", withMark);
    IniFile ini(Path("m.ini"));
    EXPECT_EQ(ini.GetString(L"s", L"k"), L"\u00e4");
    ini.Save(Path("m.ini"));
    EXPECT_EQ(Get("m.ini"), withMark);

    ASSERT_TRUE(WritePrivateProfileStringW(L"s", L"k", L"\u00f6", Path("new.ini")));
    EXPECT_EQ(Get("new.ini"), "[s]\nk=\xC3\xB6\n");

    Put("cp.ini", "[s]\nk=caf\xE9\n");  // Windows-1252 bytes read, stored back as UTF-8
    ASSERT_TRUE(WritePrivateProfileStringW(L"s", L"j", L"1", Path("cp.ini")));
    EXPECT_EQ(Get("cp.ini"), "[s]\nk=caf\xC3\xA9\nj=1\n");
}

TEST_F(IniFileTest, ValuesReadBackExactlyAndBadNamesAreRefused) {
    const std::wstring values[] = {L" lead", L"trail ", L"\"quoted\"", L"'single'",        L"a=b=c",
                                   L"\"",    L"; semi", L"",           L"\u00e4\U0001F600"};
    IniFile ini;
    for (size_t i = 0; i < std::size(values); ++i) ini.WriteString(L"s", L"k" + std::to_wstring(i), values[i]);
    ini.Save(Path("v.ini"));
    const IniFile back(Path("v.ini"));
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(back.GetString(L"s", L"k" + std::to_wstring(i)), values[i]);

    struct Bad {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    const Bad bad[] = {
        {L"s", L"k", L"line\nbreak"}, {L"s", L"k", L"cr\r"}, {L"s", L"a=b", L"v"}, {L"s", L"", L"v"},
        {L"s", L" k", L"v"},          {L"s", L"[k", L"v"},   {L"s", L";k", L"v"},  {L"a\nb", L"k", L"v"},
        {L" s", L"k", L"v"},
    };
    Put("b.ini", "[s]\nk=old\n");
    for (const auto& b : bad) {
        IniFile f(Path("b.ini"));
        try {
            f.WriteString(b.section, b.key, b.value);
            ADD_FAILURE() << "accepted " << b.section << "/" << b.key;
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), EINVAL);
        }
        EXPECT_FALSE(WritePrivateProfileStringW(b.section, b.key, b.value, Path("b.ini")));
        EXPECT_EQ(Get("b.ini"), "[s]\nk=old\n");
    }
}

TEST_F(IniFileTest, ProfileWritesDeleteAndReportFailures) {
    const std::wstring p = Path("p.ini");
    ASSERT_TRUE(WritePrivateProfileStringW(L"a", L"x", L"1", p));
    ASSERT_TRUE(WritePrivateProfileStringW(L"a", L"y", L"2", p));
    ASSERT_TRUE(WritePrivateProfileStringW(L"b", L"z", L"3", p));
    EXPECT_EQ(Get("p.ini"), "[a]\nx=1\ny=2\n\n[b]\nz=3\n");
    ASSERT_TRUE(WritePrivateProfileStringW(L"A", L"X", nullptr, p));  // null value: key goes
    EXPECT_EQ(Get("p.ini"), "[a]\ny=2\n\n[b]\nz=3\n");
    ASSERT_TRUE(WritePrivateProfileStringW(L"a", nullptr, nullptr, p));  // null key: section goes
    EXPECT_EQ(Get("p.ini"), "[b]\nz=3\n");
    EXPECT_TRUE(WritePrivateProfileStringW(L"none", L"k", nullptr, Path("absent.ini")));
    EXPECT_FALSE(fs::exists(m_dir / "absent.ini"));
    EXPECT_FALSE(WritePrivateProfileStringW(L"a", L"k", L"v", Path("no/dir/x.ini")));
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, L"k", L"v", p));
}

TEST_F(IniFileTest, ConcurrentProfileWritersKeepEveryKey) {
    const std::wstring p = Path("c.ini");
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t, &p] {
            for (int i = 0; i < 25; ++i)
                WritePrivateProfileStringW(L"s", (L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i)).c_str(), L"v",
                                           p);
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(GetPrivateProfileKeyNamesW(L"s", p).size(), 100u);
}
