// The console's repository operations against the in-process server, with
// package files made by Debian's zip at run time.

#include "NodeOpsTestSupport.h"

#include "KvProgram.h"
#include "EnterpriseServer.h"
#include "nodes/AsyncReplies.h"
#include "soapruntime/SoapContext.h"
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

// The change codes and ids of what the asynchronous channel delivers,
// fetched until one of the code arrives (a few fetches at most).
std::vector<std::pair<int32_t, uint32_t>> ChangesUntil(consoletest::ConsoleClient& async, int32_t code) {
    std::vector<std::pair<int32_t, uint32_t>> changes;
    for (int i = 0; i < 10; ++i) {
        CBinaryRet result{};
        if (soap_call_GetAsyncReplyDime(async.soap(), async.endpoint(), "", result) != SOAP_OK) break;
        // One tree a change ("Tree0", "Tree1", ...), named by the id, with
        // its code as DataType.
        CConfigTree answer;
        if (result.mcData.__ptr && result.mcData.__size > 0 &&
            CXmlStorage::LoadFromBuffer(answer, reinterpret_cast<const char*>(result.mcData.__ptr),
                                        static_cast<size_t>(result.mcData.__size)))
            for (const auto& [treeName, tree] : answer.GetChildren())
                for (const auto& [id, item] : tree->GetChildren())
                    if (const CConfigTree* type = item->GetChild(L"DataType"))
                        changes.emplace_back(std::stoi(type->GetString()), static_cast<uint32_t>(std::stoul(id)));
        async.Clean();
        for (const auto& change : changes)
            if (change.first == code) return changes;
    }
    return changes;
}

