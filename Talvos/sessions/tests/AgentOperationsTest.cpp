// The operations agents call on the server, through its real SOAP port with
// the generated agent-side client; the server calls a stand-in agent back on
// loopback.

#include "AgentTestSupport.h"
#include "ComputerOpsTestSupport.h"
#include "ConsoleTestSupport.h"

#include "sessions/CAgentsManager.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/ServerTaskRecords.h"
#include "repository/CSoftwareRepository.h"
#include "service/Md5Digest.h"

#include "nodes/AgentStates.h"
#include "nodes/CComputerNode.h"
#include "nodes/CGroupIpFilters.h"
#include "nodes/CNodeContainer.h"
#include "nodes/IServerTaskSource.h"

#include "scheduler/CServerTasks.h"

#include "service/CServerServiceConfig.h"

#include "EnterpriseAgent.h"
#include "EnterpriseServer.h"
#include "soapruntime/DimeStreams.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapFault.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace consoletest;
using agenttest::FakeAgent;

// Product id of the agent itself. The records built below list it as the one installed product.
constexpr uint32_t kAgent = 3;

// The agent side of the wire: the generated client of the server's agent
// service, sending a GUID in the header when given one.
class AgentClient {
public:
    // Without a GUID no user data is set at all, so the server sees a request lacking that header,
    // which is a different case from a wrong GUID.
    explicit AgentClient(int port, const std::string& guid = std::string())
        : m_endpoint("http://127.0.0.1:" + std::to_string(port)) {
        // The proxy stores just the pointer. The string is a member so that it lives as long as
        // the calls do, and the object must not be copied, since the copy would point into the
        // first one.
        m_proxy.endpoint = m_endpoint.c_str();
        // Positive values are seconds. A server that never answers makes the call fail after this
        // time instead of hanging the whole run.
        m_proxy.soap->recv_timeout = 30;
        m_proxy.soap->send_timeout = 30;
        if (!guid.empty()) m_proxy.SetUserData(guid.c_str());
    }
    // Runs while the proxy still exists, freeing what its answers allocated. Pointers taken from
    // an answer, such as a version or a task array, are therefore valid only as long as the client
    // is.
    ~AgentClient() { vCleanupSoapData(m_proxy.soap); }

    EnterpriseServer& operator*() { return m_proxy; }
    EnterpriseServer* operator->() { return &m_proxy; }
    struct soap* soap() {
        return m_proxy.soap;
    }
    int FaultCode() {
        int32_t code = 0;
        // A failure that carries no code of the server's own also ends up as kNoFault, so this
        // value alone does not prove success. The tests check the call's return value for that.
        return GetSoapFaultCode(m_proxy.soap, code) ? code : kNoFault;
    }
    std::string FaultText() {
        const char** text = soap_faultstring(m_proxy.soap);
        // Both the address and the string behind it may be null when there was no fault. The empty
        // string lets callers search the text and print it without a check of their own.
        return text && *text ? *text : std::string();
    }

private:
    EnterpriseServer m_proxy;
    std::string m_endpoint;
};

// Describes an agent on the loopback address whose port is that of the fake agent, which is where
// the server calls back. Host and display name are the same text, while the GUID is what the
// server recognizes the computer by later.
EntityInfo AgentRecord(const std::string& name, const std::string& guid, int port) {
    EntityInfo info{};
    info.id = 0;
    info.type = 3;
    info.name = "Agent";
    info.display_name = name;
    info.guid = guid;
    info.host = name;
    info.ip = "127.0.0.1";
    info.port = static_cast<xsd__uint>(port);
    info.product_ids = {kAgent};
    return info;
}

std::vector<ProductStatus> OneStatus(int product, int state, const std::string& details) {
    ProductStatus status;
    status.product_id = product;
    status.error_status = state;
    status.details = details;
    return {status};
}

class AgentOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here ends the setup and skips the test body, so no test runs against
        // a server that did not start.
        ASSERT_TRUE(server.ok()) << server.error();
        // Registrations and reports queue computer jobs; the agent operations
        // are tested without them (the jobs have tests of their own).
        SetComputerJobs(&jobs);
    }
    // The pointer is global and refers to a member of this fixture. It has to be taken back before
    // the members are destroyed, or the server, which is destroyed after the jobs object, could
    // still reach it.
    void TearDown() override { SetComputerJobs(nullptr); }
    CNodeContainer& Nodes() { return *server.Manager().GetNodeContainer(); }
    int32_t State(uint32_t id) {
        CConfigTree detail;
        // The call also fills in a detail tree. The tests need the state number alone and drop the
        // rest.
        return Nodes().GetNodeStatus(id, detail);
    }
    uint32_t Register(const std::string& name, const std::string& guid) {
        // Sends the agent's GUID in the header as well as in the record. A second registration of
        // a known GUID would otherwise be refused, and several tests register the same computer
        // again to reset it.
        AgentClient client(server.SyncPort(), guid);
        EntityInfo info = AgentRecord(name, guid, agent.Port());
        NodeInfo answer;
        EXPECT_EQ(client->registerAgent4_newplugins(&info, answer), SOAP_OK) << client.FaultText();
        return answer.id;
    }
    std::vector<NodeProductStatus> StoredStatus(uint32_t id) {
        // The node pointer is valid only under the tree lock, as the server's own threads work on
        // the same tree. The entries are copied out, so the result can be used after the lock is
        // released.
        CriticalSectionLock tree(Nodes().GetTreeLock());
        std::vector<NodeProductStatus> products;
        std::vector<NodeModuleStatus> modules;
        // The cast is unchecked, so the id must be that of a computer and not of a group. An id
        // that is not found gives an empty list, the same as a computer without a status.
        if (CNodeBase* node = Nodes().FindNode(id)) static_cast<CComputerNode*>(node)->GetStatusInfo(products, modules);
        return products;
    }

    // Trace records (message 7558) are kept in the log.
    static ServerOptions TraceLogging() {
        ServerOptions options;
        // At a less detailed level the trace records would not be written, and the checks for
        // message 7558 would fail although the server behaved as expected.
        options.config.push_back({L"general", L"log_level", L"debug"});
        return options;
    }
    ConsoleTestServer server{TraceLogging()};
    FakeAgent agent;
    computerops::RecordingJobs jobs;
};

TEST_F(AgentOperationsTest, AnAgentRegistersIntoItsFilterGroupIsCalledBackAndBecomesReachable) {
    const uint32_t berlin = Nodes().InsertGroupNode(0, L"Berlin", CNodeContainer::kNoNode, L"");
    Nodes().InsertGroupNode(0, L"Hamburg", CNodeContainer::kNoNode, L"");
    // The range begins with the agent's own address, so the filter matches. Hamburg has no filter
    // and serves as the wrong choice that must not be taken.
    server.Manager().GetGroupIpFilters()->SetFilterString(berlin, L"127.0.0.1-20");

    // No GUID in the header: an agent that registers for the first time is accepted without one,
    // because no computer holds its GUID yet.
    AgentClient client(server.SyncPort());
    EntityInfo info = AgentRecord("PC1", "G-PC1", agent.Port());
    NodeInfo answer;
    ASSERT_EQ(client->registerAgent4_newplugins(&info, answer), SOAP_OK) << client.FaultText();

    EXPECT_NE(answer.id, 0u);
    EXPECT_EQ(answer.guid, "G-PC1");
    EXPECT_EQ(answer.display_name, "PC1");
    uint32_t parent = 0;
    ASSERT_TRUE(Nodes().GetParentId(answer.id, parent));
    EXPECT_EQ(parent, berlin);
    // Exactly one call back, with the GUID just registered. The list is read straight after the
    // answer, so the call back has to be finished before the server replies.
    EXPECT_EQ(agent.Guids(), std::vector<std::string>{"G-PC1"});
    EXPECT_EQ(State(answer.id), AGENT_STATE_AGENT_REACHABLE);
    EXPECT_EQ(Nodes().GetAgentRevision(answer.id), 4u);
}

TEST_F(AgentOperationsTest, EachRegistrationFormRecordsItsRevisionAndOnlyNatSkipsTheCallBack) {
    struct Case {
        const char* form;
        // A pointer to a member function, so that one loop can run the four forms that share a
        // signature. The oldest form returns a bare id and is called separately below.
        int (EnterpriseServer::*call)(EntityInfo*, NodeInfo&);
        uint32_t revision;
        bool pull;
    };
    const Case cases[] = {
        {"registerAgent2", &EnterpriseServer::registerAgent2, 1, false},
        {"registerAgent3", &EnterpriseServer::registerAgent3, 2, false},
        {"registerAgent4", &EnterpriseServer::registerAgent4, 3, false},
        {"registerAgentNat", &EnterpriseServer::registerAgentNat, 2, true},
    };
    int calls = 0;
    for (const Case& c : cases) {
        AgentClient client(server.SyncPort());
        // Name and GUID contain the form's name, which makes each pass a first registration. With
        // a shared GUID the later passes would meet a known computer and be refused for lack of
        // the header.
        EntityInfo info = AgentRecord(std::string("PC-") + c.form, std::string("G-") + c.form, agent.Port());
        NodeInfo answer;
        ASSERT_EQ(((*client).*c.call)(&info, answer), SOAP_OK) << c.form << ": " << client.FaultText();
        EXPECT_EQ(Nodes().GetAgentRevision(answer.id), c.revision) << c.form;
        EXPECT_EQ(Nodes().GetUsePull(answer.id), c.pull) << c.form;
        if (!c.pull) ++calls;
        // The counter runs over all passes: it reads 1, 2, 3 after the first three forms and stays
        // at 3 after the NAT form. That agent is marked for pulling instead, as the server does
        // not try to reach it.
        EXPECT_EQ(agent.Calls(), calls) << c.form;
    }
    AgentClient client(server.SyncPort());
    EntityInfo info = AgentRecord("PC-old", "G-old", agent.Port());
    xsd__uint id = 0;
    ASSERT_EQ(client->registerAgent(&info, id), SOAP_OK) << client.FaultText();
    EXPECT_TRUE(Nodes().IsComputer(id));
    // Revision 0 is also what a missing record might look like, hence the check before it that the
    // id is a computer.
    EXPECT_EQ(Nodes().GetAgentRevision(id), 0u);
}

