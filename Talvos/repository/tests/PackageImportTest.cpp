#include "RepositoryTestSupport.h"

#include "corlibw/FileUtils.h"
#include "corlibw/ModuleInfo.h"
#include "service/Md5Digest.h"
#include "service/KvPackLibrary.h"

using namespace repotest;

namespace {

// The files a descriptor of Descriptor() names.
Entries ScannerFiles(const std::string& descriptor = Descriptor()) {
    return {{"scanner.pkg", descriptor}, {"scanplug.so", "agent plug-in"}, {"template.xml", "<template/>"}};
}

// An archive nested `levels` times around the entries.
std::string Nested(const TempDir& dir, const Entries& entries, int levels) {
    std::string bytes = ArchiveBytes(dir.path() / "n.zip", entries);
    for (int i = 1; i < levels; ++i)
        bytes = ArchiveBytes(dir.path() / "n.zip", {{"level" + std::to_string(i) + ".zip", bytes}});
    return bytes;
}

std::wstring FixturePathIn(const fs::path& folder) { return Utf8ToWide((folder / "libScanGui.so").string()); }

std::string ServerVersion() {
    ModuleInfo info;
    GetModuleInfo(GetProgramFilePath(), info);
    return WideToUtf8(info.version);
}

}  // namespace

class PackageImport : public RepositoryTest {};

TEST_F(PackageImport, AGoodImportFillsThePackageFolder) {
    Entries files = ScannerFiles(Descriptor("ICON=scanner.ico\nREPORTING=scanplug.so\n"));
    files.push_back({"scanner.ico", "icon"});
    files.push_back({"readme.txt", "not named"});
    const CSoftwarePackageInfo entry = Import(files, "upload-name.zip");
    EXPECT_EQ(entry.GetId(), 1201u);
    EXPECT_EQ(entry.GetName(), L"Scanner");
    EXPECT_EQ(entry.GetInstaller(), L"scanner.zip");
    // REPORTING equal to PLUGIN: extracted once, named by both fields.
    EXPECT_EQ(entry.GetReportLib(), L"scanplug.so");
    EXPECT_EQ(entry.GetFiles(), (std::list<std::wstring>{L"scanner.zip", L"template.xml", L"scanplug.so",
                                                         L"scanplug.so", L"scanner.ico"}));
    const fs::path folder = Software() / "1201";
    for (const char* name : {"scanner.zip", "template.xml", "scanplug.so", "scanner.ico"})
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
    EXPECT_FALSE(fs::exists(folder / "readme.txt"));
    EXPECT_TRUE(UploadFolderEmpty());
    EXPECT_NE(ReadFile(Index()).find(WideToUtf16LE(L"Name=Scanner")), std::string::npos);
    EXPECT_TRUE(m_repository->IsOsSupported(1201, 0x80000001));
    EXPECT_FALSE(m_repository->IsOsSupported(1201, 0x03060100));
}

TEST_F(PackageImport, ArchiveShapes) {
    const struct {
        const char* what;
        Entries entries;
        const char* packageName;
        const char* expectFile;  // in the package folder
    } cases[] = {
        {"descriptor in a nested zip",
         {{"scanplug.so", "p"},
          {"template.xml", "t"},
          {"bundle.zip", ArchiveBytes(m_dir.path() / "b.zip", {{"scanner.pkg", Descriptor()}})}},
         "p.zip",
         "template.xml"},
        {"files in a nested zip",
         {{"scanner.pkg", Descriptor()},
          {"payload.zip", ArchiveBytes(m_dir.path() / "b.zip", {{"scanplug.so", "p"}, {"template.xml", "t"}})}},
         "p.zip",
         "scanplug.so"},
        {"tar.gz", ScannerFiles(), "p.tar.gz", "scanplug.so"},
        {"other case in the archive",
         {{"scanner.pkg", Descriptor()}, {"ScanPlug.SO", "p"}, {"Template.XML", "t"}},
         "p.zip",
         "template.xml"},
        {"UTF-16 descriptor",
         {{"scanner.pkg", "\xFF\xFE" + WideToUtf16LE(Utf8ToWide(Descriptor()))},
          {"scanplug.so", "p"},
          {"template.xml", "t"}},
         "p.zip",
         "template.xml"},
    };
    for (const auto& c : cases) {
        const CSoftwarePackageInfo entry = Import(c.entries, c.packageName);
        EXPECT_EQ(entry.GetName(), L"Scanner") << c.what;
        EXPECT_TRUE(fs::is_regular_file(Software() / "1201" / c.expectFile)) << c.what;
        EXPECT_TRUE(fs::is_regular_file(Software() / "1201" / "scanner.zip")) << c.what;
        EXPECT_TRUE(UploadFolderEmpty()) << c.what;
        ASSERT_TRUE(m_repository->RemoveSoftware(1201));
    }
}

