#include "repository/CSWPackageOsChecker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(CSWPackageOsChecker, ListsSupportCodesThroughTheHierarchy) {
    const struct {
        const wchar_t* list;
        uint32_t code;
        bool supported;
    } cases[] = {
        {L"WINXPFAMWKS", 0x03021102, true},   // XP 64-bit
        {L"WINXPFAMWKS", 0x03030200, false},  // a server
        {L"WIN2K8SRV", 0x03050200, true},     // through the code's second identifier
        {L"win7,winvista", 0x03060100, true},
        {L"WIN32FAMSRV", 0x03030201, true},
        {L"WIN32FAMSRV", 0x03060100, false},
        {L"ALLUNIX", 0x80000001, true},       // what the Linux agent reports
        {L"LINUX_GLIBC22_I386", 0x80000001, true},
        {L"ALLWINDOWS", 0x80000001, false},
        {L"ALL", 0x80000001, true},
        {L"ALL", 0x12345678, false},          // not in the table
        {L"ALLMAC", 0x20000204, true},
        {L"ALLCE", 0x40200001, true},
    };
    for (const auto& c : cases) {
        CSWPackageOsChecker checker;
        ASSERT_TRUE(checker.SetList(c.list)) << c.list;
        EXPECT_EQ(checker.IsSupported(c.code), c.supported) << c.list << " " << std::hex << c.code;
    }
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
                CSWPackageOsChecker copy(base);
                if (!copy.IsSupported(0x80000001) || copy.IsSupported(0x03060100)) ++wrong;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