TEST_F(AgentOperationsTest, ARegistrationWithAnotherAgentsGuidInTheHeaderIsAFault) {
    AgentClient client(server.SyncPort(), "SOMEBODY-ELSE");
    EntityInfo info = AgentRecord("PC1", "G-PC1", agent.Port());
    NodeInfo answer;
    EXPECT_NE(client->registerAgent4_newplugins(&info, answer), SOAP_OK);
    // The record says one GUID and the header another. The fault carries message 31, and the
    // checks after it show that the refusal came before a node was made or the agent was called.
    EXPECT_NE(client.FaultText().find(";[31]"), std::string::npos) << client.FaultText();
    EXPECT_EQ(Nodes().CountComputers(), 0u);
    EXPECT_EQ(agent.Calls(), 0);
}

TEST_F(AgentOperationsTest, ReportsForAComputerAreTakenOnlyWithItsOwnGuid) {
    const uint32_t pc1 = Register("PC1", "G-PC1");
    Register("PC2", "G-PC2");
    const std::vector<ProductStatus> status = OneStatus(5, 2, "scanner stopped");

    struct Case {
        const char* what;
        std::string guid;
        bool taken;
    };
    const Case cases[] = {{"another computer's guid", "G-PC2", false},
                          {"an invented guid", "G-NOBODY", false},
                          {"its own guid", "G-PC1", true},
                          {"no guid", "", false}};
    for (const Case& c : cases) {
        // Each round ends by unregistering, so the next must first bring the computer back to
        // reachable. The empty report after it clears the product status that an accepted round
        // has stored. Without both, a refused round could show the results of the one before.
        Register("PC1", "G-PC1");  // back to a known state
        ASSERT_TRUE(server.Manager().GetAgentsManager()->NotifyStatus(pc1, {}, {}));
        AgentClient client(server.SyncPort(), c.guid);
        struct empty out;
        // The answer is SOAP_OK whether the report was taken or not, so the agent cannot tell a
        // refusal. Each check therefore looks at what the server holds afterwards.
        ASSERT_EQ(client->notifyStatus(pc1, status, {}, &out), SOAP_OK) << c.what;
        EXPECT_EQ(StoredStatus(pc1).size(), c.taken ? 1u : 0u) << c.what;

        xsd__uint* version = nullptr;
        ASSERT_EQ(client->getServerTaskVersion(pc1, version), SOAP_OK) << c.what;
        ASSERT_NE(version, nullptr);
        // 0xFFFFFFFF is the version given to a caller whose GUID does not match. An accepted one
        // gets any other number, so the two sides of the comparison must differ in each row.
        EXPECT_EQ(*version == 0xFFFFFFFFu, !c.taken) << c.what;

        xsd__uint id = pc1;
        ASSERT_EQ(client->unregisterAgent(&id, &out), SOAP_OK) << c.what;
        // Unregistering marks the computer unreachable but does not delete it. Later rounds can go
        // on using the same id.
        EXPECT_EQ(State(pc1) == AGENT_STATE_UNREACHABLE_WITH_AGENT, c.taken) << c.what;
    }
    EXPECT_TRUE(server.LogHasMessage(7558));
}

