// BackupServer through the server's SOAP port with the real zip program,
// and with a stand-in zip in the program directory that fails.

#include "CTestTempDir.h"
#include "ConsoleOpsTestSupport.h"

#include "sessions/CKvSessionManager.h"

#include "enterpriseH.h"

#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace {

using consoletest::ConsoleTestServer;
namespace fs = std::filesystem;

std::set<std::string> ArchiveEntries(const fs::path& archive) {
    uint32_t code = 0;
    std::wstring output, errors;
    EXPECT_TRUE(RunProcessWithPipes(L"", L"unzip -Z1 " + QuoteArgument(Utf8ToWide(archive.string())), L"", 30000, code,
                                    output, errors));
    EXPECT_EQ(code, 0u) << WideToUtf8(errors);
    std::set<std::string> names;
    std::string text = WideToUtf8(output), line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        // Names relative to the data directory.
        const std::string data = ConsoleTestServer::DataDir().string().substr(1) + "/";
        if (line.rfind(data, 0) == 0) names.insert(line.substr(data.size()));
        line.clear();
    }
    return names;
}

class BackupOperation : public consoletest::AdminConsoleTest {
protected:
    fs::path SessionTemp() { return ConsoleTestServer::DataDir() / "Administrator" / "Temp"; }
    // A backup into a file of the test; false when the server answered a fault.
    bool Backup(const fs::path& into) {
        BackupServerResponse reply;
        if (soap_call_BackupServer(soap(), endpoint(), "", reply) != SOAP_OK) return false;
        std::ofstream(into, std::ios::binary)
            .write(reinterpret_cast<const char*>(reply.cServerBackupFile.__ptr), reply.cServerBackupFile.__size);
        return true;
    }
    CTestTempDir scratch{"backupop"};
};

TEST_F(BackupOperation, TheArchiveHoldsTheServersDataAndIsGoneAfterTheReply) {
    std::ofstream(ConsoleTestServer::DataDir() / "ServerTasks.xml") << "<ServerTasks/>\n";
    fs::create_directories(ConsoleTestServer::DataDir() / "SSHKeys");
    std::ofstream(ConsoleTestServer::DataDir() / "SSHKeys" / "key1") << "k";
    Container().InsertGroupNode(0, L"Unsaved", CNodeContainer::kNoNode, L"");

    ASSERT_TRUE(Backup(scratch / "first.zip")) << admin->FaultText();
    const std::set<std::string> entries = ArchiveEntries(scratch / "first.zip");
    for (const char* name : {"Nodes.xml", "ServerTasks.xml", "talvos.ini", "SSHKeys/key1"})
        EXPECT_EQ(entries.count(name), 1u) << name;
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const std::string& name) { return name.rfind("Administrator/", 0) == 0; }));
    EXPECT_FALSE(std::any_of(entries.begin(), entries.end(),
                             [](const std::string& name) { return name.find("/Temp/") != std::string::npos; }));
    EXPECT_FALSE(fs::exists(SessionTemp() / "serverbackup.zip"));
    EXPECT_FALSE(Container().IsModified());  // saved before the archive was made

    fs::remove(ConsoleTestServer::DataDir() / "ServerTasks.xml");
    ASSERT_TRUE(Backup(scratch / "second.zip")) << admin->FaultText();
    EXPECT_EQ(ArchiveEntries(scratch / "second.zip").count("ServerTasks.xml"), 0u);
}

TEST_F(BackupOperation, AFailingZipGivesAFaultAndLeavesNoArchive) {
    const fs::path standIn = ConsoleTestServer::ServerDir() / "zip";
    std::ofstream(standIn) << "#!/bin/sh\n/usr/bin/zip \"$@\" >/dev/null\nexit 2\n";
    fs::permissions(standIn, fs::perms::owner_all);
    struct Remove {
        fs::path path;
        ~Remove() { fs::remove(path); }
    } remove{standIn};
    EXPECT_FALSE(Backup(scratch / "failed.zip"));
    EXPECT_NE(admin->FaultText().find("code 2"), std::string::npos) << admin->FaultText();
    EXPECT_FALSE(fs::exists(SessionTemp() / "serverbackup.zip"));
}

}  // namespace
