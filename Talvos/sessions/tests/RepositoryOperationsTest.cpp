// The console's repository operations against the in-process server, with
// package files made by Debian's zip at run time.

#include "NodeOpsTestSupport.h"

#include "KvProgram.h"
#include "repository/CSoftwareRepository.h"
#include "service/CReadWriteLockGuard.h"
#include "service/CXmlStorage.h"
#include "service/Md5Digest.h"
#include "corlibw/FileUtils.h"
#include "nodes/CNodeContainer.h"
#include "service/ServerGlobals.h"
#include "sessions/CKvSessionManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace {

using nodeops::NodeOpsTest;
using nodeops::Text;
using shelltest::ReadFile;
using shelltest::WriteFile;
namespace fs = std::filesystem;

xsd__base64Binary Attachment(struct soap* soap, const std::string& bytes) {
    xsd__base64Binary data{};
    data.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    data.__size = static_cast<int>(bytes.size());
    data.type = const_cast<char*>("application/octet-stream");
    data.options = soap_dime_option(soap, 0, "Package");
    return data;
}

class RepositoryOperations : public NodeOpsTest {
protected:
    void SetUp() override {
        NodeOpsTest::SetUp();
        // The archive library beside the server program.
        const fs::path library = consoletest::ConsoleTestServer::ServerDir() / "libKvPack.so";
        if (!fs::exists(library)) fs::copy_file(fs::path(KV_BUILD_DIR) / "bin" / "libKvPack.so", library);
    }

    fs::path Software() const { return consoletest::ConsoleTestServer::DataDir() / "Software"; }

