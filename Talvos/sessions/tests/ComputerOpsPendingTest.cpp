// The console operations on pending operations and log files through the
// server's SOAP port: listing and dropping pending operations, the server's
// own log listing and its files, the node logs of computers, and files that
// agents deliver.

#include "ComputerOpsTestSupport.h"

#include "jobs/CPendingOperationKinds.h"
#include "nodes/AgentStates.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CriticalSection.h"
#include "service/ServerPaths.h"

#include <filesystem>
#include <string>
#include <vector>

namespace computerops {
namespace {

namespace fs = std::filesystem;

class ComputerOpsPending : public ComputerOpsTest {
protected:
    uint32_t AddOperation(uint32_t computerId, uint32_t productId, const std::wstring& kind) {
        EXPECT_TRUE(Container().AddPendingOperation(computerId, std::make_unique<TestOperation>(productId, kind)));
        std::vector<CConfigTree> stored;
        Container().GetAllPendingOperations(computerId, stored);
        return stored.empty() ? 0 : static_cast<uint32_t>(std::stoul(stored.back().GetChild(L"ID")->GetString()));
    }
    std::vector<CSoapServerPendingOpData> PendingOps(consoletest::ConsoleClient& client, uint32_t nodeId) {
        CSoapServerPendingOpDatasResponse reply{};
        EXPECT_EQ(soap_call_GetAllPendingOps(client.soap(), client.endpoint(), "", nodeId, reply), SOAP_OK)
            << client.FaultText();
        return reply.return_.array ? *reply.return_.array : std::vector<CSoapServerPendingOpData>();
    }
    std::vector<LogFile> LogFiles(uint32_t nodeId) {
        LogFileArrayResponse reply{};
        EXPECT_EQ(soap_call_GetLogFilesList(soap(), endpoint(), "", nodeId, reply), SOAP_OK) << admin->FaultText();
        return reply.return_.array ? *reply.return_.array : std::vector<LogFile>();
    }
    CBinaryRet FileFromAgent(uint32_t nodeId, const std::string& name) {
        CBinaryRet reply{};
        EXPECT_EQ(soap_call_GetFileFromAgent(soap(), endpoint(), "", nodeId, 0, Text(name), reply), SOAP_OK)
            << admin->FaultText();
        return reply;
    }
    static fs::path ServerLogs() { return consoletest::ConsoleTestServer::DataDir() / "logs"; }
};

TEST_F(ComputerOpsPending, AGroupListsThePendingOperationsOfEveryComputerBelowIt) {
    const uint32_t berlin = Group(0, L"Berlin");
    const uint32_t pc1 = Computer(berlin, L"PC1");
    const uint32_t office = Group(berlin, L"Office");
    const uint32_t pc2 = Computer(office, L"PC2");
    Computer(0, L"ELSEWHERE");
    const uint32_t first = AddOperation(pc1, kProduct, L"Config");
    const uint32_t second = AddOperation(pc2, kAgent, L"Command");

    const std::vector<CSoapServerPendingOpData> ops = PendingOps(*admin, berlin);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].mulPendingOpID, first);
    EXPECT_EQ(ops[0].mulNodeID, pc1);
    EXPECT_EQ(ops[0].mulProductID, kProduct);
    EXPECT_EQ(ops[0].mcComputerName, "PC1");
    EXPECT_EQ(ops[0].mcComputerDisplayName, "PC1");
    EXPECT_EQ(ops[0].mcAction, "Config");
    EXPECT_NE(ops[0].mulCreationTime, 0u);
    EXPECT_EQ(ops[1].mulPendingOpID, second);
    EXPECT_EQ(ops[1].mulNodeID, pc2);
    EXPECT_EQ(ops[1].mcAction, "Command");

    EXPECT_EQ(PendingOps(*admin, pc2).size(), 1u);
    EXPECT_TRUE(PendingOps(*admin, 987654).empty()) << "an unknown node has none";
}

TEST_F(ComputerOpsPending, TheListNamesEachKindItsProductAndItsDetails) {
    const uint32_t pc = Computer(0, L"PC1");
    Container().RenameNode(pc, L"Front desk");
    ASSERT_TRUE(Container().AddPendingOperation(pc, std::make_unique<CConfigOperation>(kProduct)));
    CConfigTree command;
    command.AddChild(L"scan")->AddChild(L"deep", L"1");
    ASSERT_TRUE(Container().AddPendingOperation(pc, std::make_unique<CCommandOperation>(kAgent, command)));
    ASSERT_TRUE(Container().AddPendingOperation(pc, std::make_unique<CSyncServerTasksOperation>()));

    const std::vector<CSoapServerPendingOpData> ops = PendingOps(*admin, pc);
    ASSERT_EQ(ops.size(), 3u);
    const struct {
        uint32_t productId;
        const char* action;
        const char* productName;
        const char* remarks;
    } expected[] = {
        {kProduct, "Configuration", "Product 120", ""},  // no such package in the repository
        {kAgent, "Command", "Product 3", "Command scan"},
        {0xFFFFFFFF, "Server tasks", "Unknown product", "Send the server tasks"},
    };
    for (size_t i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(ops[i].mulPendingOpID, i + 1);
        EXPECT_EQ(ops[i].mulProductID, expected[i].productId);
        EXPECT_EQ(ops[i].mcAction, expected[i].action);
        EXPECT_EQ(ops[i].mcProductName, expected[i].productName);
        EXPECT_EQ(ops[i].mcRemarks, expected[i].remarks);
        EXPECT_EQ(ops[i].mcComputerName, "PC1");
        EXPECT_EQ(ops[i].mcComputerDisplayName, "Front desk");
        EXPECT_EQ(ops[i].mulNodeID, pc);
        EXPECT_NE(ops[i].mulCreationTime, 0u);
    }
}