TEST_F(AgentOperationsTest, EveryReportWithoutTheGuidIsRefusedUnlessTheSettingTurnsTheCheckOff) {
    const uint32_t pc1 = Register("PC1", "G-PC1");
    const uint32_t lab = Nodes().InsertGroupNode(0, L"Lab", CNodeContainer::kNoNode, L"");
    uint32_t parent = 0;
    ASSERT_TRUE(Nodes().GetParentId(pc1, parent));
    struct empty out;
    // Sends one report of each kind for the same computer. Unregistering comes last because it
    // changes the state that the other reports are judged against.
    const auto reportAll = [&](AgentClient& client) {
        xsd__uint id = pc1;
        EXPECT_EQ(client->notifyStatusChange(pc1, 5, 2, &out), SOAP_OK);
        EXPECT_EQ(client->notifyError(pc1, 5, 1, const_cast<char*>("disk full"), &out), SOAP_OK);
        EXPECT_EQ(client->notifyProductsChange(pc1, {kAgent, 5}, &out), SOAP_OK);
        // The result is not checked here, unlike that of the other calls. What counts is the
        // computer's parent, which the checks below look up.
        client->notifyGroupChange(pc1, const_cast<char*>("Lab"), &out);
        EXPECT_EQ(client->notifyStatus(pc1, OneStatus(5, 2, "x"), {}, &out), SOAP_OK);
        VersionInfo version;
        version.componentName = "Agent";
        version.version = "9.9";
        EXPECT_EQ(client->notifyVersionInfo(pc1, {version}, {}, &out), SOAP_OK);
        EXPECT_EQ(client->unregisterAgent(&id, &out), SOAP_OK);
    };
    // Reads each thing that one of the reports would have changed: error state, installed
    // products, group, product status and reachability. A new kind of report in reportAll needs
    // its own check here.
    const auto unchanged = [&](const char* what) {
        EXPECT_FALSE(Nodes().HasProductErrorState(pc1, 5)) << what;
        EXPECT_FALSE(Nodes().NodeHasSoftwareID(pc1, 5, true, true)) << what;
        uint32_t now = 0;
        EXPECT_TRUE(Nodes().GetParentId(pc1, now));
        EXPECT_EQ(now, parent) << what;
        EXPECT_TRUE(StoredStatus(pc1).empty()) << what;
        EXPECT_EQ(State(pc1), AGENT_STATE_AGENT_REACHABLE) << what;
        std::vector<NodeErrorStateInfo> errors;
        Nodes().GetNodeErrorStateInfo(pc1, 5, errors);
        EXPECT_TRUE(errors.empty()) << what;
    };
    {
        AgentClient client(server.SyncPort());
        reportAll(client);
        unchanged("no header, by default");
    }
    {
        AgentClient client(server.SyncPort(), "G-OTHER");
        reportAll(client);
        unchanged("another guid");
    }
    // Changes the setting in the running server without a restart. The client below sends no GUID
    // either, so the setting is the one difference from the first block.
    server.Manager().GetServerConfig().manual_set(L"server", L"communication", L"require_agent_guid", L"false");
    AgentClient client(server.SyncPort());
    reportAll(client);
    EXPECT_EQ(StoredStatus(pc1).size(), 1u);
    ASSERT_TRUE(Nodes().GetParentId(pc1, parent));
    // The same group report that was ignored twice has now moved the computer to "Lab".
    EXPECT_EQ(parent, lab);
    EXPECT_EQ(State(pc1), AGENT_STATE_UNREACHABLE_WITH_AGENT);
}

TEST_F(AgentOperationsTest, ARegistrationNamingAKnownComputersGuidWithoutItInTheHeaderIsAFault) {
    const uint32_t pc1 = Register("PC1", "G-PC1");
    std::wstring netName;
    ASSERT_TRUE(Nodes().GetNodeNetName(pc1, netName));
    AgentClient client(server.SyncPort());
    EntityInfo info = AgentRecord("ATTACKER", "G-PC1", 9);
    NodeInfo answer;
    // The NAT form makes no call back, so the refusal rests on the header alone and not on an
    // agent that fails to answer. The stored net name and the count of one computer show that the
    // known record was neither overwritten nor doubled.
    EXPECT_NE(client->registerAgentNat(&info, answer), SOAP_OK);
    std::wstring now;
    ASSERT_TRUE(Nodes().GetNodeNetName(pc1, now));
    EXPECT_EQ(now, netName);
    EXPECT_EQ(Nodes().CountComputers(), 1u);
}

TEST_F(AgentOperationsTest, AReportForAnUnknownComputerIsAnsweredAsSuccessAndChangesNothing) {
    const uint32_t before = Nodes().CountComputers();
    AgentClient client(server.SyncPort());
    struct empty out;
    EXPECT_EQ(client->notifyStatusChange(424242, 5, 2, &out), SOAP_OK);
    EXPECT_EQ(client->notifyStatus(424242, OneStatus(5, 2, "x"), {}, &out), SOAP_OK);
    EXPECT_EQ(client->notifyProductsChange(424242, {3, 5}, &out), SOAP_OK);
    PendingOpInfoResponse next;
    EXPECT_EQ(client->getNextPendingOp(424242, next), SOAP_OK);
    // Polling for an unknown computer gets the same empty operation as a known one with nothing to
    // do. An agent cannot learn from the answer whether the id exists.
    EXPECT_EQ(next.return_.type, 0);
    EXPECT_EQ(Nodes().CountComputers(), before);
    EXPECT_TRUE(server.LogHasMessage(7558));
}

