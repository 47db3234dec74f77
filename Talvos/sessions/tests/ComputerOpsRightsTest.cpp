// What the operations on computers, pending operations, the repository and
// the mirror settings refuse, through the server's SOAP port: a user without
// the right an operation needs (one table over the operations and rights),
// file names that would leave their folder, and the work of parts of the
// server that this build does not have.

#include "ComputerOpsTestSupport.h"

#include "service/CServerServiceConfig.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace computerops {
namespace {

namespace fs = std::filesystem;

using consoletest::ConsoleClient;

struct Nodes {
    uint32_t pc = 0;
    uint32_t pendingConfig = 0;
    std::string serverLog;
};

struct Row {
    const char* operation;
    // The right the refused user lacks; "All" is lacked by a user who holds
    // every right on every node.
    std::wstring right;
    std::function<int(ConsoleClient&, const Nodes&)> call;
};

std::vector<Row> GuardedOperations() {
    static std::string command;
    command = "<Config><Config Name=\"Scan\"><Config Name=\"Depth\">full</Config></Config></Config>";
    const auto data = [] {
        CSoapDynamicByteArray bytes{};
        bytes.pchData = reinterpret_cast<unsigned char*>(command.data());
        bytes.__sizepchData = static_cast<int>(command.size());
        return bytes;
    };
    const auto ids = [](const Nodes& n) {
        static std::vector<unsigned int> list;
        list = {n.pc};
        CSoapNodeIDs nodes{};
        nodes.pulNodeIDs = list.data();
        nodes.__sizepulNodeIDs = 1;
        return nodes;
    };
    constexpr uint32_t product = 120;
    constexpr uint32_t agent = 3;
    // Each call answers the runtime's status; a fault is read by the test.
    return {
        {"SendCommandAsync", gExecuteCommands,
         [=](ConsoleClient& c, const Nodes& n) {
             unsigned int code = 0;
             return soap_call_SendCommandAsync(c.soap(), c.endpoint(), "", n.pc, product, data(), code);
         }},
        {"SendCommandAsyncNodes", gExecuteCommands,
         [=](ConsoleClient& c, const Nodes& n) {
             unsigned int code = 0;
             return soap_call_SendCommandAsyncNodes(c.soap(), c.endpoint(), "", ids(n), product, data(), code);
         }},
        {"SendTempSync", gExecuteCommands,
         [=](ConsoleClient& c, const Nodes& n) {
             CSoapDynamicByteArray answer{};
             return soap_call_SendTempSync(c.soap(), c.endpoint(), "", n.pc, product, data(), answer);
         }},
        {"InstallComputers (agent)", gDeployAgents,
         [=](ConsoleClient& c, const Nodes& n) {
             unsigned int ret = 0;
             return soap_call_InstallComputers(c.soap(), c.endpoint(), "", Text(""), Text(""), ids(n), agent, ret);
         }},
        {"InstallComputers (product)", gInstallProducts,
         [=](ConsoleClient& c, const Nodes& n) {
             unsigned int ret = 0;
             return soap_call_InstallComputers(c.soap(), c.endpoint(), "", Text(""), Text(""), ids(n), product, ret);
         }},
        {"UnInstallComputers (agent)", gUninstallAgents,
         [=](ConsoleClient& c, const Nodes& n) {
             unsigned int ret = 0;
             return soap_call_UnInstallComputers(c.soap(), c.endpoint(), "", ids(n), agent, ret);
         }},
        {"UnInstallComputers (product)", gUninstallProducts,
         [=](ConsoleClient& c, const Nodes& n) {
             unsigned int ret = 0;
             return soap_call_UnInstallComputers(c.soap(), c.endpoint(), "", ids(n), product, ret);
         }},
        {"UpdateComputerConfig (agent)", gConfigureAgents,
         [=](ConsoleClient& c, const Nodes& n) {
             unsigned int ret = 0;
             return soap_call_UpdateComputerConfig(c.soap(), c.endpoint(), "", ids(n), agent, ret);
         }},
        {"UpdateComputerConfig (product)", gConfigureProducts,
         [=](ConsoleClient& c, const Nodes& n) {
             unsigned int ret = 0;
             return soap_call_UpdateComputerConfig(c.soap(), c.endpoint(), "", ids(n), product, ret);
         }},
        {"CopyFilesToComputers (agent)", gConfigureAgents,
         [=](ConsoleClient& c, const Nodes& n) {
             unsigned int ret = 0;
             return soap_call_CopyFilesToComputers(c.soap(), c.endpoint(), "", ids(n), agent, 4000, Text("f"), Text(""),
                                                   ret);
         }},
        {"CopyFilesToComputers (install)", gInstallProducts,
         [=](ConsoleClient& c, const Nodes& n) {
             unsigned int ret = 0;
             return soap_call_CopyFilesToComputers(c.soap(), c.endpoint(), "", ids(n), product, 4000, Text("f"),
                                                   Text(""), ret);
         }},
        {"CopyFilesToComputers (configure)", gConfigureProducts,
         [=](ConsoleClient& c, const Nodes& n) {
             unsigned int ret = 0;
             return soap_call_CopyFilesToComputers(c.soap(), c.endpoint(), "", ids(n), product, 4000, Text("f"),
                                                   Text(""), ret);
         }},
        {"CopyFileToComputers", gConfigureProducts,
         [=](ConsoleClient& c, const Nodes& n) {
             empty out{};
             return soap_call_CopyFileToComputers(c.soap(), c.endpoint(), "", {n.pc}, product, 4000, Text("f"),
                                                  xsd__base64Binary{}, &out);
         }},
        {"GetCommandTasks", gServerTasks,
         [=](ConsoleClient& c, const Nodes& n) {
             ExtTaskArrayResponse reply{};
             return soap_call_GetCommandTasks(c.soap(), c.endpoint(), "", n.pc, reply);
         }},
        {"GetFileFromAgent", gBrowseNodes,
         [=](ConsoleClient& c, const Nodes& n) {
             CBinaryRet reply{};
             return soap_call_GetFileFromAgent(c.soap(), c.endpoint(), "", n.pc, 0, Text("C:\\a.log"), reply);
         }},
        {"UpdateProduct (agent)", gDeployAgents,
         [=](ConsoleClient& c, const Nodes& n) {
             empty out{};
             return soap_call_UpdateProduct(c.soap(), c.endpoint(), "", n.pc, agent, &out);
         }},
        {"UpdateProduct (product)", gInstallProducts,
         [=](ConsoleClient& c, const Nodes& n) {
             empty out{};
             return soap_call_UpdateProduct(c.soap(), c.endpoint(), "", n.pc, product, &out);
         }},
        {"DeletePendingOp (configuration)", gConfigureProducts,
         [=](ConsoleClient& c, const Nodes& n) {
             empty out{};
             return soap_call_DeletePendingOp(c.soap(), c.endpoint(), "", n.pc, n.pendingConfig, &out);
         }},
        {"GetFileFromAgent (the server)", gAll,
         [=](ConsoleClient& c, const Nodes& n) {
             CBinaryRet reply{};
             return soap_call_GetFileFromAgent(c.soap(), c.endpoint(), "", 0, 0, Text(n.serverLog), reply);
         }},
        {"GetComputerNodeLogFile (the server)", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             GetComputerNodeLogFileResponse reply{};
             return soap_call_GetComputerNodeLogFile(c.soap(), c.endpoint(), "", 0, reply);
         }},
        {"PrepareAddSoftwarePackage", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             empty out{};
             return soap_call_PrepareAddSoftwarePackage(c.soap(), c.endpoint(), "", Text("package.zip"), &out);
         }},
        {"AddSoftwarePackage", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             CSoapSoftware reply{};
             return soap_call_AddSoftwarePackage(c.soap(), c.endpoint(), "", Text("package.zip"), xsd__base64Binary{},
                                                 reply);
         }},
        {"PrepareSendTempSoftware", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             unsigned int ret = 0;
             return soap_call_PrepareSendTempSoftware(c.soap(), c.endpoint(), "", 4000, Text("setup.exe"), ret);
         }},
        {"SendTempSoftware", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             unsigned int ret = 0;
             return soap_call_SendTempSoftware(c.soap(), c.endpoint(), "", 4000, Text("setup.exe"), xsd__base64Binary{},
                                               ret);
         }},
        {"TempSoftwareComplete", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             unsigned int ret = 0;
             return soap_call_TempSoftwareComplete(c.soap(), c.endpoint(), "", 4000, ret);
         }},
        {"InsertTempSoftware", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             CSoapSoftware software{};
             CSoapNodeIDAndError reply{};
             return soap_call_InsertTempSoftware(c.soap(), c.endpoint(), "", &software, reply);
         }},
        {"ChangeSoftwarePackage", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             CSoapSoftware software{};
             empty out{};
             return soap_call_ChangeSoftwarePackage(c.soap(), c.endpoint(), "", 120, &software, &out);
         }},
        {"DeleteSoftware", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             unsigned int ret = 0;
             return soap_call_DeleteSoftware(c.soap(), c.endpoint(), "", 120, ret);
         }},
        {"UpdateSoftware", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             empty out{};
             return soap_call_UpdateSoftware(c.soap(), c.endpoint(), "", 120, &out);
         }},
        {"UpdateServer", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             empty out{};
             return soap_call_UpdateServer(c.soap(), c.endpoint(), "", &out);
         }},
        {"UpdateAll", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             empty out{};
             return soap_call_UpdateAll(c.soap(), c.endpoint(), "", &out);
         }},
        {"SetVekDefaultGux", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             empty out{};
             return soap_call_SetVekDefaultGux(c.soap(), c.endpoint(), "", Text("mirror.example"), &out);
         }},
        {"SynchronizeGuxPackages", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             empty out{};
             return soap_call_SynchronizeGuxPackages(c.soap(), c.endpoint(), "", Text("mirror.example"), &out);
         }},
        {"GuxGuiSetConfig", gAll,
         [=](ConsoleClient& c, const Nodes&) {
             Configuration settings;
             empty out{};
             return soap_call_GuxGuiSetConfig(c.soap(), c.endpoint(), "", &settings, &out);
         }},
    };
}