TEST_F(ComputerOpsPending, DroppingTheLastOperationOfAComputerFetchesItsRealState) {
    const uint32_t pc = Computer(0, L"PC1");
    const uint32_t first = AddOperation(pc, kProduct, L"Config");
    const uint32_t second = AddOperation(pc, kProduct, L"Config");
    jobs.Clear();

    empty out{};
    ASSERT_EQ(soap_call_DeletePendingOp(soap(), endpoint(), "", pc, first, &out), SOAP_OK) << admin->FaultText();
    std::vector<CSoapServerPendingOpData> ops = PendingOps(*admin, pc);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].mulPendingOpID, second);
    EXPECT_TRUE(jobs.Calls(L"info").empty()) << "operations remain: nothing to ask yet";

    // An id the computer does not have changes nothing.
    ASSERT_EQ(soap_call_DeletePendingOp(soap(), endpoint(), "", pc, second + 100, &out), SOAP_OK);
    EXPECT_EQ(PendingOps(*admin, pc).size(), 1u);

    ASSERT_EQ(soap_call_DeletePendingOp(soap(), endpoint(), "", pc, second, &out), SOAP_OK) << admin->FaultText();
    EXPECT_TRUE(PendingOps(*admin, pc).empty());
    EXPECT_FALSE(Container().HasPendingOperations(pc));
    const std::vector<JobCall> probes = jobs.Calls(L"info");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].nodeId, pc);
}

TEST_F(ComputerOpsPending, DroppingAnOperationNeedsTheRightThatQueuesItsKindOfWork) {
    const uint32_t pc = Computer(0, L"PC1");
    const uint32_t config = AddOperation(pc, kProduct, L"Config");
    const uint32_t command = AddOperation(pc, kProduct, L"Command");
    const uint32_t unknownKind = AddOperation(pc, kProduct, L"SomethingElse");
    auto user = User(L"configurer", {gBrowseNodes, gConfigureProducts});

    empty out{};
    EXPECT_NE(soap_call_DeletePendingOp(user->soap(), user->endpoint(), "", pc, command, &out), SOAP_OK);
    EXPECT_EQ(FaultMessage(*user), 7371);
    EXPECT_NE(soap_call_DeletePendingOp(user->soap(), user->endpoint(), "", pc, unknownKind, &out), SOAP_OK);
    EXPECT_EQ(FaultMessage(*user), 7371);
    EXPECT_EQ(PendingOps(*admin, pc).size(), 3u) << "a refused drop removes nothing";

    EXPECT_EQ(soap_call_DeletePendingOp(user->soap(), user->endpoint(), "", pc, config, &out), SOAP_OK)
        << user->FaultText();
    const std::vector<CSoapServerPendingOpData> left = PendingOps(*admin, pc);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].mulPendingOpID, command);
}

TEST_F(ComputerOpsPending, TheServersLogListingOffersItsExistingLogFilesAndTheirContent) {
    WriteFile(ServerLogs() / "evhost.log", "event manager log\n");
    fs::remove(ServerLogs() / "Update_Server.log");

    const std::vector<LogFile> files = LogFiles(0);
    ASSERT_EQ(files.size(), 1u) << "only the logs that exist are listed";
    EXPECT_EQ(fs::canonical(files[0].name), fs::canonical(ServerLogs() / "evhost.log"));
    EXPECT_EQ(files[0].size, 18u);
    EXPECT_EQ(files[0].productid, 0u);

    const CBinaryRet reply = FileFromAgent(0, files[0].name);
    EXPECT_EQ(reply.mulError, 0u);
    EXPECT_EQ(BytesOf(reply.mcData), "event manager log\n");
    EXPECT_EQ(DimeOptionText(reply.mcData), "File");
}