TEST_F(AgentOperationsTest, WithNothingPendingTheAgentGetsTheEmptyOperationAndIsReachable) {
    const uint32_t pc1 = Register("PC1", "G-PC1");
    // Sets the state to one that the poll must change. After registration it would already be
    // reachable, and the check below would prove nothing.
    ASSERT_TRUE(Nodes().SetComputerStatus(pc1, AGENT_STATE_AGENT_NOT_ANSWERING, false, nullptr));
    AgentClient client(server.SyncPort(), "G-PC1");
    PendingOpInfoResponse next;
    ASSERT_EQ(client->getNextPendingOp(pc1, next), SOAP_OK) << client.FaultText();
    EXPECT_EQ(next.return_.type, 0);  // ePendingOpNone
    EXPECT_EQ(next.return_.productid, 0u);
    EXPECT_EQ(State(pc1), AGENT_STATE_AGENT_REACHABLE);

    struct empty out;
    // Polling with nothing to do is normal, but confirming an operation that does not exist is a
    // fault.
    EXPECT_NE(client->removePendingOp(pc1, 77, &out), SOAP_OK);  // no such operation
}

TEST_F(AgentOperationsTest, APollingAgentTakesItsOperationsInOrderButNeverOneOfAnUnknownKind) {
    const uint32_t pc1 = Register("PC1", "G-PC1");
    CConfigTree configuration;
    configuration.AddChild(L"scan")->AddChild(L"depth", L"3");
    // The operation stored below has just an id and a product. What the agent receives as its
    // content comes from this configuration of product 5.
    ASSERT_TRUE(Nodes().SetNodesConfigData({pc1}, 5, configuration));
    CConfigTree stored;
    CConfigTree* config = stored.AddChild(L"PendingOp", L"Config");
    config->AddChild(L"ID", L"1");
    config->AddChild(L"ProductID", L"5");
    // A kind that the server does not know, placed between two known ones. It must neither be
    // handed out nor stop the command behind it.
    CConfigTree* bogus = stored.AddChild(L"PendingOp", L"Bogus");
    bogus->AddChild(L"ID", L"2");
    CConfigTree* command = stored.AddChild(L"PendingOp", L"Command");
    command->AddChild(L"ID", L"3");
    command->AddChild(L"ProductID", L"5");
    command->AddChild(L"Command")->AddChild(L"scan")->AddChild(L"deep", L"1");
    {
        // Finding the node and changing its list happen under one lock, so the tree cannot change
        // in between. Loading a tree directly is the way to get an unknown kind into the list.
        CriticalSectionLock tree(Nodes().GetTreeLock());
        static_cast<CComputerNode*>(Nodes().FindNode(pc1))->GetPendingOperations().Load(pc1, L"PC1", stored);
    }

    AgentClient client(server.SyncPort(), "G-PC1");
    struct empty out;
    PendingOpInfoResponse next;
    ASSERT_EQ(client->getNextPendingOp(pc1, next), SOAP_OK) << client.FaultText();
    EXPECT_EQ(next.return_.type, 1);  // ePendingOpConfig
    EXPECT_EQ(next.return_.pendingOpID, 1u);
    EXPECT_EQ(next.return_.productid, 5u);
    ASSERT_NE(next.return_.configData.sections, nullptr);
    ASSERT_EQ(next.return_.configData.sections->size(), 1u);
    // The tree arrives as sections with parameters: the child "scan" becomes the section, and
    // "depth" with value 3 its one parameter. The pointers are checked first because an empty list
    // may come as null.
    const Section& section = next.return_.configData.sections->front();
    EXPECT_EQ(section.name, "scan");
    ASSERT_NE(section.parameters, nullptr);
    ASSERT_EQ(section.parameters->size(), 1u);
    EXPECT_EQ(section.parameters->front().name, "depth");
    EXPECT_EQ(section.parameters->front().value, "3");
    // An operation stays in the list until the agent confirms it by id. Without this call the next
    // poll would have no reason to move on from operation 1.
    ASSERT_EQ(client->removePendingOp(pc1, 1, &out), SOAP_OK) << client.FaultText();

    PendingOpInfoResponse second;
    ASSERT_EQ(client->getNextPendingOp(pc1, second), SOAP_OK) << client.FaultText();
    // The poll passes over operation 2 and delivers number 3.
    EXPECT_EQ(second.return_.type, 2);  // ePendingOpCommand, past the unknown kind
    EXPECT_EQ(second.return_.pendingOpID, 3u);
    EXPECT_EQ(second.return_.commandData.name, "scan");
    ASSERT_EQ(client->removePendingOp(pc1, 3, &out), SOAP_OK) << client.FaultText();

    PendingOpInfoResponse last;
    ASSERT_EQ(client->getNextPendingOp(pc1, last), SOAP_OK) << client.FaultText();
    EXPECT_EQ(last.return_.type, 0);
    // An empty answer does not mean an empty list. Operation 2 remains stored although it is not
    // offered to the agent.
    EXPECT_TRUE(Nodes().HasPendingOperations(pc1)) << "the unknown one is kept";
}