// The agent's side of the server: the generated client of its agent service.
class AgentSide {
public:
    explicit AgentSide(int port) : m_endpoint("http://127.0.0.1:" + std::to_string(port)) {
        m_proxy.endpoint = m_endpoint.c_str();
        m_proxy.soap->recv_timeout = 30;
        m_proxy.soap->send_timeout = 30;
    }
    ~AgentSide() { vCleanupSoapData(m_proxy.soap); }
    EnterpriseServer* operator->() { return &m_proxy; }
    std::string FaultText() {
        const char** text = soap_faultstring(m_proxy.soap);
        return text && *text ? *text : std::string();
    }

private:
    EnterpriseServer m_proxy;
    std::string m_endpoint;
};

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

    // A package with the signed GUI plug-in fixture that has every entry
    // point (its configuration defaults: scanner/level 3).
    std::string GuiPackage() {
        const fs::path stage = consoletest::ConsoleTestServer::Root() / "stage";
        fs::remove_all(stage);
        fs::create_directories(stage);
        WriteFile(stage / "scanner.pkg",
                  "ID=1201\nNAME=Scanner\nPLUGIN=scanplug.so\nARCHIVE=scanner.zip\nGUIPLUGIN=libScanGui.so\nOS=ALL\n");
        WriteFile(stage / "scanplug.so", "agent plug-in");
        fs::copy_file(fs::path(KV_BUILD_DIR) / "Talvos" / "repository" / "guifixtures" / "libGuiFixture_complete.so",
                      stage / "libScanGui.so");
        const fs::path zip = stage / "package.zip";
        const auto result = kvtest::RunProgram({"zip", "-j", "-q", zip.string(), (stage / "scanner.pkg").string(),
                                                (stage / "scanplug.so").string(), (stage / "libScanGui.so").string()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return ReadFile(zip);
    }

    // The root's configuration data of the package is the plug-in's defaults.
    void ExpectPluginDefaultsInTheRoot(const char* when) {
        CConfigTree root;
        ASSERT_TRUE(Container().GetNodeConfigData(0, 1201, root, true)) << when;
        const CConfigTree* scanner = root.GetChild(L"scanner");
        ASSERT_NE(scanner, nullptr) << when;
        EXPECT_EQ(scanner->GetChild(L"level")->GetString(), L"3") << when;
    }

    // The next server over the index and the package folders this one left.
    void Restart() {
        admin.reset();
        server->Stop();
        consoletest::ServerOptions options;
        for (const auto& file : fs::recursive_directory_iterator(Software()))
            if (file.is_regular_file())
                options.dataFiles.push_back(
                    {fs::relative(file.path(), consoletest::ConsoleTestServer::DataDir()).string(),
                     ReadFile(file.path())});
        server.reset();
        Start(options);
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
            options.dataFiles.push_back(
                {fs::relative(file.path(), consoletest::ConsoleTestServer::DataDir()).string(), ReadFile(file.path())});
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

// A console's asynchronous channel hears of an upload (change 8) and of the
// removal (change 9), each with the package's id.
TEST_F(RepositoryOperations, ConsolesHearOfAddedAndRemovedPackages) {
    consoletest::ConsoleClient async(server->AsyncPort());
    empty out{};
    ASSERT_EQ(soap_call_InitAsyncServer(async.soap(), async.endpoint(), "", admin->SessionId(), &out), SOAP_OK);
    async.Clean();
    CSoapSoftware added{};
    ASSERT_EQ(Upload(Package("Scanner"), added), SOAP_OK) << admin->FaultText();
    auto changes = ChangesUntil(async, ChangeSoftwareAdded);
    EXPECT_NE(std::find(changes.begin(), changes.end(), std::make_pair(int32_t(ChangeSoftwareAdded), 1201u)),
              changes.end());
    unsigned int ret = 1;
    ASSERT_EQ(soap_call_DeleteSoftware(soap(), endpoint(), "", 1201, ret), SOAP_OK);
    ASSERT_EQ(ret, 0u);
    changes = ChangesUntil(async, ChangeSoftwareRemoved);
    EXPECT_NE(std::find(changes.begin(), changes.end(), std::make_pair(int32_t(ChangeSoftwareRemoved), 1201u)),
              changes.end());
}

// An agent asks for an uploaded package by the second forms of the product
// operations: its record, then its installer archive as a DIME attachment,
// the bytes of the uploaded file.
TEST_F(RepositoryOperations, AnAgentGetsTheUploadedPackage) {
    const std::string bytes = Package("Scanner");
    CSoapSoftware added{};
    ASSERT_EQ(Upload(bytes, added), SOAP_OK) << admin->FaultText();
    {
        AgentSide agent(server->SyncPort());
        BasicProductResponse info;
        ASSERT_EQ(agent->getProductInfo2(7, 1201, info), SOAP_OK) << agent.FaultText();
        EXPECT_EQ(info.return_.product_id, 1201u);
        EXPECT_EQ(info.return_.product_name, "Scanner");
        EXPECT_EQ(info.return_.plugin_name, "scanplug.so");
        EXPECT_EQ(info.return_.setup_name, "scanner.zip");
    }
    {
        AgentSide agent(server->SyncPort());
        Server__getSetupFile2Response file{};
        ASSERT_EQ(agent->getSetupFile2(7, 1201, file), SOAP_OK) << agent.FaultText();
        EXPECT_EQ(std::string(reinterpret_cast<char*>(file.file.__ptr), file.file.__size), bytes);
    }
    unsigned int ret = 1;
    ASSERT_EQ(soap_call_DeleteSoftware(soap(), endpoint(), "", 1201, ret), SOAP_OK);
    {
        AgentSide agent(server->SyncPort());
        BasicProductResponse info;
        EXPECT_NE(agent->getProductInfo2(7, 1201, info), SOAP_OK);
        EXPECT_NE(agent.FaultText().find("[6004]"), std::string::npos) << agent.FaultText();
    }
}

// A package's GUI plug-in, loaded at its upload (the root gets its
// defaults), is loaded again by the next server of the same process over the
// same folder: its defaults are served and the console's copy of the
// plug-in file is checked against it.
TEST_F(RepositoryOperations, AGuiPluginIsLoadedAgainAfterARestart) {
    CSoapSoftware added{};
    ASSERT_EQ(Upload(GuiPackage(), added), SOAP_OK) << admin->FaultText();
    ASSERT_TRUE(GetSoftwareRepository()->HasGuiPlugin(1201));
    ExpectPluginDefaultsInTheRoot("after the upload");
    const std::string digest = WideToUtf8(GetFileMd5Hex(Utf8ToWide((Software() / "1201" / "libScanGui.so").string())));

    Restart();
    ASSERT_TRUE(GetSoftwareRepository()->HasGuiPlugin(1201));
    CPluginConfigData defaults;
    ASSERT_TRUE(GetSoftwareRepository()->GetConfigDefaults(1201, defaults));
    EXPECT_EQ(defaults[L"scanner"][L"level"], L"3");
    GetCheckSoftwareFileResponse check{};
    ASSERT_EQ(soap_call_GetCheckSoftwareFile(soap(), endpoint(), "", 1201, 0, digest, check), SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(check.cFile.__size, 0);

    // And once more, with the plug-in loaded by the second server.
    Restart();
    EXPECT_TRUE(GetSoftwareRepository()->HasGuiPlugin(1201));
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
    // A change takes MaxCount and Version; a version that no index line can
    // carry is refused and the stored one stays.
    CSoapSoftware change{};
    change.mulId = 65535;
    change.mulMaxCount = 20;
    change.mcPackageVersion = "1.1";
    empty out{};
    ASSERT_EQ(soap_call_ChangeSoftwarePackage(soap(), endpoint(), "", 65535, &change, &out), SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(GetSoftwareRepository()->GetSoftware(65535).GetVersion(), L"1.1");
    EXPECT_EQ(GetSoftwareRepository()->GetSoftware(65535).GetMaxCount(), 20u);
    EXPECT_EQ(GetSoftwareRepository()->GetSoftware(65535).GetName(), L"Lab tools");
    change.mcPackageVersion = "1.2\r\n[Software9]";
    EXPECT_NE(soap_call_ChangeSoftwarePackage(soap(), endpoint(), "", 65535, &change, &out), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 33);
    EXPECT_EQ(GetSoftwareRepository()->GetSoftware(65535).GetVersion(), L"1.1");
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
