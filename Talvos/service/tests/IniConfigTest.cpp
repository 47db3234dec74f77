#include "ShellTestSupport.h"

#include "service/CIniFileConfigReader.h"
#include "service/CKvConfiguration.h"
#include "service/CKvServerConfiguration.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/IniFile.h"

#include <gtest/gtest.h>

#include <cwchar>

using namespace shelltest;

namespace {

// The text a key holds in an ini file (missing: "<none>").
std::wstring Stored(const TempDir& dir, const std::string& file, const wchar_t* section, const wchar_t* key) {
    return GetPrivateProfileStringW(section, key, L"<none>", dir.wfile(file));
}

TEST(CKvConfigurationTest, MissingFileGivesTheDefaultJobGroups) {
    TempDir dir;
    CKvConfiguration configuration(dir.wpath());
    ASSERT_TRUE(configuration.Load());
    EXPECT_FALSE(configuration.IsFileReadable());
    const struct {
        int32_t threads;
        bool dynamic;
    } expected[] = {{10, true}, {20, false}, {-1, false}, {-1, false}};
    for (int group = 0; group < CKvConfiguration::kJobGroupCount; ++group) {
        EXPECT_EQ(configuration.GetThreadCount(group), expected[group].threads) << group;
        EXPECT_EQ(configuration.GetDynamicThreadCount(group), expected[group].dynamic) << group;
    }
    EXPECT_EQ(configuration.GetUsedJobGroupCount(), 2);
    EXPECT_EQ(configuration.GetNetworkBrowseJobGroup(), 0);
    EXPECT_EQ(configuration.GetComputerInfoJobGroup(), 1);
    EXPECT_EQ(configuration.GetComputerSetupJobGroup(), 1);
    EXPECT_EQ(configuration.GetComputerConfigJobGroup(), 1);
    EXPECT_THROW(configuration.GetThreadCount(4), Exception);
}

TEST(CKvConfigurationTest, StoredValuesAndTheirForms) {
    const struct {
        const char* stored;
        bool dynamic;
    } flags[] = {{"true", true}, {"TRUE", true}, {"True", true}, {"1", false}, {"yes", false}, {"", false}};
    for (const auto& f : flags) {
        TempDir dir;
        WriteFile(dir / "KvConfig.ini", std::string("[JobGroup0]\nDynamicThreadCount=") + f.stored +
                                            "\nThreadCount=7x\n[JobGroup1]\nThreadCount=KeyInvalid\n[Jobs]\n"
                                            "ComputerInfoJob=  3 \nNetworkBrowseJob=none\n");
        CKvConfiguration configuration(dir.wpath());
        ASSERT_TRUE(configuration.Load());
        EXPECT_TRUE(configuration.IsFileReadable());
        EXPECT_EQ(configuration.GetDynamicThreadCount(0), f.dynamic) << f.stored;
        // A number reads as far as it goes; a stored "KeyInvalid" is taken as
        // missing; a text without digits reads 0.
        EXPECT_EQ(configuration.GetThreadCount(0), 7);
        EXPECT_EQ(configuration.GetThreadCount(1), 20);
        EXPECT_EQ(configuration.GetComputerInfoJobGroup(), 3);
        EXPECT_EQ(configuration.GetNetworkBrowseJobGroup(), 0);
    }
}

TEST(CKvConfigurationTest, AnUnusedGroupEndsTheGroupsInUse) {
    TempDir dir;
    WriteFile(dir / "KvConfig.ini", "[JobGroup1]\nThreadCount=-1\n[JobGroup2]\nThreadCount=5\n"
                                    "[JobGroup3]\nThreadCount=5\n");
    CKvConfiguration configuration(dir.wpath());
    ASSERT_TRUE(configuration.Load());
    EXPECT_EQ(configuration.GetUsedJobGroupCount(), 1);
    EXPECT_EQ(configuration.GetThreadCount(2), 5);
}

TEST(CKvConfigurationTest, SaveWritesEveryEntryInItsForm) {
    TempDir dir;
    CKvConfiguration configuration(dir.wfile("account"));
    fs::create_directories(dir / "account");
    configuration.SetThreadCount(1, -1);
    configuration.SetDynamicThreadCount(3, true);
    ASSERT_TRUE(configuration.Save());
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* text;
    } expected[] = {
        {L"JobGroup0", L"ThreadCount", L"10"},          {L"JobGroup0", L"DynamicThreadCount", L"True"},
        {L"JobGroup1", L"ThreadCount", L"-1"},          {L"JobGroup1", L"DynamicThreadCount", L"False"},
        {L"JobGroup3", L"DynamicThreadCount", L"True"}, {L"Jobs", L"NetworkBrowseJob", L"0"},
        {L"Jobs", L"ComputerConfigJob", L"1"},
    };
    for (const auto& e : expected) EXPECT_EQ(Stored(dir, "account/KvConfig.ini", e.section, e.key), e.text) << e.key;

