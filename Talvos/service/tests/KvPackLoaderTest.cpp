#include "KvArchiveWriter.h"
#include "ShellTestSupport.h"

#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "KvPackClient/CKvPackArchive.h"
#include "service/KvPackLibrary.h"

#include "corlibw/Exception.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace shelltest;

namespace {

const fs::path kLibrary = KV_KVPACK_LIBRARY;
const fs::path kStandIns = KV_KVPACK_STANDINS;

// A zip archive with the given entries (name -> content).
void WriteZip(const fs::path& path, const std::map<std::string, std::string>& entries) {
    kvtest::WriteArchive(path, kvtest::ArchiveEntries(entries.begin(), entries.end()));
}

class KvPackLoader : public ::testing::Test {
protected:
    void SetUp() override { UnloadKvPackLibrary(); }
    void TearDown() override { UnloadKvPackLibrary(); }
    static std::wstring InLibraryDirectory(const std::string& name) {
        return Utf8ToWide((kLibrary.parent_path() / name).string());
    }
    TempDir m_dir;
};

TEST_F(KvPackLoader, BothNamesOfTheLibraryMeanOneFile) {
    const struct {
        const wchar_t* given;
        const wchar_t* mapped;
    } cases[] = {
        {L"/opt/dxr/KvPack.dll", L"/opt/dxr/libKvPack.so"},
        {L"/opt/dxr/kvpack.dll", L"/opt/dxr/libKvPack.so"},
        {L"/opt/dxr/KVPACK.DLL", L"/opt/dxr/libKvPack.so"},
        {L"C:\\dxr\\KvPack.dll", L"C:\\dxr\\libKvPack.so"},
        {L"KvPack.dll", L"libKvPack.so"},
        {L"/opt/dxr/libkvpack.so", L"/opt/dxr/libKvPack.so"},
        {L"/opt/dxr/Other.dll", L"/opt/dxr/libOther.so"},
    };
    for (const auto& c : cases) EXPECT_EQ(MapKvPackLibraryPath(c.given), c.mapped) << c.given;

    for (const char* name : {"KvPack.dll", "kvpack.dll"}) {
        ASSERT_TRUE(LoadKvPackLibrary(InLibraryDirectory(name))) << name;
        EXPECT_TRUE(IsKvPackLibraryLoaded());
        EXPECT_NE(GetKvPackEntryPoints().ArchiveGetVersionInfo, nullptr);
        UnloadKvPackLibrary();
        EXPECT_FALSE(IsKvPackLibraryLoaded());
        EXPECT_EQ(GetKvPackEntryPoints().KvPackInit, nullptr);
    }
}

TEST_F(KvPackLoader, ALibraryLackingAnyEntryPointIsRefused) {
    const char* const entryPoints[] = {
        "KvPackInit",
        "KvPackUninit",
        "ArchiveOpenW",
        "ArchiveCloseW",
        "ArchiveFindFirst",
        "ArchiveFindNext",
        "ArchiveExtractFileW",
        // The four that the server never calls count as much as the others.
        "ArchiveGetSize",
        "ArchiveGetExpSize",
        "ArchiveGetFileCount",
        "ArchiveGetVersionInfo",
        "ArchiveGetErrorMessageW",
    };
    for (const char* entry : entryPoints) {
        const fs::path standIn = kStandIns / ("libKvPackLacking_" + std::string(entry) + ".so");
        ASSERT_TRUE(fs::exists(standIn)) << standIn;
        EXPECT_FALSE(LoadKvPackLibrary(Utf8ToWide(standIn.string()))) << entry;
        EXPECT_FALSE(IsKvPackLibraryLoaded()) << entry;
        EXPECT_EQ(GetKvPackEntryPoints().KvPackInit, nullptr) << entry;
        EXPECT_EQ(GetKvPackEntryPoints().ArchiveGetErrorMessageW, nullptr) << entry;
    }
    EXPECT_FALSE(LoadKvPackLibrary(m_dir.wfile("KvPack.dll")));
    // A refused library leaves the way open for the right one.
    EXPECT_TRUE(LoadKvPackLibrary(Utf8ToWide(kLibrary.string())));
}

TEST_F(KvPackLoader, TheFirstLoadWins) {
    ASSERT_TRUE(LoadKvPackLibrary(Utf8ToWide(kLibrary.string())));
    const auto init = GetKvPackEntryPoints().KvPackInit;
    // Loaded already: true at once, whatever the path.
    EXPECT_TRUE(LoadKvPackLibrary(m_dir.wfile("nothing.dll")));
    EXPECT_EQ(GetKvPackEntryPoints().KvPackInit, init);
}

TEST_F(KvPackLoader, AMissingLibraryIsReportedWithMessage1013) {
    CKvLocalizer table;
    table.AddMessage(1013, L"The library %1 could not be loaded.");
    CKvLocalizer* const before = GetExceptionLocalizer();
    SetExceptionLocalizer(&table);
    const std::wstring path = m_dir.wfile("KvPack.dll");
    try {
        LoadKvPackLibraryOrThrow(path);
        ADD_FAILURE() << "no exception";
    } catch (const CKvLocalizedException& e) {
        EXPECT_NE(e.text().find(L";[1013]"), std::wstring::npos) << e.text();
        EXPECT_NE(e.text().find(path), std::wstring::npos) << e.text();
        EXPECT_EQ(e.code(), -1);
    }
    SetExceptionLocalizer(before);
}

TEST_F(KvPackLoader, ArchivesAreWalkedAndExtracted) {
    ASSERT_TRUE(LoadKvPackLibrary(InLibraryDirectory("KvPack.dll")));
    const fs::path zip = m_dir / "package.pkg";
    WriteZip(zip, {{"setup/readme.txt", "read me"}, {"gui.so", "plug-in bytes"}});

    CKvPackArchive archive(Utf8ToWide(zip.string()));
    std::vector<std::string> names;
    for (const KvPackEntry* e = archive.FindFirst(); e; e = archive.FindNext()) names.push_back(e->szFileName);
    EXPECT_EQ(names, (std::vector<std::string>{"gui.so", "setup/readme.txt"}));
    EXPECT_EQ(archive.FindNext(), nullptr);

    const KvPackEntry* readme = archive.FindFirst();
    while (readme && std::string(readme->szFileName) != "setup/readme.txt") readme = archive.FindNext();
    ASSERT_NE(readme, nullptr);
    fs::create_directories(m_dir / "out");
    EXPECT_EQ(archive.ExtractFile(readme, m_dir.wfile("out"), L"readme.txt"), 0);
    EXPECT_EQ(ReadFile(m_dir / "out/readme.txt"), "read me");

    // A target outside the destination is the library's error.
    try {
        archive.ExtractFile(readme, m_dir.wfile("out"), L"../escaped.txt");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), -1);
        EXPECT_FALSE(e.text().empty());
    }
    EXPECT_FALSE(fs::exists(m_dir / "escaped.txt"));
    archive.Close();
    archive.Close();
    EXPECT_EQ(archive.FindFirst(), nullptr);
}

TEST_F(KvPackLoader, EmptyAndUnreadableArchives) {
    ASSERT_TRUE(LoadKvPackLibrary(InLibraryDirectory("kvpack.dll")));
    const fs::path empty = m_dir / "empty.zip";
    WriteZip(empty, {});
    {
        CKvPackArchive archive(Utf8ToWide(empty.string()));
        EXPECT_EQ(archive.FindFirst(), nullptr);
    }
    for (const char* name : {"missing.zip", "garbage.zip"}) {
        if (std::string(name) == "garbage.zip") WriteFile(m_dir / name, "this is no archive");
        try {
            CKvPackArchive archive(m_dir.wfile(name));
            ADD_FAILURE() << name << " opened";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), -1) << name;
            EXPECT_FALSE(e.text().empty()) << name;
        }
    }
}

TEST_F(KvPackLoader, NoArchiveWithoutTheLibrary) { EXPECT_THROW(CKvPackArchive(m_dir.wfile("any.zip")), Exception); }

}  // namespace