class ComputerOpsRights : public ComputerOpsTest {
protected:
    Nodes MakeNodes() {
        Nodes nodes;
        nodes.pc = Computer(0, L"PC1");
        EXPECT_TRUE(Container().AddPendingOperation(nodes.pc, std::make_unique<TestOperation>(kProduct, L"Config")));
        std::vector<CConfigTree> stored;
        Container().GetAllPendingOperations(nodes.pc, stored);
        nodes.pendingConfig = stored.empty() ? 0 : std::stoul(stored[0].GetChild(L"ID")->GetString());
        const fs::path log = consoletest::ConsoleTestServer::DataDir() / "logs" / "evhost.log";
        WriteFile(log, "event manager\n");
        nodes.serverLog = log.string();
        repository = FakeRepository({kAgent, kProduct, 4000});
        return nodes;
    }

    // The status of a call that must fail for lack of a right, with the
    // state it must leave unchanged.
    void ExpectRefused(const Row& row, ConsoleClient& client, const Nodes& nodes) {
        const size_t jobsBefore = jobs.Count();
        const std::wstring mirrorBefore = server->Manager().GetServerConfig().GetVekDefaultGux();
        EXPECT_NE(row.call(client, nodes), SOAP_OK) << row.operation;
        EXPECT_EQ(FaultMessage(client), 7371) << row.operation;
        EXPECT_EQ(jobs.Count(), jobsBefore) << row.operation << ": nothing may be queued";
        EXPECT_EQ(server->Manager().GetServerConfig().GetVekDefaultGux(), mirrorBefore) << row.operation;
        EXPECT_TRUE(Container().HasPendingOperations(nodes.pc)) << row.operation;
    }
    // With the right the same call is not refused for a right (it may still
    // fail for another reason, such as a part this build does not have).
    void ExpectNotRefused(const Row& row, ConsoleClient& client, const Nodes& nodes) {
        if (row.call(client, nodes) == SOAP_OK) return;
        EXPECT_NE(MessageIdOfFault(client.FaultText()), 7371) << row.operation << ": " << client.FaultText();
        EXPECT_EQ(client.Relogin(), SOAP_OK);
    }
};