TEST_F(PackageImport, RefusedPackagesLeaveNothingBehind) {
    // A package that is present already, for the duplicate checks.
    Import(ScannerFiles(Descriptor(std::string(), 500, "AGENT")), "present.zip");
    const std::string version = ServerVersion();
    const std::string next = version.substr(0, version.rfind('.') + 1) +
                             std::to_string(std::stoul(version.substr(version.rfind('.') + 1)) + 1);
    const struct {
        const char* what;
        Entries entries;
        long failure;
    } cases[] = {
        {"no descriptor", {{"scanplug.so", "p"}, {"template.xml", "t"}}, 7112},
        {"incomplete descriptor", ScannerFiles("ID=1201\nNAME=Scanner\nPLUGIN=scanplug.so\n"), 7112},
        {"ID 12a", ScannerFiles("ID=12a\nNAME=S\nPLUGIN=scanplug.so\nARCHIVE=a.zip\nTEMPLATE=template.xml\n"), 7112},
        {"ID -1", ScannerFiles("ID=-1\nNAME=S\nPLUGIN=scanplug.so\nARCHIVE=a.zip\nTEMPLATE=template.xml\n"), 7112},
        {"ID +5", ScannerFiles("ID=+5\nNAME=S\nPLUGIN=scanplug.so\nARCHIVE=a.zip\nTEMPLATE=template.xml\n"), 7112},
        {"a line NAME=", ScannerFiles(Descriptor("NAME=\n")), 7112},
        {"a line COLOR", ScannerFiles(Descriptor("COLOR\n")), 7112},
        {"template missing", {{"scanner.pkg", Descriptor()}, {"scanplug.so", "p"}}, 7112},
        {"no template, GUI plug-in equal to PLUGIN",
         ScannerFiles("ID=1201\nNAME=S\nPLUGIN=scanplug.so\nARCHIVE=a.zip\nGUIPLUGIN=scanplug.so\n"), 7112},
        {"another vendor", ScannerFiles(Descriptor("VENDOR=Other\n")), 7287},
        {"newer server needed", ScannerFiles(Descriptor("VEKMINVERSION=" + next + "\n")), 7697},
        {"unknown OS", ScannerFiles(Descriptor("OS=WIN7,WIN99\n")), 7329},
        {"name in use", ScannerFiles(Descriptor(std::string(), 1201, "agent")), 13},
        {"id in use", ScannerFiles(Descriptor(std::string(), 500, "Other")), 14},
        {"ARCHIVE with a folder", ScannerFiles(Descriptor("ARCHIVE=../../outside.zip\n")), 7112},
        {"ICON with a folder", ScannerFiles(Descriptor("ICON=/etc/passwd\n")), 7112},
        {"name Default", ScannerFiles(Descriptor(std::string(), 1201, "Default")), 7112},
        {"entry climbing out", {{"scanner.pkg", Descriptor()}, {"../scanplug.so", "p"}, {"template.xml", "t"}}, 7112},
        {"nested nine deep", {{"deep.zip", Nested(m_dir, ScannerFiles(), 9)}}, 7112},
        {"an archive holding itself under its own name",
         {{"same.zip", ArchiveBytes(m_dir.path() / "s.zip", {{"same.zip", "first"}, {"other.txt", "x"}})},
          {"same.zip", "second"}},
         7112},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImportFailure(c.entries), c.failure) << c.what;
        EXPECT_TRUE(UploadFolderEmpty()) << c.what;
        EXPECT_EQ(m_repository->GetAllSoftwareRecords().size(), 1u) << c.what;
        EXPECT_FALSE(fs::exists(Software() / "1201")) << c.what;
    }
    // The checks that pass.
    for (const std::string& lines : {std::string("VENDOR=KESTOVA\n"), "VEKMINVERSION=" + version + "\n"}) {
        Import(ScannerFiles(Descriptor(lines)));
        ASSERT_TRUE(m_repository->RemoveSoftware(1201)) << lines;
    }
    Import({{"deep.zip", Nested(m_dir, ScannerFiles(), 8)}});
}

TEST_F(PackageImport, ExtractionStopsAtTheLimit) {
    m_repository->SetExtractionLimit(64 * 1024);
    Entries files = ScannerFiles();
    files[1].second = std::string(100 * 1024, 'x');
    EXPECT_EQ(ImportFailure(files), 7112);
    EXPECT_TRUE(UploadFolderEmpty());
    EXPECT_TRUE(m_repository->GetAllSoftwareRecords().empty());
}