TEST_F(ComputerOpsPending, TheServerGivesNoFileOutsideItsLogListing) {
    WriteFile(ServerLogs() / "evhost.log", "event manager log\n");
    WriteFile(ServerLogs() / "other.log", "not listed\n");
    const fs::path config = consoletest::ConsoleTestServer::DataDir() / "vek.conf";
    ASSERT_TRUE(fs::exists(config));

    const std::string names[] = {
        config.string(),
        (ServerLogs() / ".." / "vek.conf").string(),
        (ServerLogs() / "other.log").string(),
        (ServerLogs() / "evhost.log" / "..").string(),
        "/etc/passwd",
        "evhost.log",
        "",
    };
    for (const std::string& name : names) {
        const CBinaryRet reply = FileFromAgent(0, name);
        EXPECT_EQ(reply.mulError, 2u) << name;
        EXPECT_EQ(reply.mcData.__size, 0) << name;
    }

    // A listed log that is a link out of the logs folder is no log file.
    fs::remove(ServerLogs() / "evhost.log");
    fs::create_symlink(config, ServerLogs() / "evhost.log");
    ASSERT_EQ(LogFiles(0).size(), 1u);
    const CBinaryRet reply = FileFromAgent(0, (ServerLogs() / "evhost.log").string());
    EXPECT_EQ(reply.mulError, 2u);
    EXPECT_EQ(reply.mcData.__size, 0);
}

TEST_F(ComputerOpsPending, AComputersNodeLogIsSentWholeAndAMissingOneAsNothing) {
    const uint32_t withLog = Computer(0, L"PC1");
    const uint32_t withoutLog = Computer(0, L"PC2");
    const fs::path logs = consoletest::ConsoleTestServer::DataDir() / "nodelogs";
    fs::create_directories(logs);
    std::wstring logPath;
    {
        CriticalSectionLock tree(Container().GetTreeLock());
        CNodeBase* node = Container().FindNode(withLog);
        ASSERT_NE(node, nullptr);
        node->InitLogFile(Utf8ToWide(logs.string()));
        node->GetNodeLog().log(KvLogError, std::wstring(L"the computer's own line"));
        logPath = node->GetNodeLog().getLogFileName();
    }
    ASSERT_FALSE(logPath.empty());
    const std::string content = ReadFile(WideToUtf8(logPath));
    ASSERT_NE(content.find("the computer's own line"), std::string::npos);

    GetComputerNodeLogFileResponse reply{};
    ASSERT_EQ(soap_call_GetComputerNodeLogFile(soap(), endpoint(), "", withLog, reply), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(BytesOf(reply.cRet), content);
    EXPECT_EQ(DimeOptionText(reply.cRet), "My Logfile");

    // No log file, a group, an unknown node: an empty attachment, never
    // memory that was not read from a file.
    for (uint32_t id : {withoutLog, Group(0, L"Group"), 987654u}) {
        GetComputerNodeLogFileResponse none{};
        ASSERT_EQ(soap_call_GetComputerNodeLogFile(soap(), endpoint(), "", id, none), SOAP_OK) << admin->FaultText();
        EXPECT_EQ(none.cRet.__size, 0) << id;
    }
}

TEST_F(ComputerOpsPending, AComputersLogListComesFromItsAgent) {
    const uint32_t pc = Computer(0, L"PC1");
    agents.logFiles = {{L"Agent", L"/opt/agent/logs/agent.log", 12, 1700000000, 3}};
    // An agent that is away has nothing to give; it is not asked.
    Container().SetAgentAvailable(pc, false);
    EXPECT_TRUE(LogFiles(pc).empty());

    Container().SetAgentAvailable(pc, true);
    const std::vector<LogFile> files = LogFiles(pc);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "/opt/agent/logs/agent.log");
    EXPECT_EQ(files[0].owner, "Agent");
    EXPECT_EQ(files[0].size, 12u);
    EXPECT_EQ(files[0].productid, 3u);

    agents.alive = false;
    EXPECT_TRUE(LogFiles(pc).empty()) << "a silent agent lists nothing";
}

TEST_F(ComputerOpsPending, AFileFromAnAgentArrivesAsAnAttachment) {
    const uint32_t pc = Computer(0, L"PC1");
    agents.files[L"C:\\Program Files\\agent\\agent.log"] = "agent log lines\n";

    CBinaryRet reply = FileFromAgent(pc, "C:\\Program Files\\agent\\agent.log");
    EXPECT_EQ(reply.mulError, 0u);
    EXPECT_EQ(BytesOf(reply.mcData), "agent log lines\n");
    EXPECT_EQ(DimeOptionText(reply.mcData), "File");

    reply = FileFromAgent(pc, "C:\\missing.log");
    EXPECT_EQ(reply.mulError, 2u) << "the agent delivered nothing";
    EXPECT_EQ(reply.mcData.__size, 0);
}

TEST_F(ComputerOpsPending, AnAgentThatDoesNotAnswerFailsTheFetch) {
    const uint32_t pc = Computer(0, L"PC1");
    agents.alive = false;
    CBinaryRet reply{};
    EXPECT_NE(soap_call_GetFileFromAgent(soap(), endpoint(), "", pc, 0, Text("C:\\a.log"), reply), SOAP_OK);
    EXPECT_EQ(FaultMessage(*admin), 4503);
    CConfigTree detail;
    EXPECT_EQ(Container().GetNodeStatus(pc, detail), AGENT_STATE_AGENT_NOT_ANSWERING);
}

}  // namespace
}  // namespace computerops
