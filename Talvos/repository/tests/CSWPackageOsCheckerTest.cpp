#include "repository/CSWPackageOsChecker.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

TEST(CSWPackageOsChecker, ListsMatchCodesThroughTheHierarchy) {
    // Each checker holds "WINXPPROF" before the list of the row is set; a
    // refused list leaves it so.
    const struct {
        const wchar_t* list;
        uint32_t code;
        bool accepted;
        bool matches;
    } cases[] = {
        {L"WINXPFAMWKS", 0x03021102, true, true},   // XP 64-bit
        {L"WINXPFAMWKS", 0x03030200, true, false},  // a server
        {L"WIN2K8SRV", 0x03050200, true, true},     // through the code's second name, WINLONGHORN first
        {L"win7,winvista", 0x03060100, true, true},
        {L"WINXPPROF,WIN7", 0x03020102, true, true},
        {L"WINXPPROF,WIN7", 0x03060100, true, true},
        {L"winxpprof,Win7", 0x03060100, true, true},     // any case
        {L"WINXPPROF, WIN7", 0x03060100, false, false},  // " WIN7" is no name: refused
        {L"WINXPPROF, WIN7", 0x03020102, false, true},
        {L"WIN7,", 0x03060100, false, false},  // an empty piece is no name either
        {L"WIN7,WIN99", 0x03060100, false, false},
        {L"WIN32FAMSRV", 0x03030201, true, true},
        {L"WIN32FAMSRV", 0x03060100, true, false},
        {L"ALLUNIX", 0x80000001, true, true},  // what the Linux agent reports
        {L"LINUX_GLIBC22_I386", 0x80000001, true, true},
        {L"ALLWINDOWS", 0x80000001, true, false},
        {L"ALL", 0x80000001, true, true},
        {L"ALL", 0x12345678, true, false},  // a code that no row carries
        {L"ALLMAC", 0x20000204, true, true},
        {L"ALLCE", 0x40200001, true, true},
        {L"", 0x03020102, true, true},  // empty: the list stays
    };
    for (const auto& c : cases) {
        CSWPackageOsChecker checker;
        ASSERT_TRUE(checker.SetOsList(L"WINXPPROF"));
        EXPECT_EQ(checker.SetOsList(c.list), c.accepted) << c.list;
        EXPECT_EQ(checker.GetList(), c.accepted && *c.list ? c.list : L"WINXPPROF") << c.list;
        EXPECT_EQ(checker.MatchesOs(c.code), c.matches) << c.list << " " << std::hex << c.code;
        EXPECT_EQ(checker.IsSupported(c.code), c.matches);
        EXPECT_EQ(CSWPackageOsChecker::AreAllOsNamesKnown(c.list), c.accepted && *c.list) << c.list;
    }
}

TEST(CSWPackageOsChecker, NamesOfCodesAndPiecesOfLists) {
    const struct {
        uint32_t code;
        size_t n;
        const wchar_t* name;
    } names[] = {
        {0x03050200, 0, L"WINLONGHORN"}, {0x03050200, 1, L"WIN2K8SRV"}, {0x03050200, 2, L""},
        {0x03030201, 1, L"WIN2K3SRVR2"}, {0x00000000, 0, L"ALL"},       {0x12345678, 0, L""},
    };
    for (const auto& c : names)
        EXPECT_EQ(CSWPackageOsChecker::GetOsNameByCode(c.code, c.n), c.name) << std::hex << c.code << " " << c.n;

    EXPECT_TRUE(CSWPackageOsChecker::IsKnownOsName(L"win2k8srv"));
    EXPECT_TRUE(CSWPackageOsChecker::IsKnownOsName(L"ALLWINDOWS"));  // a family
    EXPECT_FALSE(CSWPackageOsChecker::IsKnownOsName(L" WIN7"));
    EXPECT_FALSE(CSWPackageOsChecker::IsKnownOsName(L""));

    using Set = std::set<std::wstring>;
    EXPECT_EQ(CSWPackageOsChecker::SplitOsList(L"WINXPPROF, win7"), (Set{L"WINXPPROF", L" WIN7"}));
    EXPECT_EQ(CSWPackageOsChecker::SplitOsList(L"win7,WIN7,"), (Set{L"WIN7", L""}));
    EXPECT_EQ(CSWPackageOsChecker::SplitOsList(L""), (Set{L""}));
}

TEST(CSWPackageOsChecker, AnUnknownIdentifierKeepsTheOldList) {
    CSWPackageOsChecker checker;
    EXPECT_EQ(checker.GetList(), L"ALL");
    ASSERT_TRUE(checker.SetList(L"WINXPPROF"));
    EXPECT_FALSE(checker.SetList(L"WIN7,WIN99"));
    EXPECT_EQ(checker.GetList(), L"WINXPPROF");
    EXPECT_TRUE(checker.SetList(L""));
    EXPECT_EQ(checker.GetList(), L"WINXPPROF");
}

TEST(CSWPackageOsChecker, CopiesOnManyThreadsShareOneTable) {
    // Copies are made and dropped on every session thread; the table they
    // share must stay intact while they come and go.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            CSWPackageOsChecker base;
            base.SetList(L"ALLUNIX");
            for (int i = 0; i < 2000; ++i) {
                CSWPackageOsChecker copy(base);  // NOLINT(performance-unnecessary-copy-initialization): tested
                if (!copy.IsSupported(0x80000001) || copy.IsSupported(0x03060100)) ++wrong;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