// The setting's text: whole MiB from 1 to 1 TiB; the default for anything
// else, so that a typo cannot lift the limit or stop every import.
TEST(ExtractionLimitSetting, TextsAndTheirLimits) {
    constexpr uint64_t kDefault = CSoftwareRepository::kDefaultExtractionLimit;
    EXPECT_EQ(kDefault, uint64_t(2) << 30);
    const struct {
        const wchar_t* text;
        uint64_t bytes;
    } cases[] = {
        {L"", kDefault},
        {L"1", 1u << 20},
        {L" 512 ", uint64_t(512) << 20},
        {L"1048576", uint64_t(1) << 40},
        {L"1048577", kDefault},
        {L"0", kDefault},
        {L"-5", kDefault},
        {L"12x", kDefault},
        {L"99999999999999999999", kDefault},
        {L"1.5", kDefault},
        {L"0x10", kDefault},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSoftwareRepository::ExtractionLimitFromSetting(c.text), c.bytes) << WideToUtf8(c.text);
}

// A file that cannot be moved into the package folder (a folder of its name
// is in the way) fails the import with 7115 and undoes it: no entry, no
// folder, nothing left in the upload folder, the index without it.
TEST_F(PackageImport, AFailedMoveIntoThePackageFolderUndoesTheImport) {
    fs::create_directories(Software() / "1201" / "template.xml" / "in the way");
    EXPECT_EQ(ImportFailure(ScannerFiles()), 7115);
    EXPECT_FALSE(m_repository->HasSoftware(1201));
    EXPECT_FALSE(fs::exists(Software() / "1201"));
    EXPECT_TRUE(UploadFolderEmpty());
    if (fs::exists(Index())) {
        EXPECT_EQ(ReadFile(Index()).find(WideToUtf16LE(L"Name=Scanner")), std::string::npos);
    }
    // The same package imports once nothing is in the way.
    EXPECT_EQ(Import(ScannerFiles()).GetId(), 1201u);
}

TEST_F(PackageImport, AMissingArchiveLibraryIs1013) {
    m_repository->SetKvPackLibraryPath(Utf8ToWide((m_dir.path() / "KvPack.dll").string()));
    UnloadKvPackLibrary();
    EXPECT_EQ(ImportFailure(ScannerFiles()), 1013);
    EXPECT_TRUE(UploadFolderEmpty());
}

TEST_F(PackageImport, AnUpdateTakesTheNewFilesOfTheSamePackage) {
    Import(ScannerFiles());
    const fs::path folder = Software() / "1201";
    const fs::path temp = m_dir.path() / "temp";
    fs::create_directories(temp);

    // Another ARCHIVE: refused, the stored installer stays where it was.
    WriteArchive(folder / "scanner.zip", ScannerFiles(Descriptor("ARCHIVE=renamed.zip\n")));
    try {
        m_repository->UpdateSoftwarePackage(1201, Utf8ToWide(temp.string()));
        ADD_FAILURE() << "another ARCHIVE was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(MessageIdOf(e), 1014);
    }
    EXPECT_TRUE(fs::is_regular_file(folder / "scanner.zip"));
    EXPECT_EQ(m_repository->GetSoftware(1201).GetInstaller(), L"scanner.zip");

    // The same package, new version and template.
    Entries files = ScannerFiles(Descriptor("VERSION=2.2\n"));
    files[2].second = "<template version=\"2\"/>";
    WriteArchive(folder / "scanner.zip", files);
    ASSERT_TRUE(m_repository->UpdateSoftwarePackage(1201, Utf8ToWide(temp.string())));
    EXPECT_EQ(m_repository->GetSoftware(1201).GetVersion(), L"2.2");
    EXPECT_EQ(ReadFile(folder / "template.xml"), "<template version=\"2\"/>");
    EXPECT_TRUE(fs::is_regular_file(folder / "scanner.zip"));

    // A batch hands each failure on and goes on.
    std::vector<std::wstring> notes;
    m_repository->SetUpdateNotificationSink([&](const std::wstring& text) { notes.push_back(text); });
    EXPECT_TRUE(m_repository->UpdateSoftwarePackages({77, 1201}, Utf8ToWide(temp.string())));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(L"77"), std::wstring::npos);
}

