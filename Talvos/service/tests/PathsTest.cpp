#include "ShellTestSupport.h"

#include "service/CAgentInstallerPaths.h"
#include "service/CKvConfiguration.h"
#include "service/CKvFileException.h"
#include "service/FileTools.h"
#include "service/ServerGlobals.h"
#include "service/ServerPaths.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

std::wstring W(const fs::path& path) { return Utf8ToWide(path.string()); }

TEST(ServerPathsTest, FixedPathsLieInTheProgramAndDataDirectories) {
    ExpectInFreshProcess([] {
        TempDir dir;
        UseRegistry(dir / "registry.ini",
                    "ServerPath=" + (dir / "program").string() + "\nServerDataPath=" + (dir / "data").string() + "\n");
        const fs::path program = dir / "program";
        const fs::path data = dir / "data";
        EXPECT_EQ(GetServerPath(), W(program));
        EXPECT_EQ(GetServerDataPath(), W(data));
        const struct {
            std::wstring actual;
            fs::path expected;
        } cases[] = {
            {GetMessageFilePath(), program / "messages.txt"},
            {GetServerConfigFilePath(), data / "vek.conf"},
            {GetServerIniPath(), data / "talvos.ini"},
            {GetNodesFilePath(), data / "Nodes.xml"},
            {GetLogsDirectory(), data / "logs"},
            {GetEvhostLogPath(), data / "logs/evhost.log"},
            {GetServerUpdateLogPath(), data / "logs/Update_Server.log"},
            {GetProductUpdateKitLogPath(42), data / "logs/update_kit42.log"},
            {GetProductUpdateFilesLogPath(4294967295u), data / "logs/update_files4294967295.log"},
            {GetDataFilePath(L"IpFilter.ini"), data / "IpFilter.ini"},
            {GetAccountDirectoryPath(L"admin"), data / "admin"},
        };
        for (const auto& c : cases) EXPECT_EQ(c.actual, W(c.expected));
        // Fixed paths are not created.
        EXPECT_FALSE(fs::exists(data / "logs"));
    });
}

TEST(ServerPathsTest, WithoutDataPathTheProgramDirectoryServesAsDataDirectory) {
    ExpectInFreshProcess([] {
        TempDir dir;
        UseRegistry(dir / "registry.ini", "ServerPath=" + dir.path().string() + "\n");
        EXPECT_EQ(GetServerDataPath(), dir.wpath());
        EXPECT_EQ(GetServerConfigFilePath(), dir.wfile("vek.conf"));
        EXPECT_EQ(GetLogsDirectory(), dir.wfile("logs"));
    });
}

TEST(ServerPathsTest, MissingOrWronglyTypedValuesAreNotKept) {
    ExpectInFreshProcess([] {
        TempDir dir;
        // A DWORD value is no path.
        UseRegistry(dir / "registry.ini", "ServerPath=dword:00000001\n");
        EXPECT_EQ(GetServerPath(), L"");
        EXPECT_EQ(GetServerDataPath(), L"");
        EXPECT_EQ(GetMessageFilePath(), L"messages.txt");
        EXPECT_EQ(GetServerConfigFilePath(), L"vek.conf");
        // The registry is read again on the next call, and a found value is
        // then kept even when the registry changes once more.
        UseRegistry(dir / "registry.ini", "ServerPath=/opt/first\n");
        EXPECT_EQ(GetServerPath(), L"/opt/first");
        EXPECT_EQ(GetServerDataPath(), L"/opt/first");
        UseRegistry(dir / "registry.ini", "ServerPath=/opt/second\nServerDataPath=/var/second\n");
        EXPECT_EQ(GetServerPath(), L"/opt/first");
        EXPECT_EQ(GetServerDataPath(), L"/opt/first");
    });
}

TEST(ServerPathsTest, CreatedDirectoriesAndUniqueNames) {
    ExpectInFreshProcess([] {
        TempDir dir;
        UseRegistry(dir / "registry.ini", "ServerPath=" + dir.path().string() + "\n");

        EXPECT_EQ(GetReportsDirectory(), dir.wfile("Reports"));
        EXPECT_TRUE(fs::is_directory(dir / "Reports"));

        WriteFile(dir / "Temp" / "old.txt", "x");
        WriteFile(dir / "Temp" / "sub" / "deeper.txt", "y");
        EXPECT_EQ(GetTempDirectory(), dir.wfile("Temp"));
        EXPECT_TRUE(fs::is_directory(dir / "Temp"));
        EXPECT_TRUE(fs::is_empty(dir / "Temp"));

        EXPECT_EQ(MakeUniqueDataFileName(L"backup"), L"backup");
        WriteFile(dir / "backup", "");
        fs::create_directory(dir / "backup1");  // a directory takes the name too
        EXPECT_EQ(MakeUniqueDataFileName(L"backup"), L"backup2");
    });
}