    CKvConfiguration reread(dir.wfile("account"));
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.GetThreadCount(1), -1);
    EXPECT_TRUE(reread.GetDynamicThreadCount(3));
    EXPECT_EQ(reread.GetUsedJobGroupCount(), 1);
}

TEST(CKvConfigurationTest, FilesInAnotherEncodingAreReadAndKeptInTheSystemsForm) {
    TempDir dir;
    // UTF-8 with a name that needs more than one byte.
    WriteFile(dir / "KvConfig.ini", "[JobGroup0]\nThreadCount=4\n; K\xc3\xb6nig\n");
    CKvConfiguration configuration(dir.wpath());
    ASSERT_TRUE(configuration.Load());
    EXPECT_EQ(configuration.GetThreadCount(0), 4);
    EXPECT_TRUE(IsUnicodeFile(dir.wfile("KvConfig.ini")));
    ASSERT_TRUE(configuration.Save());
    EXPECT_TRUE(IsUnicodeFile(dir.wfile("KvConfig.ini")));
    CKvConfiguration reread(dir.wpath());
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.GetThreadCount(0), 4);
}

TEST(CKvServerConfigurationTest, NodeSaveIntervalAndRepositoryPlaces) {
    TempDir dir;
    CKvServerConfiguration configuration(dir.wpath());
    ASSERT_TRUE(configuration.Load());
    EXPECT_EQ(configuration.GetNodeSaveInterval(), 1800u);
    EXPECT_EQ(configuration.GetSoftwareDirectory(), dir.wfile("Software"));
    EXPECT_EQ(configuration.GetSoftwareIniName(), L"Software.ini");

    configuration.SetNodeSaveInterval(4294967295u);
    ASSERT_TRUE(configuration.Save());
    EXPECT_EQ(Stored(dir, "talvos.ini", L"Nodes", L"NodeSaveInterval"), L"4294967295");
    // Other sections of the file (the accounts) stay.
    WritePrivateProfileStringW(L"User0", L"Name", L"admin", dir.wfile("talvos.ini"));
    configuration.SetNodeSaveInterval(60);
    ASSERT_TRUE(configuration.Save());
    EXPECT_EQ(Stored(dir, "talvos.ini", L"User0", L"Name"), L"admin");
    CKvServerConfiguration reread(dir.wpath());
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.GetNodeSaveInterval(), 60u);
}

// A reader over a table of every type, for the reader's own rules.
class AllTypes : public CIniFileConfigReader {
public:
    AllTypes() {
        size_t i = 0;
        AddEntry(table, i++, L"S", L"buffer", INI_TYPE_BUFFER, buffer, L"b");
        AddEntry(table, i++, L"S", L"int", INI_TYPE_INT, &i32, L"-5");
        AddEntry(table, i++, L"S", L"string", INI_TYPE_STRING, &text, L"s");
        AddEntry(table, i++, L"S", L"double", INI_TYPE_DOUBLE, &d, L"1.5");
        AddEntry(table, i++, L"S", L"float", INI_TYPE_FLOAT, &f, L"2.25");
        AddEntry(table, i++, L"S", L"uint", INI_TYPE_UINT, &u32, L"4294967295");
        AddEntry(table, i++, L"S", L"bool", INI_TYPE_BOOL, &flag, L"TRUE");
        EndTable(table, i);
    }
    CIniFileConfigTable table;
    wchar_t buffer[260] = {};
    int32_t i32 = 0;
    std::wstring text;
    double d = 0;
    float f = 0;
    uint32_t u32 = 0;
    bool flag = false;
};

