#include "ShellTestSupport.h"

#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/ComponentTable.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

TEST(ComponentTableTest, DisplayNamesAndProgramFiles) {
    const struct {
        int32_t number;
        const wchar_t* displayName;
        const wchar_t* programFile;
    } cases[] = {
        {0, L"Orlani Dxr Server", L"talvos.exe"},
        {1, L"Orlani Dxr Event Manager", L"evhost.exe"},
        {2, L"Orlani Pov", L"gux.exe"},
        {3, L"Orlani Dxr Agent", L"agent.exe"},
        {4, L"Unknown", L"Unknown"},
        {5, L"Orlani Dxr Remote Installer", L"Unknown"},
        {6, L"Unknown", L"Unknown"},
        {7, L"Unknown", L"Unknown"},
        {8, L"Orlani Dxr Frontend", L"Unknown"},
        {9, L"Orlani Dxr Alert Manager", L"Unknown"},
        {10, L"Unknown", L"Unknown"},
        {-1, L"Unknown", L"Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetComponentDisplayName(c.number), c.displayName) << c.number;
        EXPECT_EQ(GetComponentProgramFileName(c.number), c.programFile) << c.number;
    }
}

TEST(ComponentTableTest, TheMessageLocalizerIsNoneUntilSet) {
    ExpectInFreshProcess([] {
        EXPECT_EQ(GetMessageLocalizer(), nullptr);
        // The process-wide table exists from the start, empty.
        CKvLocalizer& table = GetLocalizer();
        EXPECT_TRUE(table.GetTable().empty());
        EXPECT_EQ(&GetLocalizer(), &table);
        SetMessageLocalizer(&table);
        EXPECT_EQ(GetMessageLocalizer(), &table);
    });
}

TEST(ComponentTableTest, TheServersExceptionsShowNoComponentPrefix) {
    CKvLocalizer table;
    table.AddMessage(7115, L"File %1 cannot be opened.");
    CKvLocalizer* const before = GetExceptionLocalizer();
    SetExceptionLocalizer(&table);
    CKvLocalizedException server(GetComponentDisplayName(0), -1, nullptr, -1);
    server.ReportPortable(7115, L"/x");
    CKvLocalizedException agent(GetComponentDisplayName(3), -1, nullptr, -1);
    agent.ReportPortable(7115, L"/x");
    SetExceptionLocalizer(before);
    EXPECT_EQ(server.GetDisplayText(), server.text());
    EXPECT_EQ(agent.GetDisplayText().rfind(L"Orlani Dxr Agent", 0), 0u) << agent.GetDisplayText();
}

}  // namespace