TEST(ServerPathsTest, LogsDirectoriesAreMadeWithAllLevelsOrLeftQuietly) {
    TempDir dir;
    EXPECT_EQ(MakeLogsDirectory(dir.wfile("a/b")), dir.wfile("a/b/logs"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/logs"));
    // Below a file nothing can be created; the path is still given.
    WriteFile(dir / "file", "");
    EXPECT_EQ(MakeLogsDirectory(dir.wfile("file")), dir.wfile("file/logs"));
    EXPECT_FALSE(fs::exists(dir / "file/logs"));
}

TEST(ServerPathsTest, SessionDirectoriesFollowTheSessionConfiguration) {
    TempDir dir;
    CKvConfiguration configuration(dir.wfile("account"));
    EXPECT_EQ(GetSessionLogsPath(&configuration), dir.wfile("account/logs"));
    EXPECT_TRUE(fs::is_directory(dir / "account/logs"));
    EXPECT_EQ(GetSessionTempPath(configuration), dir.wfile("account/Temp"));

    PrepareSessionTempDirectory(configuration);
    EXPECT_TRUE(fs::is_directory(dir / "account/Temp"));
    WriteFile(dir / "account/Temp/left.txt", "x");
    PrepareSessionTempDirectory(configuration);
    EXPECT_TRUE(fs::is_empty(dir / "account/Temp"));
}

TEST(ServerPathsTest, EmptyingQuietlyIgnoresFileErrors) {
    if (geteuid() == 0) GTEST_SKIP() << "root may remove files from a read-only directory";
    TempDir dir;
    WriteFile(dir / "locked/file", "x");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(DeleteDirectoryContents(dir.wfile("locked")), CKvFileException);
    EXPECT_NO_THROW(DeleteDirectoryContentsQuietly(dir.wfile("locked")));
    EXPECT_TRUE(fs::exists(dir / "locked/file"));
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST(ServerPathsTest, ClientTypeAndInstallerLocations) {
    EXPECT_EQ(MakeVekClientType(L"6.0.0.0"), L"ClientType=Vek(6.0.0.0)");
    const CAgentInstallerPaths paths;
    EXPECT_EQ(paths.GetInstallerFolder(), L"AgentInstaller");
    EXPECT_EQ(paths.GetTempBase(), L"c:\\$orlani$temp\\");
    EXPECT_EQ(paths.GetInstallerName(), L"AgentInstaller");
    EXPECT_EQ(paths.GetInstallerServiceName(), L"AgentInstaller");
    EXPECT_EQ(paths.GetInstallerServiceCreateName(), L"AgentInstaller");
}

TEST(ServerGlobalsTest, FlagsAndObjects) {
    ExpectInFreshProcess([] {
        EXPECT_EQ(GetServerConfig(), nullptr);
        EXPECT_EQ(GetSessionManager(), nullptr);
        EXPECT_EQ(GetSoftwareRepository(), nullptr);
        EXPECT_EQ(GetNodeContainer(), nullptr);
        EXPECT_EQ(GetJobExecutor(), nullptr);

        EXPECT_FALSE(TestAndClearNodesModified());
        SetNodesModified();
        SetNodesModified();
        EXPECT_TRUE(TestAndClearNodesModified());
        EXPECT_FALSE(TestAndClearNodesModified());

        EXPECT_FALSE(IsServerShuttingDown());
        SetServerShuttingDown();
        EXPECT_TRUE(IsServerShuttingDown());
        ClearServerShuttingDown();
        EXPECT_FALSE(IsServerShuttingDown());

        int objects[5];
        SetServerConfig(reinterpret_cast<CServerServiceConfig*>(&objects[0]));
        SetSessionManager(reinterpret_cast<CKvSessionManager*>(&objects[1]));
        SetSoftwareRepository(reinterpret_cast<CSoftwareRepository*>(&objects[2]));
        SetNodeContainer(reinterpret_cast<CNodeContainer*>(&objects[3]));
        SetJobExecutor(reinterpret_cast<CJobExecutor*>(&objects[4]));
        EXPECT_EQ(static_cast<void*>(GetServerConfig()), &objects[0]);
        EXPECT_EQ(static_cast<void*>(GetSessionManager()), &objects[1]);
        EXPECT_EQ(static_cast<void*>(GetSoftwareRepository()), &objects[2]);
        EXPECT_EQ(static_cast<void*>(GetNodeContainer()), &objects[3]);
        EXPECT_EQ(static_cast<void*>(GetJobExecutor()), &objects[4]);
    });
}

}  // namespace