TEST_F(ComputerOpsRights, EveryGuardedOperationRefusesAUserWithoutItsRight) {
    const Nodes nodes = MakeNodes();
    // Every right on every node, but not "All".
    std::unique_ptr<ConsoleClient> everyNodeRight = User(L"operator", AllNodeRights());
    std::map<std::wstring, std::unique_ptr<ConsoleClient>> lacking;
    int users = 0;

    const std::vector<Row> rows = GuardedOperations();
    // Every refusal first, on the unchanged state; then the same calls by
    // users who hold the rights.
    for (const Row& row : rows) {
        ConsoleClient* refused = everyNodeRight.get();
        if (row.right != gAll) {
            std::unique_ptr<ConsoleClient>& user = lacking[row.right];
            if (!user) user = User(L"user" + std::to_wstring(++users), AllNodeRightsBut(row.right));
            refused = user.get();
        }
        ExpectRefused(row, *refused, nodes);
    }
    for (const Row& row : rows) ExpectNotRefused(row, row.right == gAll ? *admin : *everyNodeRight, nodes);
    EXPECT_EQ(server->Manager().GetServerConfig().GetVekDefaultGux(), L"mirror.example");
}

TEST_F(ComputerOpsRights, UploadedFileNamesMustBePlainNames) {
    const std::string names[] = {
        "../escaped.txt", "/tmp/escaped.txt", "sub/escaped.txt", "sub\\escaped.txt", ".", "..", ""};
    using Upload = std::function<int(const std::string&)>;
    const std::vector<std::pair<const char*, Upload>> uploads = {
        {"PrepareCopyFileToComputers",
         [&](const std::string& name) {
             unsigned int id = 0;
             return soap_call_PrepareCopyFileToComputers(soap(), endpoint(), "", kProduct, Text(name), id);
         }},
        {"PrepareSendTempSoftware",
         [&](const std::string& name) {
             unsigned int ret = 0;
             return soap_call_PrepareSendTempSoftware(soap(), endpoint(), "", 4000, Text(name), ret);
         }},
        {"SendTempSoftware",
         [&](const std::string& name) {
             unsigned int ret = 0;
             return soap_call_SendTempSoftware(soap(), endpoint(), "", 4000, Text(name), xsd__base64Binary{}, ret);
         }},
        {"PrepareAddSoftwarePackage",
         [&](const std::string& name) {
             empty out{};
             return soap_call_PrepareAddSoftwarePackage(soap(), endpoint(), "", Text(name), &out);
         }},
    };
    for (const auto& [operation, upload] : uploads) {
        for (const std::string& name : names) {
            EXPECT_NE(upload(name), SOAP_OK) << operation << " " << name;
            EXPECT_EQ(FaultMessage(*admin), 7115) << operation << " " << name;
        }
        // A plain name passes the check.
        if (upload("setup.exe") != SOAP_OK) {
            EXPECT_NE(MessageIdOfFault(admin->FaultText()), 7115) << operation;
        }
        EXPECT_EQ(admin->Relogin(), SOAP_OK);
    }
    EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
    EXPECT_FALSE(fs::exists(consoletest::ConsoleTestServer::DataDir() / "escaped.txt"));
}

