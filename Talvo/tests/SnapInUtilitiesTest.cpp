// Paths, times and module versions of the console's helpers.

#include "SnapInUtilities.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace SnapIn;

// The helpers for paths, clock times and module versions are called directly with fixed input.
// Only the time test depends on the process, through the TZ variable, and only the version test
// needs files, which it puts in a temporary directory.
TEST(SnapInUtilities, PathsWithEitherSeparator) {
    EXPECT_EQ(FileNamePart(L"C:/dir/sub/file.txt"), L"file.txt");
    EXPECT_EQ(FileNamePart(L"dir\\file.txt"), L"file.txt");
    EXPECT_EQ(FileNamePart(L"file.txt"), L"file.txt");
    // The later of the two separators wins, whichever kind it is: the slash at index 3, not the
    // backslash at 1.
    EXPECT_EQ(FindLastOfAny(L"a\\b/c", L"\\/"), 3u);
    EXPECT_EQ(FindLastOfAny(L"abc", L"\\/"), std::wstring::npos);
    std::wstring text = L"a/b/c";
    EXPECT_EQ(ToBackslashes(text), L"a\\b\\c");
    EXPECT_EQ(JoinPath(L"/opt/x/", L"y"), L"/opt/x/y");
    EXPECT_EQ(JoinPath(L"/opt/x", L"y"), L"/opt/x/y");
}

TEST(SnapInUtilities, ASummerTimeShowsItsSummerClockTime) {
    // The C library reads the zone from the environment, so tzset has to follow the change.
    CScopedEnv zone("TZ", "Europe/Berlin");
    ::tzset();
    // 2026-07-01 12:00:00 UTC is 14:00 in Berlin's summer; 2026-01-15 12:00
    // UTC is 13:00 in its winter.
    EXPECT_NE(FormatDateTime(1782907200).find(L"14:00:00"), std::wstring::npos) << FormatDateTime(1782907200);
    EXPECT_NE(FormatDateTime(1768478400).find(L"13:00:00"), std::wstring::npos) << FormatDateTime(1768478400);
}

TEST(SnapInUtilities, AModuleWhoseVersionCannotBeReadStillGetsARecord) {
    CTestTempDir dir;
    kvtest::WriteTextFile((dir / "plain.txt").string(), "no version here");
    std::vector<CModuleVersionRecord> records;
    // The empty name ends the list, so of four names two get a record.
    GetModuleVersionInfo(dir.WPath(""), {L"missing.so", L"plain.txt", L"", L"after-the-end.so"}, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].componentName, L"missing.so");
    EXPECT_EQ(records[0].version, L"-");
    EXPECT_EQ(records[0].details, L"-");
    EXPECT_EQ(records[1].version, L"-");
}

}  // namespace