namespace {

Entries GuiPackage(const std::string& pluginBytes, const std::string& archive = "scanner.zip") {
    return {{"scanner.pkg",
             "ID=1201\nNAME=Scanner\nPLUGIN=scanplug.so\nARCHIVE=" + archive + "\nGUIPLUGIN=libScanGui.so\nOS=ALL\n"},
            {"scanplug.so", "agent plug-in"},
            {"libScanGui.so", pluginBytes}};
}

}  // namespace

TEST_F(PackageImport, AGuiPluginIsLoadedAndSurvivesARestart) {
    const CSoftwarePackageInfo entry = Import(GuiPackage(GuiFixtureBytes("complete")));
    ASSERT_TRUE(m_repository->HasGuiPlugin(1201));
    EXPECT_EQ(entry.GetFiles().back(), L"GuiPluginDepends.zip");
    EXPECT_TRUE(fs::is_regular_file(Software() / "1201" / "GuiPluginDepends.zip"));
    std::wstring path;
    EXPECT_TRUE(m_repository->CheckSoftwareFile(1201, 0, GetFileMd5Hex(FixturePathIn(Software() / "1201")), path));
    CPluginConfigData defaults;
    EXPECT_TRUE(m_repository->GetConfigDefaults(1201, defaults));

    Reopen();
    ASSERT_TRUE(m_repository->LoadIni());
    EXPECT_TRUE(m_repository->HasGuiPlugin(1201));
    EXPECT_EQ(m_repository->GetSoftware(1201).GetFiles().back(), L"GuiPluginDepends.zip");

    // A plug-in file that no longer passes its check keeps the entry (and the
    // index), without plug-in, and the entries after it are read.
    CSoftwarePackageInfo later;
    later.SetName(L"Files after the plug-in");
    later.SetWithInstaller(false);
    uint32_t laterId = 0;
    ASSERT_TRUE(m_repository->AddSoftware(later, laterId));
    ASSERT_GT(laterId, 1201u);
    std::string bytes = ReadFile(Software() / "1201" / "libScanGui.so");
    bytes[bytes.size() / 3] ^= 1;
    // A new file (a loaded library is never written in place).
    WriteFile(Software() / "1201" / "altered", bytes);
    fs::rename(Software() / "1201" / "altered", Software() / "1201" / "libScanGui.so");
    Reopen();
    ASSERT_TRUE(m_repository->LoadIni());
    EXPECT_TRUE(m_repository->HasSoftware(1201));
    EXPECT_FALSE(m_repository->HasGuiPlugin(1201));
    EXPECT_TRUE(m_repository->HasSoftware(laterId));
    EXPECT_TRUE(m_repository->SaveIni());
    EXPECT_NE(ReadFile(Index()).find(WideToUtf16LE(L"Name=Files after the plug-in")), std::string::npos);
}

TEST_F(PackageImport, RefusedGuiPluginsUndoTheImport) {
    std::string altered = GuiFixtureBytes("complete");
    altered[altered.size() / 2] ^= 0x10;
    const struct {
        const char* what;
        Entries entries;
        long failure;
    } cases[] = {
        {"altered plug-in", GuiPackage(altered), 7467},
        {"pairing violation", GuiPackage(GuiFixtureBytes("setuponly")), 7465},
        {"dependency archive promised, not written", GuiPackage(GuiFixtureBytes("complete"), "nodepends.zip"), 7115},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImportFailure(c.entries), c.failure) << c.what;
        EXPECT_FALSE(m_repository->HasSoftware(1201)) << c.what;
        EXPECT_FALSE(m_repository->HasGuiPlugin(1201)) << c.what;
        EXPECT_FALSE(fs::exists(Software() / "1201")) << c.what;
        EXPECT_TRUE(UploadFolderEmpty()) << c.what;
    }
}

TEST_F(PackageImport, AnUpdateReloadsAnUnchangedGuiPluginFromTheNewFile) {
    Import(GuiPackage(GuiFixtureBytes("complete")));
    const std::string newPlugin = GuiFixtureBytes("nomodify");
    WriteArchive(Software() / "1201" / "scanner.zip", GuiPackage(newPlugin));
    const fs::path temp = m_dir.path() / "temp";
    fs::create_directories(temp);
    ASSERT_TRUE(m_repository->UpdateSoftwarePackage(1201, Utf8ToWide(temp.string())));
    EXPECT_EQ(ReadFile(Software() / "1201" / "libScanGui.so"), newPlugin);
    EXPECT_EQ(m_repository->GetGuiPluginDigest(1201), GetFileMd5Hex(FixturePathIn(Software() / "1201")));
    CPluginConfigData defaults;
    EXPECT_TRUE(m_repository->GetConfigDefaults(1201, defaults));
}