TEST_F(ComputerOpsRights, TheDefaultMirrorIsStoredInTheServerConfiguration) {
    empty out{};
    ASSERT_EQ(soap_call_SetVekDefaultGux(soap(), endpoint(), "", Text("mirror.example"), &out), SOAP_OK)
        << admin->FaultText();
    char* name = nullptr;
    ASSERT_EQ(soap_call_GetVekDefaultGux(soap(), endpoint(), "", name), SOAP_OK);
    EXPECT_STREQ(name, "mirror.example");
    CServerServiceConfig reread(server->Manager().GetServerConfig().getFileName());
    EXPECT_EQ(reread.GetVekDefaultGux(), L"mirror.example") << "kept on disk at once";

    // An empty name leaves the server without a default mirror.
    ASSERT_EQ(soap_call_SetVekDefaultGux(soap(), endpoint(), "", Text(""), &out), SOAP_OK);
    name = nullptr;
    ASSERT_EQ(soap_call_GetVekDefaultGux(soap(), endpoint(), "", name), SOAP_OK);
    EXPECT_TRUE(!name || std::string(name).empty());
}

TEST_F(ComputerOpsRights, AMirrorIsUsedWhenANodeOfTheTreeNamesIt) {
    const uint32_t berlin = Group(0, L"Berlin");
    AutoUpdateSettings settings;
    settings.inherit = false;
    settings.server = L"Mirror.Example";
    ASSERT_TRUE(Container().SetAutomaticUpdateSettings(berlin, settings));

    bool used = false;
    ASSERT_EQ(soap_call_GetGuxIsUsed(soap(), endpoint(), "", Text("mirror.example"), used), SOAP_OK);
    EXPECT_TRUE(used);
    ASSERT_EQ(soap_call_GetGuxIsUsed(soap(), endpoint(), "", Text("other.example"), used), SOAP_OK);
    EXPECT_FALSE(used);
}

}  // namespace
}  // namespace computerops