    // A package zip made with zip(1) from the files.
    std::string Package(const std::string& name, uint32_t id = 1201, const std::string& plugin = "agent plug-in") {
        const fs::path stage = consoletest::ConsoleTestServer::Root() / "stage";
        fs::remove_all(stage);
        fs::create_directories(stage);
        WriteFile(stage / "scanner.pkg", "ID=" + std::to_string(id) + "\nNAME=" + name +
                                             "\nPLUGIN=scanplug.so\nARCHIVE=scanner.zip\nTEMPLATE=template.xml\n"
                                             "ICON=scanner.ico\nVERSION=2.1\nOS=ALLUNIX\n");
        WriteFile(stage / "scanplug.so", plugin);
        WriteFile(stage / "scanner.ico", "icon");
        WriteFile(stage / "template.xml",
                  "<template><config><section name=\"Net\" label=\"Network\"><parameter name=\"port\" value=\"80\"/>"
                  "</section></config></template>");
        const fs::path zip = stage / "package.zip";
        const auto result = kvtest::RunProgram({"zip", "-j", "-q", zip.string(), (stage / "scanner.pkg").string(),
                                                (stage / "scanplug.so").string(), (stage / "scanner.ico").string(),
                                                (stage / "template.xml").string()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return ReadFile(zip);
    }

    int Upload(const std::string& bytes, CSoapSoftware& reply) {
        empty out{};
        const int prepared = soap_call_PrepareAddSoftwarePackage(soap(), endpoint(), "", Text("upload.zip"), &out);
        if (prepared != SOAP_OK) return prepared;
        return soap_call_AddSoftwarePackage(soap(), endpoint(), "", Text("upload.zip"), Attachment(soap(), bytes),
                                            reply);
    }

    CConfigTree AllSoftware() {
        CSoapDynamicByteArray reply{};
        EXPECT_EQ(soap_call_GetAllSoftware(soap(), endpoint(), "", false, reply), SOAP_OK) << admin->FaultText();
        CConfigTree tree;
        if (reply.pchData)
            CXmlStorage::LoadFromBuffer(tree, reinterpret_cast<const char*>(reply.pchData),
                                        static_cast<size_t>(reply.__sizepchData));
        return tree;
    }
};

TEST_F(RepositoryOperations, UploadListCheckAndDelete) {
    CSoapSoftware added{};
    ASSERT_EQ(Upload(Package("Scanner"), added), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(added.mulId, 1201u);
    EXPECT_EQ(added.mcName, "Scanner");
    EXPECT_EQ(added.mcInstallerFileName, "scanner.zip");
    EXPECT_TRUE(fs::is_regular_file(Software() / "1201" / "scanner.zip"));
    // The root carries the new product's template data.
    CConfigTree root;
    ASSERT_TRUE(Container().GetNodeConfigData(0, 1201, root, true));
    ASSERT_NE(root.GetChild(L"net"), nullptr);
    EXPECT_EQ(root.GetChild(L"net")->GetChild(L"port")->GetString(), L"80");

    CConfigTree list = AllSoftware();
    const CConfigTree* entry = list.GetChild(L"Software");
    ASSERT_NE(entry, nullptr);
    for (const wchar_t* key : {L"ID", L"Name", L"MaxCount", L"WithInstaller", L"Installer", L"PluginFile", L"Version",
                               L"Static", L"Icons", L"Files"})
        EXPECT_NE(entry->GetChild(key), nullptr) << WideToUtf8(key);
    EXPECT_EQ(entry->GetChild(L"Name")->GetString(), L"Scanner");

    // The icon: nothing when the console's copy is current, else the file.
    const std::wstring icon = Utf8ToWide((Software() / "1201" / "scanner.ico").string());
    GetCheckSoftwareFileResponse check{};
    ASSERT_EQ(soap_call_GetCheckSoftwareFile(soap(), endpoint(), "", 1201, 1, WideToUtf8(GetFileMd5Hex(icon)), check),
              SOAP_OK);
    EXPECT_EQ(check.cFile.__size, 0);
    check = GetCheckSoftwareFileResponse{};
    ASSERT_EQ(soap_call_GetCheckSoftwareFile(soap(), endpoint(), "", 1201, 1, "00", check), SOAP_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(check.cFile.__ptr), check.cFile.__size), "icon");
    EXPECT_NE(soap_call_GetCheckSoftwareFile(soap(), endpoint(), "", 99, 1, "", check), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7564);

    // The server's log-file list offers the package's two update logs
    // (those that exist).
    const fs::path logsDir = consoletest::ConsoleTestServer::DataDir() / "logs";
    WriteFile(logsDir / "update_kit1201.log", "kit\n");
    WriteFile(logsDir / "update_files1201.log", "files\n");
    LogFileArrayResponse logs{};
    ASSERT_EQ(soap_call_GetLogFilesList(soap(), endpoint(), "", 0, logs), SOAP_OK) << admin->FaultText();
    int updateLogs = 0;
    if (logs.return_.array)
        for (const LogFile& log : *logs.return_.array)
            if (log.name.find("1201.log") != std::string::npos) ++updateLogs;
    EXPECT_EQ(updateLogs, 2);

    // The same name again: the repository's own message.
    EXPECT_NE(Upload(Package("SCANNER", 1300), added), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 13);

    unsigned int ret = 1;
    ASSERT_EQ(soap_call_DeleteSoftware(soap(), endpoint(), "", 1201, ret), SOAP_OK);
    EXPECT_EQ(ret, 0u);
    EXPECT_FALSE(fs::exists(Software() / "1201"));
    ASSERT_EQ(soap_call_DeleteSoftware(soap(), endpoint(), "", 1201, ret), SOAP_OK);
    EXPECT_EQ(ret, 1208u);
    EXPECT_TRUE(AllSoftware().HasNoChildren());
}

TEST_F(RepositoryOperations, ABusyRepositoryRefusesWithItsMessage) {
    CSoftwareRepository* repository = GetSoftwareRepository();
    ASSERT_NE(repository, nullptr);
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        CReadWriteLockGuard guard(repository->GetLock(), KV_LOCK_EXCLUSIVE, KV_INFINITE);
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CSoapDynamicByteArray reply{};
    EXPECT_NE(soap_call_GetAllSoftware(soap(), endpoint(), "", true, reply), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7404);
    CSoapSoftware added{};
    EXPECT_NE(Upload(Package("Scanner"), added), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7404);
    release = true;
    holder.join();
}

TEST_F(RepositoryOperations, APackageSurvivesARestart) {
    CSoapSoftware added{};
    ASSERT_EQ(Upload(Package("Scanner"), added), SOAP_OK) << admin->FaultText();
    admin.reset();
    server->Stop();
    // The next server starts over the index and the folders the first left.
    consoletest::ServerOptions options;
    for (const auto& file : fs::recursive_directory_iterator(Software()))
        if (file.is_regular_file())
            options.dataFiles.push_back({fs::relative(file.path(), consoletest::ConsoleTestServer::DataDir()).string(),
                                         ReadFile(file.path())});
    server.reset();
    Start(options);
    const CConfigTree list = AllSoftware();
    ASSERT_NE(list.GetChild(L"Software"), nullptr);
    EXPECT_EQ(list.GetChild(L"Software")->GetChild(L"ID")->GetString(), L"1201");
}

// The server takes the extraction limit from vek.conf at its start.
TEST_F(RepositoryOperations, TheExtractionLimitComesFromTheSetting) {
    EXPECT_EQ(GetSoftwareRepository()->GetExtractionLimit(), uint64_t(2) << 30);
    consoletest::ServerOptions options;
    options.config.push_back({L"server.general", L"package_extraction_limit_mb", L"1"});
    admin.reset();
    server.reset();
    Start(options);
    EXPECT_EQ(GetSoftwareRepository()->GetExtractionLimit(), uint64_t(1) << 20);
    CSoapSoftware added{};
    EXPECT_NE(Upload(Package("Scanner", 1201, std::string(2 << 20, 'x')), added), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7112);
    EXPECT_FALSE(fs::exists(Software() / "1201"));
    ASSERT_EQ(Upload(Package("Scanner", 1201, std::string(512 << 10, 'x')), added), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(added.mulId, 1201u);
}

TEST_F(RepositoryOperations, PlainFileSets) {
    CSoapSoftware record{};
    record.mcName = "Lab tools";
    record.mulMaxCount = 10;
    CSoapNodeIDAndError inserted{};
    ASSERT_EQ(soap_call_InsertTempSoftware(soap(), endpoint(), "", &record, inserted), SOAP_OK);
    EXPECT_EQ(inserted.ulErrorCode, 0u);
    EXPECT_EQ(inserted.ulNewNodeID, 65535u);
    record.mcName = "Default";
    ASSERT_EQ(soap_call_InsertTempSoftware(soap(), endpoint(), "", &record, inserted), SOAP_OK);
    EXPECT_EQ(inserted.ulErrorCode, 1208u);
    record.mcName = "x";
    record.mcFiles = {"../../etc/passwd"};
    ASSERT_EQ(soap_call_InsertTempSoftware(soap(), endpoint(), "", &record, inserted), SOAP_OK);
    EXPECT_EQ(inserted.ulErrorCode, 1208u);
    // A plain file set is not in the console's package list.
    EXPECT_TRUE(AllSoftware().HasNoChildren());
}

TEST_F(RepositoryOperations, ALoginMergesTheAgentsPluginDefaultsIntoTheRoot) {
    // An index naming the agent's GUI plug-in, read at the server's start.
    const std::wstring index =
        L"[Software0]\r\nName=Agent\r\nID=3\r\nMaxCount=100000\r\nWithInstaller=True\r\nTemplateFile=\r\n"
        L"Installer=agent.zip\r\nPlugin=libagentplug.so\r\nGuiPlugin=libAgentGui.so\r\nStatic=False\r\n";
    consoletest::ServerOptions options;
    options.dataFiles.push_back({"Software/Software.ini", EncodeText(index, TextEncoding::Utf16LE)});
    options.dataFiles.push_back(
        {"Software/3/libAgentGui.so",
         ReadFile(fs::path(KV_BUILD_DIR) / "Talvos" / "repository" / "guifixtures" / "libGuiFixture_complete.so")});
    admin.reset();
    server.reset();
    Start(options);
    ASSERT_TRUE(GetSoftwareRepository()->HasGuiPlugin(3));
    CConfigTree root;
    ASSERT_TRUE(Container().GetNodeConfigData(0, 3, root, true));
    const CConfigTree* scanner = root.GetChild(L"scanner");
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->GetChild(L"level")->GetString(), L"3");
}

}  // namespace