TEST_F(AgentOperationsTest, AnInstallationWhosePackageIsGoneNeitherFaultsThePollNorHoldsUpTheRest) {
    const uint32_t pc1 = Register("PC1", "G-PC1");
    CConfigTree stored;
    // Placed first, so that a poll which stopped or failed at this entry would not reach the
    // command behind it.
    CConfigTree* setup = stored.AddChild(L"PendingOp", L"Setup");
    setup->AddChild(L"ID", L"1");
    setup->AddChild(L"ProductID", L"4711");
    setup->AddChild(L"SoftwareID", L"4711");  // no such package in the repository
    setup->AddChild(L"Install", L"Install");
    CConfigTree* command = stored.AddChild(L"PendingOp", L"Command");
    command->AddChild(L"ID", L"2");
    command->AddChild(L"ProductID", L"5");
    command->AddChild(L"Command")->AddChild(L"scan");
    {
        CriticalSectionLock tree(Nodes().GetTreeLock());
        static_cast<CComputerNode*>(Nodes().FindNode(pc1))->GetPendingOperations().Load(pc1, L"PC1", stored);
    }

    AgentClient client(server.SyncPort(), "G-PC1");
    struct empty out;
    PendingOpInfoResponse next;
    ASSERT_EQ(client->getNextPendingOp(pc1, next), SOAP_OK) << client.FaultText();
    // The answer is operation 2. The installation in front of it is passed over without a fault.
    EXPECT_EQ(next.return_.type, 2);  // ePendingOpCommand
    EXPECT_EQ(next.return_.pendingOpID, 2u);
    ASSERT_EQ(client->removePendingOp(pc1, 2, &out), SOAP_OK) << client.FaultText();

    PendingOpInfoResponse last;
    ASSERT_EQ(client->getNextPendingOp(pc1, last), SOAP_OK) << client.FaultText();
    EXPECT_EQ(last.return_.type, 0);
    std::vector<CConfigTree> left;
    ASSERT_TRUE(Nodes().GetAllPendingOperations(pc1, left));
    ASSERT_EQ(left.size(), 1u) << "the installation waits for its package";
    // Being passed over is not the same as being dropped: the entry is still there after both
    // polls and can go out once the package exists.
    EXPECT_EQ(left[0].GetString(), L"Setup");
}

TEST_F(AgentOperationsTest, AGroupPathThatNamesNoGroupIsAFault) {
    const uint32_t pc1 = Register("PC1", "G-PC1");
    const uint32_t lab = Nodes().InsertGroupNode(0, L"Lab", CNodeContainer::kNoNode, L"");
    AgentClient client(server.SyncPort(), "G-PC1");
    struct empty out;
    // A writable string, since the generated call takes a plain char pointer and not a constant
    // one.
    std::string path = "Lab";
    ASSERT_EQ(client->notifyGroupChange(pc1, path.data(), &out), SOAP_OK) << client.FaultText();
    uint32_t parent = 0;
    Nodes().GetParentId(pc1, parent);
    EXPECT_EQ(parent, lab);

    AgentClient other(server.SyncPort(), "G-PC1");
    // The first part names a group that exists and the second does not. The path must not be
    // resolved halfway, which would leave the computer in "Lab" and report success.
    std::string missing = "Lab/Nowhere";
    EXPECT_NE(other->notifyGroupChange(pc1, missing.data(), &out), SOAP_OK);
    EXPECT_NE(other.FaultText().find("7800"), std::string::npos) << other.FaultText();
}