TEST(CIniFileConfigReaderTest, DefaultsAndWrittenForms) {
    TempDir dir;
    AllTypes values;
    ASSERT_TRUE(values.Read(dir.wfile("a.ini"), &values.table));
    EXPECT_STREQ(values.buffer, L"b");
    EXPECT_EQ(values.i32, -5);
    EXPECT_EQ(values.text, L"s");
    EXPECT_DOUBLE_EQ(values.d, 1.5);
    EXPECT_FLOAT_EQ(values.f, 2.25f);
    EXPECT_EQ(values.u32, 4294967295u);
    EXPECT_TRUE(values.flag);

    ASSERT_TRUE(values.Write(dir.wfile("a.ini"), &values.table));
    const struct {
        const wchar_t* key;
        const wchar_t* text;
    } written[] = {{L"buffer", L"b"},       {L"int", L"-5"},          {L"string", L"s"}, {L"double", L"1.500000"},
                   {L"float", L"2.250000"}, {L"uint", L"4294967295"}, {L"bool", L"True"}};
    for (const auto& w : written) EXPECT_EQ(Stored(dir, "a.ini", L"S", w.key), w.text) << w.key;
}

TEST(CIniFileConfigReaderTest, StoredTextsAndTheirLimits) {
    TempDir dir;
    const std::string longText(300, 'x');
    WriteFile(dir / "a.ini", "[S]\nbuffer=" + longText + "\nstring=" + longText +
                                 "\nint=abc\ndouble= -3.25e2 tail\nfloat=,5\nuint=-1\nbool=false\n");
    AllTypes values;
    ASSERT_TRUE(values.Read(dir.wfile("a.ini"), &values.table));
    EXPECT_EQ(std::wcslen(values.buffer), 259u);
    EXPECT_EQ(values.text, std::wstring(259, L'x'));
    EXPECT_EQ(values.i32, 0);
    EXPECT_DOUBLE_EQ(values.d, -325.0);
    EXPECT_FLOAT_EQ(values.f, 0.0f);
    EXPECT_EQ(values.u32, 4294967295u);
    EXPECT_FALSE(values.flag);
}

TEST(CIniFileConfigReaderTest, AMissingKeyWithoutDefaultStopsTheRead) {
    TempDir dir;
    WriteFile(dir / "a.ini", "[S]\nfirst=1\nthird=3\n");
    int32_t first = 0, second = 0, third = 0;
    CIniFileConfigTable table;
    CIniFileConfigReader::AddEntry(table, 0, L"S", L"first", INI_TYPE_INT, &first, nullptr);
    CIniFileConfigReader::AddEntry(table, 1, L"S", L"second", INI_TYPE_INT, &second, nullptr);
    CIniFileConfigReader::AddEntry(table, 2, L"S", L"third", INI_TYPE_INT, &third, nullptr);
    CIniFileConfigReader::EndTable(table, 3);
    CIniFileConfigReader reader;
    EXPECT_FALSE(reader.Read(dir.wfile("a.ini"), &table));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(third, 0);
    EXPECT_FALSE(reader.Read(dir.wfile("a.ini"), nullptr));
    EXPECT_FALSE(reader.Write(dir.wfile("a.ini"), nullptr));

    // The end entry ends the table, whatever follows it.
    CIniFileConfigReader::EndTable(table, 1);
    EXPECT_TRUE(reader.Read(dir.wfile("a.ini"), &table));
}

TEST(CIniFileConfigReaderTest, AFailedWriteStopsAtThatEntry) {
    TempDir dir;
    AllTypes values;
    // No file can be written below a file.
    WriteFile(dir / "plain", "");
    EXPECT_FALSE(values.Write(dir.wfile("plain/a.ini"), &values.table));
    // A value that no ini line can carry stops the write there.
    values.text = L"line\nbreak";
    EXPECT_FALSE(values.Write(dir.wfile("b.ini"), &values.table));
    EXPECT_EQ(Stored(dir, "b.ini", L"S", L"int"), L"0");
    EXPECT_EQ(Stored(dir, "b.ini", L"S", L"double"), L"<none>");
}

}  // namespace
