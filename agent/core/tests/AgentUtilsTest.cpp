#include "core/AgentUtils.h"

#include "core/tests/AgentTestEnvironment.h"

#include "corlibw/FileUtils.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(AgentUtilsTest, DirectoriesComeFromTheRegistry) {
    AgentTestEnvironment env;
    EXPECT_EQ(env.install, GetAgentPath());
    EXPECT_EQ(env.data, GetAgentDataPath());
    EXPECT_EQ(env.data + L"/logs", GetAgentLogsPath());
    EXPECT_FALSE(DirExists(GetAgentLogsPath())) << "not created here";
}

TEST(AgentUtilsTest, MissingValuesFallBackToTheProgramDirectory) {
    AgentTestEnvironment env(false);
    const std::wstring programDirectory = GetModuleDirectory();
    ASSERT_FALSE(programDirectory.empty());
    EXPECT_TRUE(DirExists(programDirectory));

    const struct {
        const wchar_t* path;      // null: value absent
        const wchar_t* dataPath;  // null: value absent
        std::wstring expectedInstall;
        std::wstring expectedData;
    } cases[] = {
        {nullptr, nullptr, programDirectory, programDirectory},
        {L"/opt/agent", nullptr, L"/opt/agent", programDirectory},
        {nullptr, L"/var/lib/agent", programDirectory, L"/var/lib/agent"},
        // A value that is present but empty counts as absent.
        {L"", L"", programDirectory, programDirectory},
        {L"/opt/agent", L"/var/lib/agent", L"/opt/agent", L"/var/lib/agent"},
    };
    for (const auto& c : cases) {
        RemoveFile(env.registry, true);
        if (c.path) SetRegKeyValue(HKEY_LOCAL_MACHINE, AGENT_REGISTRY_KEY, AGENT_REGISTRY_PATH_VALUE, c.path);
        if (c.dataPath)
            SetRegKeyValue(HKEY_LOCAL_MACHINE, AGENT_REGISTRY_KEY, AGENT_REGISTRY_DATA_PATH_VALUE, c.dataPath);
        ResetAgentPaths();
        EXPECT_EQ(c.expectedInstall, GetAgentPath()) << (c.path ? WideToUtf8(c.path) : "absent");
        EXPECT_EQ(c.expectedData, GetAgentDataPath()) << (c.dataPath ? WideToUtf8(c.dataPath) : "absent");
    }
}

TEST(AgentUtilsTest, DirectoriesAreKeptOnceRead) {
    AgentTestEnvironment env;
    EXPECT_EQ(env.install, GetAgentPath());
    SetRegKeyValue(HKEY_LOCAL_MACHINE, AGENT_REGISTRY_KEY, AGENT_REGISTRY_PATH_VALUE, L"/elsewhere");
    EXPECT_EQ(env.install, GetAgentPath());
    ResetAgentPaths();
    EXPECT_EQ(L"/elsewhere", GetAgentPath());
}

TEST(AgentUtilsTest, ComponentNames) {
    const struct {
        int index;
        const wchar_t* name;
    } cases[] = {{0, L"Orlani Dxr Server"},
                 {1, L"Orlani Dxr Event Manager"},
                 {2, L"Orlani Pov"},
                 {3, L"Orlani Dxr Agent"},
                 {4, L"Unknown"},
                 {5, L"Orlani Dxr Remote Installer"},
                 {6, L"Unknown"},
                 {7, L"Unknown"},
                 {8, L"Orlani Dxr Frontend"},
                 {9, L"Orlani Dxr Alert Manager"},
                 {10, L"Unknown"},
                 {-1, L"Unknown"}};
    for (const auto& c : cases) EXPECT_EQ(c.name, GetComponentName(c.index)) << c.index;
}

TEST(AgentUtilsTest, RelaunchRunsTheAgentWithRestart) {
    AgentTestEnvironment env;
    const std::wstring marker = env.root + L"/relaunched";
    env.WriteScript(env.install + L"/agent", "echo \"$@\" > '" + WideToUtf8(marker) + ".tmp'; mv '" +
                                                 WideToUtf8(marker) + ".tmp' '" + WideToUtf8(marker) + "'\n");
    relaunchAgent();
    for (int i = 0; i < 1000 && !FileExists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(FileExists(marker));
    EXPECT_EQ("--restart\n", ReadFileBytes(marker));
}

}  // namespace