TEST_F(AgentOperationsTest, DownloadsAreServedOnlyFromInsideTheSoftwareRepository) {
    namespace fs = std::filesystem;
    const fs::path data = ConsoleTestServer::DataDir();
    const fs::path software = WideToUtf8(server.Manager().GetServerSettings().GetSoftwareDirectory());
    shelltest::WriteFile(software / "17" / "setup.zip", "package bytes");
    shelltest::WriteFile(software / "17" / "empty.bin", "");
    shelltest::WriteFile(data / "secret.txt", "not for agents");
    // The link itself lies inside the repository, while the file it leads to does not. A check of
    // the path's text alone would let it pass, so the target has to be resolved.
    fs::create_symlink(data / "secret.txt", software / "17" / "link.txt");
    fs::create_directories(data / "Software-old");
    // This directory's name merely continues that of another. A comparison by leading text without
    // regard to where a path component ends could take it for a part of the repository.
    shelltest::WriteFile(data / "Software-old" / "x.bin", "beside the repository");

    struct Case {
        std::string path;
        bool served;
        std::string bytes;
    };
    const std::string sw = software.string();
    // The accepted paths come first: both kinds of separator, and an empty file, which is a valid
    // download and not an error. The others leave by "..", by link or by a neighbouring directory,
    // name a directory instead of a file, or are not under the repository at all.
    const Case cases[] = {
        {sw + "/17/setup.zip", true, "package bytes"},
        {sw + "\\17\\setup.zip", true, "package bytes"},  // as the server hands paths out
        {sw + "/17/empty.bin", true, ""},
        {sw + "/17/../../secret.txt", false, ""},
        {sw + "/17/link.txt", false, ""},
        {sw + "/17", false, ""},
        {sw, false, ""},
        {(data / "Software-old" / "x.bin").string(), false, ""},
        {(data / "secret.txt").string(), false, ""},
        {(data / "talvos.ini").string(), false, ""},
        {"/etc/passwd", false, ""},
        {"secret.txt", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // A new client for each path, so that neither a fault text nor received bytes of one case
        // can show up in the next.
        AgentClient client(server.SyncPort());
        // The receiving hooks must be in place before the call, because the attachment arrives
        // while the answer is being read.
        DimeReceiveToBuffer(client.soap());
        Server__downloadFileResponse answer{};
        const int status = client->downloadFile(c.path, answer);
        if (c.served) {
            ASSERT_EQ(status, SOAP_OK) << c.path << ": " << client.FaultText();
            std::vector<unsigned char> bytes;
            ASSERT_TRUE(DimeTakeReceivedBuffer(client.soap(), answer.file.__ptr, bytes)) << c.path;
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.path;
            ASSERT_NE(answer.file.options, nullptr);
            // In a DIME options field, two bytes of type and two of length come before the value,
            // so the name starts at offset 4.
            EXPECT_STREQ(answer.file.options + 4, "File") << c.path;
        } else {
            EXPECT_NE(status, SOAP_OK) << c.path;
            // All refusals carry the same message, so the answer does not reveal whether a path
            // exists outside the repository. The check after it makes sure that no file content
            // slips into the text.
            EXPECT_NE(client.FaultText().find("7115"), std::string::npos) << c.path << ": " << client.FaultText();
            EXPECT_EQ(client.FaultText().find("not for agents"), std::string::npos);
        }
        DimeClearHooks(client.soap());
    }
}

TEST_F(AgentOperationsTest, TheAgentsOwnOperationsAreNotServedByTheServer) {
    // This is the client for the other direction, normally used by the server to call an agent.
    // Pointed at the server's own port, its request must meet no handler.
    EnterpriseAgent client(agent_namespaces);
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(server.SyncPort());
    client.endpoint = endpoint.c_str();
    struct empty out;
    EXPECT_NE(client.ping(&out), SOAP_OK);
    int32_t code = 0;
    ASSERT_TRUE(GetSoapFaultCode(client.soap, code));
    // The general SOAP_FAULT code, which means that the server did reply. A connection that failed
    // would give no such answer and would prove nothing about the operation.
    EXPECT_EQ(code, SOAP_FAULT);
    vCleanupSoapData(client.soap);
}

TEST_F(AgentOperationsTest, AnAgentGetsTheServerTasksOfItsComputerAndTheGroupsAbove) {
    const uint32_t pc1 = Register("PC1", "G-PC1");
    uint32_t group = 0;
    Nodes().GetParentId(pc1, group);
    CServerTasks& table = *server.Manager().GetServerTasks();
    auto versionOf = [&](uint32_t id) {
        // Each query uses its own client, since the version pointer belongs to the client's
        // memory. The number is copied into the return value before that memory is freed.
        AgentClient client(server.SyncPort(), "G-PC1");
        xsd__uint* version = nullptr;
        EXPECT_EQ(client->getServerTaskVersion(id, version), SOAP_OK) << client.FaultText();
        return version ? *version : 0u;
    };
    auto add = [&](uint32_t node, const wchar_t* name) {
        ServerTaskData task;
        task.TaskName = name;
        // A task without a node is one that the server runs for itself and has another type than
        // those for nodes. It is added to show that it does not reach an agent.
        table.AddTask(node == kServerTaskNoNode ? kServerTaskCheckUpdate : kServerTaskOnNodes, node, task, nullptr,
                      0xFFFFFFFFu);
    };
    const uint32_t before = versionOf(pc1);
    add(group, L"update");
    // A task on its group gives the computer a new version as well.
    EXPECT_NE(versionOf(pc1), before);
    add(pc1, L"scan");
    // Node 0 is the root, which lies above each group, so this task applies to the computer as
    // well.
    add(0, L"report");
    add(kServerTaskNoNode, L"server's own");
    std::set<std::string> names;
    {
        AgentClient client(server.SyncPort(), "G-PC1");
        TaskArrayResponse answer;
        ASSERT_EQ(client->getAllServerTasks(pc1, answer), SOAP_OK) << client.FaultText();
        if (answer.return_.array)
            for (const Task& task : *answer.return_.array) names.insert(task.name);
    }
    // One task each from the computer, its group and the root. A set is compared, so the order of
    // delivery does not matter.
    EXPECT_EQ(names, (std::set<std::string>{"scan", "update", "report"}));
    {
        // Another computer's guid gets nothing.
        AgentClient client(server.SyncPort(), "G-OTHER");
        TaskArrayResponse answer;
        ASSERT_EQ(client->getAllServerTasks(pc1, answer), SOAP_OK) << client.FaultText();
        EXPECT_TRUE(!answer.return_.array || answer.return_.array->empty());
    }
}

TEST_F(AgentOperationsTest, ProductInformationAndSetupFilesComeFromTheRepository) {
    CSoftwareRepository* repository = server.Manager().GetSoftwareRepository();
    ASSERT_NE(repository, nullptr);
    CSoftwarePackageInfo entry;
    entry.SetId(1201);
    entry.SetName(L"Scanner");
    entry.SetInstaller(L"scanner.zip");
    entry.SetPlugin(L"scanplug.so");
    entry.SetTemplateFile(L"template.xml");
    entry.GetFiles() = {L"scanner.zip", L"scanplug.so", L"template.xml"};
    uint32_t id = 0;
    // Adding the entry records the package but does not supply its files. The archive is written
    // by hand afterwards, to the path that the repository gives for it.
    ASSERT_TRUE(repository->AddSoftware(entry, id));
    const std::string setup = "the installer archive";
    const std::filesystem::path setupPath = WideToUtf8(repository->GetPackageFilePath(entry, L"scanner.zip"));
    shelltest::WriteFile(setupPath, setup);

    {
        // No computer is registered in this test and no GUID is sent. Product information and
        // setup files are handed out without either.
        AgentClient client(server.SyncPort());
        BasicProductResponse info;
        ASSERT_EQ(client->getProductInfo2(7, 1201, info), SOAP_OK) << client.FaultText();
        EXPECT_EQ(info.return_.product_id, 1201u);
        EXPECT_EQ(info.return_.product_name, "Scanner");
        EXPECT_EQ(info.return_.plugin_name, "scanplug.so");
        EXPECT_EQ(info.return_.setup_name, "scanner.zip");
    }
    {
        AgentClient client(server.SyncPort());
        Server__getSetupFile2Response file{};
        ASSERT_EQ(client->getSetupFile2(7, 1201, file), SOAP_OK) << client.FaultText();
        // The bytes are taken by their given length, as the attachment is binary data and need not
        // end with a zero.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(file.file.__ptr), file.file.__size), setup);
    }
    {
        AgentClient client(server.SyncPort());
        Server__getSetupFile2Response file{};
        EXPECT_NE(client->getSetupFile2(7, 4711, file), SOAP_OK);
        EXPECT_NE(client.FaultText().find("[6004]"), std::string::npos) << client.FaultText();
    }
    const std::string digest = "a1b4ba8e0f1cf2d36c7c4d5c6bd2d8f4";
    std::string actual = WideToUtf8(GetFileMd5Hex(Utf8ToWide(setupPath.string())));
    std::string upper = actual;
    // toupper is defined only for values of an unsigned char, hence the inner cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Status 1 stands for a matching digest and 0 for a different one, with upper case hex counted
    // as different. An unknown product gives 2, and a file type or file that is not there gives 3.
    // The row that deletes the archive must stay last, since the others need it.
    const struct {
        uint32_t product;
        int fileType;
        std::string md5;
        bool removeFirst;
        int status;
    } cases[] = {
        {1201, 0, actual, false, 1}, {1201, 0, upper, false, 0},  {1201, 0, digest, false, 0},
        {1201, 5, actual, false, 3}, {4711, 0, actual, false, 2}, {1201, 0, actual, true, 3},
    };
    for (const auto& c : cases) {
        if (c.removeFirst) std::filesystem::remove(setupPath);
        AgentClient client(server.SyncPort());
        // Starts at a value that is none of the four results, so an answer that was not filled in
        // fails the comparison.
        ProductFileValidationStatus status = -1;
        ASSERT_EQ(client->getValidateProductFile(c.product, c.fileType, c.md5, status), SOAP_OK);
        EXPECT_EQ(status, c.status) << c.product << " " << c.fileType << " " << c.md5;
    }
    // Takes the package out again, so that its id is free in the repository after the test.
    repository->RemoveSoftware(1201);
}

}  // namespace
