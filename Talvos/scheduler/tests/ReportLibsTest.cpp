// The loader of reporting libraries over fixture libraries of the test tree
// and the real libReporting.so: versions, exports, signatures, registration,
// re-opening and the listing of report kinds.

#include "ReportTestSupport.h"

#include "scheduler/CReportLibs.h"
#include "service/CKvLocalizedException.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace reporttest;

std::wstring W(const std::string& path) { return Utf8ToWide(path); }
const std::string kOwnLibrary = std::string(KV_BUILD_BIN) + "/libReporting.so";

class ReportLibs : public ::testing::Test {
protected:
    void SetUp() override { nodetest::UseServerMessages(); }

    // The message of the exception a load throws; 0 when it loads.
    static long LoadMessage(CReportLibs& libraries, uint32_t id, const std::string& path) {
        // A CKvLocalizedException becomes its message number. An exception of another type leaves
        // this helper and fails the test.
        try {
            libraries.LoadLibrary(id, W(path));
            return 0;
        } catch (const CKvLocalizedException& e) {
            return MessageIdOf(e);
        }
    }
    nodetest::TempDir dir;
};

TEST_F(ReportLibs, WrongLibrariesAreRefusedAndNotRegistered) {
    const struct {
        const char* fixture;
        // Some numbers are shared: 7211 is expected for v2099 and noexchange, 7212 for v2101 and
        // false. The trace in the loop tells which fixture failed.
        long message;
    } cases[] = {{"v2099", 7211}, {"v2101", 7212}, {"false", 7212}, {"noexchange", 7211}, {"nogetreport", 7210}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // A fresh loader for each case keeps id 10 free. An entry left by an earlier case would
        // give 7208 instead of the number expected here.
        CReportLibs libraries;
        EXPECT_EQ(LoadMessage(libraries, 10, FixturePath(c.fixture)), c.message);
        EXPECT_FALSE(libraries.HasLibrary(10));
    }
}

TEST_F(ReportLibs, OnlySignedFilesByAbsolutePathsAreOpened) {
    const fs::path unsignedCopy = dir / "libunsigned.so";
    const fs::path altered = dir / "libaltered.so";
    fs::copy_file(kOwnLibrary, altered);
    {
        std::fstream file(altered, std::ios::in | std::ios::out | std::ios::binary);
        // Opening with in and out keeps the existing content, so one byte at offset 4000 is
        // replaced and the length stays the same.
        file.seekp(4000);
        file.put('\x5a');
    }
    // A signed file without its signature block: cut where the block begins.
    const std::string bytes = ReadFile(kOwnLibrary);
    // The last occurrence counts, so the same text earlier in the library does not move the cut.
    const size_t block = bytes.rfind("-ORLANI-SIG-BEG-");
    // Without the check, a missing marker would make substr(0, npos) write the whole library.
    // Plain text is written instead, which must be refused too.
    WriteFile(unsignedCopy, block == std::string::npos ? std::string("not a library") : bytes.substr(0, block));
    for (const std::string& path : {unsignedCopy.string(), altered.string(), std::string("libReporting.so")}) {
        SCOPED_TRACE(path);
        CReportLibs libraries;
        EXPECT_FALSE(libraries.TryLoadLibrary(3, W(path)));
        EXPECT_FALSE(libraries.HasLibrary(3));
    }
    CReportLibs libraries;
    // The counterpart to the refusals: the same library under the same id loads once it is intact
    // and named by its full path.
    EXPECT_TRUE(libraries.TryLoadLibrary(3, W(kOwnLibrary)));
}

TEST_F(ReportLibs, ASecondLibraryForAnIdIsRefusedAndTheFirstStays) {
    CReportLibs libraries;
    libraries.LoadLibrary(3, W(kOwnLibrary));
    EXPECT_EQ(LoadMessage(libraries, 3, FixturePath("offer1000")), 7208);
    // Held over both GetLibrary calls, so that the entry cannot be exchanged between them by a
    // thread that takes the same lock.
    std::lock_guard<std::recursive_mutex> lock(libraries.Lock());
    EXPECT_EQ(libraries.GetLibrary(3).Path(), W(kOwnLibrary));
    EXPECT_TRUE(libraries.GetLibrary(3).GetReport());
}

TEST_F(ReportLibs, ReloadLoadsAnUnknownIdAndAFailedReopenLeavesNoEntry) {
    CReportLibs libraries;
    std::lock_guard<std::recursive_mutex> lock(libraries.Lock());
    EXPECT_TRUE(libraries.ReloadLibrary(12, W(FixturePath("offer1000"))));
    EXPECT_TRUE(libraries.HasLibrary(12));

    // The registered file is replaced by one of a wrong version while
    // released: the re-open fails with that fault and the entry is gone.
    const fs::path replaced = dir / "libreplaced.so";
    fs::copy_file(FixturePath("offer1000"), replaced);
    libraries.LoadLibrary(13, W(replaced.string()));
    // A release keeps the entry but drops the loaded code, which shows as a null GetReport. An
    // unload removes the entry itself.
    EXPECT_TRUE(libraries.ReleaseLibrary(13));
    EXPECT_EQ(libraries.GetLibrary(13).GetReport(), nullptr);
    // Overwritten after the release, because writing into a shared object that is still mapped can
    // crash the process.
    fs::copy_file(FixturePath("v2101"), replaced, fs::copy_options::overwrite_existing);
    try {
        // The path given here is that of a loadable fixture, yet 7212 is expected: for a
        // registered id the registered path is opened again and the argument is not used.
        libraries.ReloadLibrary(13, W(FixturePath("offer1000")));
        ADD_FAILURE() << "no exception";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(MessageIdOf(e), 7212);
    }
    EXPECT_FALSE(libraries.HasLibrary(13));
    try {
        libraries.UnloadLibrary(13);
        ADD_FAILURE() << "no exception";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(MessageIdOf(e), 7209);
    }
}

TEST_F(ReportLibs, TheUniqueListingKeepsTheLowerSoftwareIdsKind) {
    CReportLibs libraries;
    libraries.LoadLibrary(3, W(kOwnLibrary));
    libraries.LoadLibrary(20, W(FixturePath("offer1000")));
    // A released library offers nothing and is not called.
    libraries.LoadLibrary(21, W(FixturePath("throwing")));
    libraries.ReleaseLibrary(21);
    auto count = [](const std::vector<ServerReportInfo>& infos, uint32_t id) {
        return std::count_if(infos.begin(), infos.end(), [&](const ServerReportInfo& i) { return i.InfoID == id; });
    };
    std::vector<ServerReportInfo> unique;
    // Id 99 has no library and must be passed over without an exception.
    libraries.CollectReportInfos({3, 20, 21, 99}, CReportLibs::kAnySoftware, unique, true);
    EXPECT_EQ(count(unique, 1000), 1);
    EXPECT_EQ(unique.front().SoftwarePackageID, 3u);
    EXPECT_EQ(unique.front().InfoName, L"Verwaltete Computer");
    EXPECT_EQ(unique.size(), 12u);
    std::vector<ServerReportInfo> all;
    libraries.CollectReportInfos({3, 20}, CReportLibs::kAnySoftware, all, false);
    // Libraries 3 and 20 both offer kind 1000, so it appears twice here and once in the unique
    // listing.
    EXPECT_EQ(count(all, 1000), 2);
    std::vector<ServerReportInfo> one;
    // The software id 20 as filter leaves the two kinds of that library, although both ids are
    // asked for.
    libraries.CollectReportInfos({3, 20}, 20, one, false);
    EXPECT_EQ(one.size(), 2u);
}

}  // namespace
