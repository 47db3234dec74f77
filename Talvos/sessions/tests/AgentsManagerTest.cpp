// The agents registry over a real node tree: registration into the tree, the
// call back to a stand-in agent on loopback, who may report for a computer,
// what agents report, and the listener tables that wait for agent events.

#include "sessions/CAgentConnectEventID.h"
#include "sessions/CAgentEventID.h"
#include "sessions/CAgentProductEventID.h"
#include "sessions/AgentStateProbes.h"
#include "sessions/CAgentsManager.h"
#include "sessions/CProductAddRemoveEventID.h"

#include "AgentTestSupport.h"

#include "nodes/AgentStates.h"
#include "nodes/CGroupIpFilters.h"
#include "nodes/CNodeContainer.h"
#include "nodes/IAgentConnection.h"

#include "service/NetTools.h"

#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"
#include "service/tests/ShellTestSupport.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>

namespace {

using agenttest::CapturingLog;
using agenttest::FakeAgent;

constexpr uint32_t kAgent = 3;

// Adds its events to an int of the test. The listener table owns the listener and may destroy it,
// so the count is kept outside, where it can still be read. The int must outlive the table entry.
class CountingListener : public CEventListener {
public:
    explicit CountingListener(int& count) : m_count(count) {}
    void OnEvent() override { ++m_count; }

private:
    int& m_count;
};

// The address is handed over in network byte order, but INADDR_LOOPBACK is in host order, hence
// htonl.
CIpAddress Loopback() { return CIpAddress(htonl(INADDR_LOOPBACK)); }

class AgentsManagerTest : public ::testing::Test {
protected:
    // The fixture is constructed anew for every test, so the messages are loaded again each time,
    // before SetUp makes the log and the manager.
    AgentsManagerTest() { agenttest::UseServerMessages(); }

    void SetUp() override {
        // As in a program of its own: a server stopped by an earlier test
        // of the program leaves the process marked as shutting down.
        ClearServerShuttingDown();
        container.SetLogDirectory(dir.wpath());
        config = std::make_unique<CServerServiceConfig>(dir.wfile("vek.conf"));
        SetServerConfig(config.get());
        // The filters ask the tree for a group's name through this callback, so the tree has to
        // live longer than they do.
        filters = std::make_unique<CGroupIpFilters>(dir.wfile("IpFilter.ini"), [this](uint32_t id, std::wstring& name) {
            return container.GetNodeName(id, name);
        });
        SetGroupIpFilters(filters.get());
        log = std::make_unique<CapturingLog>();
        manager = std::make_unique<CAgentsManager>(container, *log);
    }
    void TearDown() override {
        // The manager goes first, while the process-wide pointers are still set. The pointers are
        // cleared next, because the objects behind them die with the fixture and the following
        // test must not find them.
        manager.reset();
        SetGroupIpFilters(nullptr);
        SetServerConfig(nullptr);
    }

    // Stands for what the server knows of a request's sender. An empty GUID means that the request
    // carried none, which is not the same as carrying a wrong one.
    AgentCaller Caller(const std::wstring& guid = std::wstring()) {
        AgentCaller caller;
        caller.address = Loopback();
        caller.hostName = L"localhost";
        caller.hasGuid = !guid.empty();
        caller.guid = guid;
        return caller;
    }
    // The GUID here is the one in the body of the registration. The caller's GUID is separate, and
    // the tests of refused registrations let the two differ. The product list holds the agent
    // alone, so other products appear only when a test reports them.
    EntityRecord Registration(const std::wstring& name, const std::wstring& guid, uint32_t port) {
        EntityRecord record;
        record.type = 3;
        record.name = L"Agent";
        record.displayName = name;
        record.host = name;
        record.guid = guid;
        record.ip = L"127.0.0.1";
        record.port = port;
        record.productIds = {kAgent};
        return record;
    }
    // As an agent does: with its GUID, when it has one, in the header.
    RegisteredNodeInfo Register(const EntityRecord& record, bool behindNat = false,
                                uint32_t revision = CAgentsManager::kInterfaceVersionNewPlugins) {
        // Expects success. Registrations that should be refused call RegisterAgent directly
        // instead.
        RegisteredNodeInfo answer;
        EXPECT_TRUE(manager->RegisterAgent(Caller(record.guid), record, answer, behindNat, revision));
        return answer;
    }
    int32_t State(uint32_t id) {
        CConfigTree detail;
        return container.GetNodeStatus(id, detail);
    }
    uint32_t ParentOf(uint32_t id) {
        // Preset, so that a lookup that sets nothing yields kNoNode and matches no real group.
        uint32_t parent = CNodeContainer::kNoNode;
        container.GetParentId(id, parent);
        return parent;
    }
    // A port on loopback where nothing listens.
    static uint32_t DeadPort() {
        // The port field stays 0, so bind lets the system choose a free port and getsockname reads
        // it back. The socket never listens and is closed at once, so a later connection to the
        // port is refused.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        // The system reports the port in network byte order, while registrations carry it in host
        // order.
        return ntohs(address.sin_port);
    }

    // Members are destroyed in reverse order, so the order here matters: the manager goes before
    // the log and the tree it was given, the filters before the tree their callback asks, and the
    // directory with the files last.
    shelltest::TempDir dir;
    CNodeContainer container{0};
    std::unique_ptr<CServerServiceConfig> config;
    std::unique_ptr<CGroupIpFilters> filters;
    std::unique_ptr<CapturingLog> log;
    std::unique_ptr<CAgentsManager> manager;
};

// ---- registration ----------------------------------------------------------------------

TEST_F(AgentsManagerTest, ANewAgentGoesIntoItsFilterGroupIsCalledBackWithItsGuidAndIsReachable) {
    const uint32_t berlin = container.InsertGroupNode(0, L"Berlin", CNodeContainer::kNoNode, L"");
    container.InsertGroupNode(0, L"Hamburg", CNodeContainer::kNoNode, L"");
    filters->SetFilterString(berlin, L"127.0.0.1-9");
    FakeAgent agent;
    int connected = 0;
    // Added before the registration, since the event is signalled while RegisterAgent runs. The
    // key is the GUID because the computer has no id yet.
    manager->GetAgentConnectListeners().AddListener(CAgentConnectEventID(L"GUID-PC1"),
                                                    std::make_unique<CountingListener>(connected));

    const RegisteredNodeInfo answer = Register(Registration(L"PC1", L"GUID-PC1", agent.Port()));

    EXPECT_TRUE(container.IsComputer(answer.id));
    EXPECT_EQ(ParentOf(answer.id), berlin);
    EXPECT_EQ(answer.displayName, L"PC1");
    EXPECT_EQ(answer.guid, L"GUID-PC1");
    // Comparing the whole list checks two things at once: there was exactly one call back, and it
    // carried the agent's GUID.
    EXPECT_EQ(agent.Guids(), std::vector<std::string>{"GUID-PC1"});
    EXPECT_EQ(State(answer.id), AGENT_STATE_AGENT_REACHABLE);
    EXPECT_TRUE(container.NodeHasSoftwareID(answer.id, kAgent, true, true));
    EXPECT_EQ(container.GetAgentRevision(answer.id), CAgentsManager::kInterfaceVersionNewPlugins);
    EXPECT_FALSE(container.GetUsePull(answer.id));
    EXPECT_EQ(connected, 1);
}

TEST_F(AgentsManagerTest, WithoutAMatchingFilterTheComputerGoesIntoTheNewComputersGroup) {
    FakeAgent agent;
    const RegisteredNodeInfo first = Register(Registration(L"PC1", L"G1", agent.Port()));
    const RegisteredNodeInfo second = Register(Registration(L"PC2", L"G2", agent.Port()));

    uint32_t group = CNodeContainer::kNoNode;
    // The test never inserts this group, so finding it directly under node 0 shows that the
    // registration made it.
    ASSERT_TRUE(container.FindChildByName(0, L"New computers", group));
    EXPECT_EQ(ParentOf(first.id), group);
    EXPECT_EQ(ParentOf(second.id), group);  // the group is made once
}

TEST_F(AgentsManagerTest, ANewAgentWithoutGuidGetsOneFromTheServer) {
    FakeAgent agent;
    const RegisteredNodeInfo answer = Register(Registration(L"PC1", L"", agent.Port()));
    ASSERT_FALSE(answer.guid.empty());
    EXPECT_EQ(container.GetComputerUUIDString(answer.id), answer.guid);
    // The agent sent no GUID, so the one in the call back can only be the one the server has just
    // made up. It must equal both the answer and what the tree stores.
    EXPECT_EQ(agent.Guids(), std::vector<std::string>{WideToUtf8(answer.guid)});
}

// The jobs a registration starts call the agent only once it holds the
// answer: an agent that registered without its computer's id or without a
// GUID is waited for until it reports with them.
TEST_F(AgentsManagerTest, JobsWaitUntilTheAgentReportsWithTheIdAndGuidOfItsAnswer) {
    using std::chrono::milliseconds;
    FakeAgent agent;
    struct Case {
        const char* what;
        bool sameIdAndGuid;  // the registration already names the answer's id and GUID
        bool reports;        // the agent reports with them afterwards
        bool held;
    };
    const Case cases[] = {
        {"a new agent that then reports", false, true, true},
        {"a new agent that never reports", false, false, false},
        {"an agent that registers with its id and GUID", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first twelve characters are the same in the first two cases, so both register as
        // "PC-a new agent ". The second still gets a computer of its own, because the first one
        // already holds a GUID by then.
        EntityRecord record = Registration(L"PC-" + Utf8ToWide(c.what).substr(0, 12), L"", agent.Port());
        RegisteredNodeInfo answer = Register(record);
        if (c.sameIdAndGuid) {
            // The first answer supplies the id and the GUID. Registering again with both proves
            // that the agent holds them, so no later report is needed.
            record.id = answer.id;
            record.guid = answer.guid;
            answer = Register(record);
        }
        if (c.reports) {
            // A report with another GUID proves nothing.
            EXPECT_FALSE(manager->CheckAgentComputer(Caller(L"not-the-guid"), answer.id));
            ASSERT_TRUE(manager->CheckAgentComputer(Caller(answer.guid), answer.id));
        }
        // Only the case that never reports uses up the 50 milliseconds. In the other two the proof
        // is there before the wait begins.
        EXPECT_EQ(manager->WaitUntilAgentHoldsAnswer(answer.id, milliseconds(50)), c.held);
        // A wait that ran out is not repeated for the next job.
        EXPECT_TRUE(manager->WaitUntilAgentHoldsAnswer(answer.id, milliseconds(0)));
    }
}

TEST_F(AgentsManagerTest, AnAgentThatDoesNotAnswerIsMarkedWithAnErrorOfTheAgentProduct) {
    // The registration itself succeeds although the call back fails: the computer is entered and
    // the failure is kept as its state and as an error entry.
    const RegisteredNodeInfo answer = Register(Registration(L"PC1", L"G1", DeadPort()));
    EXPECT_EQ(State(answer.id), AGENT_STATE_AGENT_NOT_ANSWERING);
    std::vector<NodeErrorStateInfo> errors;
    container.GetNodeErrorStateInfo(answer.id, kAgent, errors);
    ASSERT_EQ(errors.size(), 1u);
    // The id is searched for without its closing bracket, so more text may follow the number.
    EXPECT_NE(errors[0].entry.text.find(L";[7413"), std::wstring::npos) << errors[0].entry.text;
}

TEST_F(AgentsManagerTest, AnAgentBehindNatIsNeverCalledBackAndUsesPullMode) {
    FakeAgent agent;
    const RegisteredNodeInfo answer =
        Register(Registration(L"PC1", L"G1", agent.Port()), true, CAgentsManager::kInterfaceVersionNat);
    EXPECT_EQ(agent.Calls(), 0);
    EXPECT_TRUE(container.GetUsePull(answer.id));
    EXPECT_EQ(container.GetAgentRevision(answer.id), CAgentsManager::kInterfaceVersionNat);

    // The same agent later registers as a pushed agent of revision 4.
    const RegisteredNodeInfo again = Register(Registration(L"PC1", L"G1", agent.Port()));
    EXPECT_EQ(again.id, answer.id);
    EXPECT_FALSE(container.GetUsePull(answer.id));
    EXPECT_EQ(container.GetAgentRevision(answer.id), CAgentsManager::kInterfaceVersionNewPlugins);
    // The count covers both registrations: none for the one behind NAT, one for the one that can
    // be reached.
    EXPECT_EQ(agent.Calls(), 1);
}

TEST_F(AgentsManagerTest, AKnownAgentKeepsItsComputerAfterARenameAndAnotherAgentOfTheNameGetsANewOne) {
    FakeAgent agent;
    const RegisteredNodeInfo first = Register(Registration(L"PC1", L"G1", agent.Port()));
    // Changes the name in the tree only. The agent goes on registering as PC1 and must be found by
    // its GUID.
    ASSERT_TRUE(container.RenameNode(first.id, L"Front desk"));

    const RegisteredNodeInfo again = Register(Registration(L"PC1", L"G1", agent.Port()));
    EXPECT_EQ(again.id, first.id);

    // The name now belongs to the computer of G1. An agent with another GUID gets a node of its
    // own, with _1 added to keep the names apart.
    const RegisteredNodeInfo other = Register(Registration(L"Front desk", L"G2", agent.Port()));
    EXPECT_NE(other.id, first.id);
    EXPECT_EQ(other.displayName, L"Front desk_1");
    EXPECT_EQ(container.GetComputerUUIDString(first.id), L"G1");
}

TEST_F(AgentsManagerTest, AComputerWithAnAgentOfItsOwnIsTakenByNameOnlyWhenTheSettingSaysSo) {
    FakeAgent agent;
    const RegisteredNodeInfo first = Register(Registration(L"PC1", L"G1", agent.Port()));

    // Without the agent's id a registration of the same name cannot take
    // over (and so re-address) the computer.
    const RegisteredNodeInfo stranger = Register(Registration(L"PC1", L"", agent.Port()));
    EXPECT_NE(stranger.id, first.id);
    EXPECT_EQ(stranger.displayName, L"PC1_1");
    EXPECT_EQ(container.GetComputerUUIDString(first.id), L"G1");

    // From here on the name alone is enough: the agent with G9 takes over PC1, and its GUID
    // replaces G1 on the same node.
    config->manual_set(L"server", L"general", L"match_for_hostname", L"true");
    const RegisteredNodeInfo taken = Register(Registration(L"PC1", L"G9", agent.Port()));
    EXPECT_EQ(taken.id, first.id);
    EXPECT_EQ(container.GetComputerUUIDString(first.id), L"G9");
}

TEST_F(AgentsManagerTest, AComputerInsertedByAConsoleIsTakenByTheFirstAgentOfItsName) {
    // A computer inserted this way has no agent GUID yet. That is why the name is enough here
    // without match_for_hostname, unlike for a computer that already has an agent.
    const uint32_t inserted = container.AddComputerNode(0, L"PC7", L"PC7", CNodeContainer::kNoNode, L"", false);
    FakeAgent agent;
    const RegisteredNodeInfo answer = Register(Registration(L"PC7", L"G7", agent.Port()));
    EXPECT_EQ(answer.id, inserted);
    EXPECT_EQ(container.GetComputerUUIDString(inserted), L"G7");
    EXPECT_EQ(State(inserted), AGENT_STATE_AGENT_REACHABLE);
}

TEST_F(AgentsManagerTest, ARegistrationNamingAKnownGuidMustCarryItInTheHeader) {
    FakeAgent agent;
    const RegisteredNodeInfo pc = Register(Registration(L"PC1", L"G1", agent.Port()));
    std::wstring netName;
    // The stored network name is kept for comparison: a refused registration must not redirect the
    // computer to the host it names.
    ASSERT_TRUE(container.GetNodeNetName(pc.id, netName));
    const size_t computers = container.CountComputers();
    FakeAgent other;
    // The two ways to fail: no GUID in the header at all, and the GUID of somebody else. The body
    // names G1 both times.
    for (const std::wstring header : {L"", L"G2"}) {
        SCOPED_TRACE(WideToUtf8(header));
        EntityRecord takeover = Registration(L"ELSEWHERE", L"G1", other.Port());
        RegisteredNodeInfo answer;
        EXPECT_FALSE(
            manager->RegisterAgent(Caller(header), takeover, answer, true, CAgentsManager::kInterfaceVersionNat));
        std::wstring now;
        ASSERT_TRUE(container.GetNodeNetName(pc.id, now));
        EXPECT_EQ(now, netName);
        // The refusal must not fall back to entering ELSEWHERE as a new computer either.
        EXPECT_EQ(container.CountComputers(), computers);
    }
    EXPECT_EQ(other.Calls(), 0);
    // The agent itself, with its GUID in the header, is taken.
    EXPECT_EQ(Register(Registration(L"PC1-NEW", L"G1", agent.Port())).id, pc.id);
    // An agent new to the server may name a GUID of its own without a header.
    RegisteredNodeInfo fresh;
    EXPECT_TRUE(manager->RegisterAgent(Caller(), Registration(L"PC2", L"G-NEW", agent.Port()), fresh, false,
                                       CAgentsManager::kInterfaceVersionNewPlugins));
    EXPECT_NE(fresh.id, pc.id);
}

// A registry whose clock the test moves.
class ClockedAgentsManager : public CAgentsManager {
public:
    using CAgentsManager::CAgentsManager;
    // Seconds, moved forward by hand. Both the hourly bound and the pause between log lines are
    // measured by this clock, so the test passes an hour without waiting.
    int64_t now = 1000000;

protected:
    int64_t NowSeconds() const override { return now; }
};

TEST_F(AgentsManagerTest, NewComputersAreBoundedPerAddressWithinAnHour) {
    FakeAgent agent;
    // Registered through the fixture's first manager and before the bound is set. The computer is
    // therefore known in the tree but takes none of the two places that the clocked manager grants
    // below.
    const RegisteredNodeInfo known =
        Register(Registration(L"K1", L"GK", agent.Port()), true, CAgentsManager::kInterfaceVersionNat);
    config->manual_set(L"server", L"communication", L"max_new_agents_per_address", L"2");
    const std::string logPath = WideToUtf8(dir.wfile("bound.log"));
    CKvLogger logger;
    logger.initlog(Utf8ToWide(logPath), CKvLoggerConfiguration(KvLogInfo));
    CKvLogger::setInstance(&logger);
    auto clocked = std::make_unique<ClockedAgentsManager>(container, *log);
    // The fixture's pointer has the base type, so this reference is kept to reach the clock after
    // the move.
    ClockedAgentsManager& registry = *clocked;
    manager = std::move(clocked);
    AgentCaller second = Caller();
    second.address = CIpAddress(htonl(0x7F000002));  // 127.0.0.2
    // Without a GUID and with a fresh name, every call asks for a new computer. Registering as
    // behind NAT avoids the call back.
    const auto registerFrom = [&](const AgentCaller& caller, const std::wstring& name) {
        RegisteredNodeInfo answer;
        return manager->RegisterAgent(caller, Registration(name, L"", agent.Port()), answer, true,
                                      CAgentsManager::kInterfaceVersionNat);
    };
    // Reads the log file anew on each call and counts the refusals written so far.
    const auto refusalLines = [&] {
        const std::string text = shelltest::ReadFile(logPath);
        size_t count = 0;
        for (size_t at = text.find("refused:"); at != std::string::npos; at = text.find("refused:", at + 1)) ++count;
        return count;
    };

    EXPECT_TRUE(registerFrom(Caller(), L"A1"));
    EXPECT_TRUE(registerFrom(Caller(), L"A2"));
    EXPECT_THROW(registerFrom(Caller(), L"A3"), Exception);
    EXPECT_THROW(registerFrom(Caller(), L"A4"), Exception);
    // K1, A1 and A2. The refused A3 and A4 left nothing in the tree.
    EXPECT_EQ(container.CountComputers(), 3u);
    EXPECT_EQ(refusalLines(), 1u);             // once a minute per address
    EXPECT_TRUE(registerFrom(second, L"B1"));  // other addresses are not held up
    // A known computer registers again whatever the bound.
    EXPECT_EQ(Register(Registration(L"K1", L"GK", agent.Port()), true, CAgentsManager::kInterfaceVersionNat).id,
              known.id);

    // 61 seconds later the minute for the log line is over but the hour for the bound is not: A5
    // is still refused, and the refusal is logged a second time.
    registry.now += 61;
    EXPECT_THROW(registerFrom(Caller(), L"A5"), Exception);
    EXPECT_EQ(refusalLines(), 2u);
    // Now 3661 seconds after A1 and A2, so both have dropped out of the hour and the address may
    // add a computer again.
    registry.now += 3600;
    EXPECT_TRUE(registerFrom(Caller(), L"A6"));
    // The logger is a local object while the manager lives on until TearDown, so the process-wide
    // pointer has to be cleared before this function returns.
    CKvLogger::setInstance(nullptr);
}

TEST_F(AgentsManagerTest, ARegistrationWhoseHeaderGuidIsNotItsOwnIsRefused) {
    FakeAgent agent;
    RegisteredNodeInfo answer;
    // Neither GUID is known to the server here. The contradiction between header and body is
    // enough for the refusal, which comes before a node is made or the agent is called.
    EXPECT_FALSE(manager->RegisterAgent(Caller(L"OTHER"), Registration(L"PC1", L"G1", agent.Port()), answer, false,
                                        CAgentsManager::kInterfaceVersionNewPlugins));
    EXPECT_EQ(container.CountComputers(), 0u);
    EXPECT_EQ(agent.Calls(), 0);
    EXPECT_TRUE(manager->RegisterAgent(Caller(L"G1"), Registration(L"PC1", L"G1", agent.Port()), answer, false,
                                       CAgentsManager::kInterfaceVersionNewPlugins));
}

TEST_F(AgentsManagerTest, AReRegistrationMovesTheComputerIntoTheGroupItsFilterNowNames) {
    FakeAgent agent;
    const RegisteredNodeInfo answer = Register(Registration(L"PC1", L"G1", agent.Port()));
    const uint32_t lab = container.InsertGroupNode(0, L"Lab", CNodeContainer::kNoNode, L"");
    filters->SetFilterString(lab, L"127.0.0.0-255");

    // The filter was added after the computer had been placed. The same registration is sent
    // again, and the group is chosen anew for the known computer instead of being kept.
    Register(Registration(L"PC1", L"G1", agent.Port()));
    EXPECT_EQ(ParentOf(answer.id), lab);
}

// ---- who may report for a computer --------------------------------------------------------

TEST_F(AgentsManagerTest, OnlyACallerWithoutGuidOrWithTheComputersOwnIsTaken) {
    FakeAgent agent;
    const RegisteredNodeInfo pc = Register(Registration(L"PC1", L"G1", agent.Port()));
    const uint32_t group = ParentOf(pc.id);

    struct Case {
        const char* what;
        uint32_t id;
        std::wstring guid;
        const wchar_t* setting;
        bool accepted;
    };
    // The setting is on unless it is plainly switched off: "false", "0" and "FALSE" let a caller
    // without a GUID through, while an empty or unreadable value keeps the demand. A wrong GUID,
    // an unknown id and a group are refused even when it is off.
    const Case cases[] = {
        {"own guid, setting off", pc.id, L"G1", L"false", true},
        {"no guid, setting off", pc.id, L"", L"0", true},
        {"another guid, setting off", pc.id, L"G2", L"FALSE", false},
        {"unknown id, setting off", 99999, L"", L"false", false},
        {"a group, setting off", group, L"", L"false", false},
        {"no guid by default", pc.id, L"", L"", false},
        {"no guid, setting on", pc.id, L"", L"true", false},
        {"no guid, setting unreadable", pc.id, L"", L"perhaps", false},
        {"own guid by default", pc.id, L"G1", L"", true},
        {"another guid by default", pc.id, L"G2", L"", false},
    };
    for (const Case& c : cases) {
        config->manual_set(L"server", L"communication", L"require_agent_guid", c.setting);
        // Each case gets a log of its own, so that a refusal recorded by an earlier case cannot
        // count for this one.
        log = std::make_unique<CapturingLog>();
        manager = std::make_unique<CAgentsManager>(container, *log);
        EXPECT_EQ(manager->CheckAgentComputer(Caller(c.guid), c.id), c.accepted) << c.what;
        // The record and the result must agree: a refusal is logged and an accepted caller leaves
        // no such record.
        EXPECT_EQ(log->HasMessage(7558), !c.accepted) << c.what << "\n" << WideToUtf8(log->All());
    }
}

// ---- what agents report ---------------------------------------------------------------------

TEST_F(AgentsManagerTest, ProductListenersHearOnlyTheChangeTheyWaitFor) {
    FakeAgent agent;
    const RegisteredNodeInfo pc = Register(Registration(L"PC1", L"G1", agent.Port()));
    int added = 0;
    int removed = 0;
    int otherComputer = 0;
    // The key names the computer, the product and the direction of the change. The third listener
    // waits for the same product on another id and must stay silent throughout.
    manager->GetProductAddedListeners().AddListener(CProductAddRemoveEventID(pc.id, 5, true),
                                                    std::make_unique<CountingListener>(added));
    manager->GetProductRemovedListeners().AddListener(CProductAddRemoveEventID(pc.id, 5, false),
                                                      std::make_unique<CountingListener>(removed));
    manager->GetProductAddedListeners().AddListener(CProductAddRemoveEventID(pc.id + 1, 5, true),
                                                    std::make_unique<CountingListener>(otherComputer));

    // The agent product is already listed from the registration, so product 5 is the only change.
    ASSERT_TRUE(manager->NotifyProductsChange(pc.id, {kAgent, 5}));
    EXPECT_EQ(added, 1);
    EXPECT_EQ(removed, 0);
    ASSERT_TRUE(manager->NotifyProductsChange(pc.id, {kAgent, 5}));  // no change: nobody is told
    EXPECT_EQ(added, 1);

    // The list is the full set of products, not a difference: leaving out 5 is what reports its
    // removal.
    ASSERT_TRUE(manager->NotifyProductsChange(pc.id, {kAgent}));
    EXPECT_EQ(added, 1);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(otherComputer, 0);
    EXPECT_FALSE(container.NodeHasSoftwareID(pc.id, 5, true, true));
}

TEST_F(AgentsManagerTest, AnEmptyProductListMeansTheAgentIsGone) {
    FakeAgent agent;
    const RegisteredNodeInfo pc = Register(Registration(L"PC1", L"G1", agent.Port()));
    // An empty list goes further than a list without product 5: it takes the agent itself away,
    // and with it the stored GUID.
    ASSERT_TRUE(manager->NotifyProductsChange(pc.id, {}));
    EXPECT_EQ(State(pc.id), AGENT_STATE_REACHABLE_NO_AGENT);
    EXPECT_TRUE(container.GetComputerUUIDString(pc.id).empty());
}

TEST_F(AgentsManagerTest, TheAgentIdStaysWhileSomebodyWaitsForThatAgentToRegister) {
    FakeAgent agent;
    const RegisteredNodeInfo pc = Register(Registration(L"PC1", L"G1", agent.Port()));
    int connected = 0;
    // With a listener waiting for G1 the same empty report keeps the GUID, so that the agent can
    // be recognised when it registers again.
    manager->GetAgentConnectListeners().AddListener(CAgentConnectEventID(L"G1"),
                                                    std::make_unique<CountingListener>(connected));
    ASSERT_TRUE(manager->NotifyProductsChange(pc.id, {}));
    EXPECT_EQ(container.GetComputerUUIDString(pc.id), L"G1");
}

TEST_F(AgentsManagerTest, StatusChangesEnterAndLeaveTheProductErrorState) {
    FakeAgent agent;
    const RegisteredNodeInfo pc = Register(Registration(L"PC1", L"G1", agent.Port()));
    // 2 and 3 (not ok, out of date) are errors; 0 and 1 (not available, ok) are not.
    for (const auto& [state, inError] :
         std::vector<std::pair<uint32_t, bool>>{{2, true}, {1, false}, {3, true}, {0, false}}) {
        ASSERT_TRUE(manager->NotifyStatusChange(pc.id, 5, state));
        EXPECT_EQ(container.HasProductErrorState(pc.id, 5), inError) << state;
    }
    EXPECT_FALSE(manager->NotifyStatusChange(99999, 5, 2));
}

TEST_F(AgentsManagerTest, AnAwaitedErrorIsSignalledAndAnUnawaitedOneIsOnlyRecorded) {
    FakeAgent agent;
    const RegisteredNodeInfo pc = Register(Registration(L"PC1", L"G1", agent.Port()));
    int errors = 0;
    manager->GetProductErrorListeners().AddListener(CAgentProductEventID(pc.id, 5),
                                                    std::make_unique<CountingListener>(errors));
    ASSERT_TRUE(manager->NotifyError(pc.id, 5, ERROR_LEVEL_ERROR, L"disk full"));
    // Nobody waits for product 7. The report still succeeds and is stored, but the count stays at
    // 1.
    ASSERT_TRUE(manager->NotifyError(pc.id, 7, ERROR_LEVEL_WARNING, L"old patterns"));
    EXPECT_EQ(errors, 1);
    std::vector<NodeErrorStateInfo> entries;
    // With this value in place of a product id the entries of both products are returned, in the
    // order they were reported.
    container.GetNodeErrorStateInfo(pc.id, 0xFFFFFFFF, entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].entry.text, L"disk full");
}

TEST_F(AgentsManagerTest, UnregisteringMarksTheAgentUnreachableAndTellsWhoWaits) {
    FakeAgent agent;
    const RegisteredNodeInfo pc = Register(Registration(L"PC1", L"G1", agent.Port()));
    int gone = 0;
    manager->GetAgentGoneListeners().AddListener(CAgentEventID(pc.id), std::make_unique<CountingListener>(gone));
    ASSERT_TRUE(manager->UnregisterAgent(pc.id));
    // Unregistering keeps the computer in the tree. Its state still tells that it has an agent,
    // unlike after an empty product list.
    EXPECT_EQ(State(pc.id), AGENT_STATE_UNREACHABLE_WITH_AGENT);
    EXPECT_EQ(gone, 1);
    EXPECT_FALSE(manager->UnregisterAgent(99999));
}

TEST_F(AgentsManagerTest, AGroupChangeMovesTheComputerOrNamesThePathThatIsNoGroup) {
    FakeAgent agent;
    const RegisteredNodeInfo pc = Register(Registration(L"PC1", L"G1", agent.Port()));
    const uint32_t europe = container.InsertGroupNode(0, L"Europe", CNodeContainer::kNoNode, L"");
    const uint32_t paris = container.InsertGroupNode(europe, L"Paris", CNodeContainer::kNoNode, L"");

    // The path starts below the root, without the root's name, and its group names are separated
    // by slashes.
    manager->NotifyGroupChange(pc.id, L"Europe/Paris");
    EXPECT_EQ(ParentOf(pc.id), paris);
    // Caught by hand because the message id and the text are checked as well: the text must name
    // the path that was not found.
    try {
        manager->NotifyGroupChange(pc.id, L"Europe/Rome");
        FAIL() << "no exception";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(agenttest::MessageIdOf(e), 7800);
        EXPECT_NE(std::wstring(e.twhat()).find(L"Europe/Rome"), std::wstring::npos);
    }
    // The failed change leaves the computer where the last good one put it.
    EXPECT_EQ(ParentOf(pc.id), paris);
}

TEST_F(AgentsManagerTest, ReportedStatusAndVersionsReplaceWhatTheComputerHeld) {
    FakeAgent agent;
    const RegisteredNodeInfo pc = Register(Registration(L"PC1", L"G1", agent.Port()));
    ASSERT_TRUE(manager->NotifyStatus(pc.id, {{5, 2, L"bad"}}, {{L"scanner", 2, 1, L"stopped", 5}}));
    // Replaces the first report as a whole: product 5 and the scanner module must be gone,
    // although this report does not mention them.
    ASSERT_TRUE(manager->NotifyStatus(pc.id, {{7, 1, L"fine"}}, {}));
    ASSERT_TRUE(manager->NotifyVersionInfo(pc.id, {{L"Agent", L"6.0", L"", 3}}, {}));
    EXPECT_FALSE(manager->NotifyStatus(99999, {}, {}));

    CNodeBase* node = container.FindNode(pc.id);
    ASSERT_NE(node, nullptr);
    std::vector<NodeProductStatus> products;
    std::vector<NodeModuleStatus> modules;
    // The cast relies on the id coming from a registration, which makes a computer node and not a
    // group.
    static_cast<CComputerNode*>(node)->GetStatusInfo(products, modules);
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].productId, 7u);
    EXPECT_TRUE(modules.empty());
    std::vector<NodeVersionInfo> versions;
    std::vector<NodeVersionInfo> moduleVersions;
    static_cast<CComputerNode*>(node)->GetVersionInfo(versions, moduleVersions);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].version, L"6.0");
}

TEST_F(AgentsManagerTest, WithNothingPendingTheComputerBecomesReachable) {
    // The dead port brings the computer into the state of an agent that does not answer, so the
    // change below has a clear starting point.
    const RegisteredNodeInfo pc = Register(Registration(L"PC1", L"G1", DeadPort()));
    ASSERT_EQ(State(pc.id), AGENT_STATE_AGENT_NOT_ANSWERING);
    PendingOpRecord operation;
    // There is no operation to hand out, yet the call has an effect: an empty queue marks the
    // computer as reachable, without a call to the agent.
    EXPECT_FALSE(manager->GetNextPendingOperation(pc.id, operation));
    EXPECT_EQ(State(pc.id), AGENT_STATE_AGENT_REACHABLE);
    EXPECT_FALSE(manager->RemovePendingOperation(pc.id, 1));
    // An unknown computer gives this value and no exception.
    EXPECT_EQ(manager->GetServerTaskVersion(99999), 0xFFFFFFFFu);
}

// ---- probing a computer's agent state -----------------------------------------------------

// An agent connection whose liveness answer the test sets.
class ScriptedConnection : public IAgentConnection {
public:
    explicit ScriptedConnection(bool alive) : m_alive(alive) {}
    // Ignores the id and gives the fixed answer. The other operations report failure, because the
    // probe is judged here by liveness alone.
    bool IsAlive(uint32_t) override { return m_alive; }
    bool GetFile(const std::wstring&, const std::wstring&) override { return false; }
    bool GetProductVersions(std::vector<NodeVersionInfo>&, std::vector<NodeVersionInfo>&) override { return false; }
    bool QueryProductStatus(std::vector<NodeProductStatus>&, std::vector<NodeModuleStatus>&) override { return false; }

private:
    bool m_alive;
};

TEST_F(AgentsManagerTest, TheAgentStateFollowsWhoAnswers) {
    struct Case {
        const char* what;
        bool listed;  // the node lists the agent
        bool validAddress;
        bool agentAlive;
        bool update;
        int32_t state;
    };
    // The first two cases have a living agent but no valid address, which shows that the address
    // is looked at first. The last two differ only in the update flag: without it an agent the
    // node does not list is passed over, with it the agent counts and is entered.
    const Case cases[] = {
        {"no address, agent listed", true, false, true, false, AGENT_STATE_UNREACHABLE_WITH_AGENT},
        {"no address, no agent", false, false, true, false, AGENT_STATE_UNREACHABLE_NO_AGENT},
        {"agent answers", true, true, true, false, AGENT_STATE_AGENT_REACHABLE},
        {"unlisted agent answers, no update", false, true, true, false, AGENT_STATE_REACHABLE_NO_AGENT},
        {"unlisted agent answers, update", false, true, true, true, AGENT_STATE_AGENT_REACHABLE},
    };
    for (const Case& c : cases) {
        const uint32_t id = container.AddComputerNode(0, L"P", L"P", CNodeContainer::kNoNode, L"", false);
        if (c.listed) container.SetNodeSoftwareID(id, kAgent, false);
        ScriptedConnection connection(c.agentAlive);
        // A default-constructed address stands for a name that could not be resolved to one.
        const CIpAddress address = c.validAddress ? Loopback() : CIpAddress();
        EXPECT_EQ(DetermineAgentState(container, id, address, &connection, c.update), c.state) << c.what;
        // With the update flag the result is also written to the node: its state, the agent in its
        // product list and the availability of its agents.
        if (c.update) {
            EXPECT_EQ(State(id), c.state) << c.what;
            EXPECT_TRUE(container.NodeHasSoftwareID(id, kAgent, true, true)) << c.what;
            EXPECT_TRUE(container.AllAgentsAvailable(id)) << c.what;
        }
        std::vector<uint32_t> removed;
        // Every case inserts a computer of the same name, so the node is removed before the next
        // one.
        container.DeleteNode(id, removed);
    }
    EXPECT_EQ(GetUnmanagedComputerState(CIpAddress()), AGENT_STATE_UNREACHABLE_NO_AGENT);
}

TEST_F(AgentsManagerTest, WithoutTheAgentTheEchoDecides) {
    // The echo needs an ICMP socket, which not every account or container may open. The test is
    // skipped there instead of failing.
    if (!LoadIcmpLibrary()) GTEST_SKIP() << "no ICMP socket can be opened here";
    const uint32_t id = container.AddComputerNode(0, L"P", L"P", CNodeContainer::kNoNode, L"", false);
    container.SetNodeSoftwareID(id, kAgent, false);
    ScriptedConnection silent(false);
    // The host answers the echo but the agent is silent. The node lists an agent, so the state is
    // not answering and not unreachable.
    EXPECT_EQ(DetermineAgentState(container, id, Loopback(), &silent, true), AGENT_STATE_AGENT_NOT_ANSWERING);
    EXPECT_FALSE(container.AllAgentsAvailable(id));
    // Without a node there is no agent to expect, so an answered echo gives a reachable computer
    // without one.
    EXPECT_EQ(GetUnmanagedComputerState(Loopback()), AGENT_STATE_REACHABLE_NO_AGENT);
}

// ---- listener tables ------------------------------------------------------------------------

TEST(AgentEventListenersTest, KeysMatchByKindAndFieldsAndRemovalTakesOnlyTheGivenListener) {
    CEventListeners table;
    int first = 0;
    int second = 0;
    // The table owns the listener. The plain pointer it returns serves as the handle for removal
    // and is valid only while the entry exists.
    CEventListener* a = table.AddListener(CAgentEventID(12), std::make_unique<CountingListener>(first));
    table.AddListener(CAgentEventID(12), std::make_unique<CountingListener>(second));

    // Another kind with the same number is another key.
    EXPECT_FALSE(table.HasListener(CAgentProductEventID(12, 0)));
    table.Signal(CAgentProductEventID(12, 0));
    table.Signal(CAgentEventID(13));
    EXPECT_EQ(first + second, 0);

    table.Signal(CAgentEventID(12));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    EXPECT_FALSE(table.RemoveListener(CAgentEventID(13), a));  // not under that key
    // Has the same type and the same counter as the listener in the table, but is another object:
    // removal goes by identity, not by equality.
    CountingListener stranger(first);
    EXPECT_FALSE(table.RemoveListener(CAgentEventID(12), &stranger));
    EXPECT_TRUE(table.RemoveListener(CAgentEventID(12), a));
    // After the removal this signal reaches the second listener alone, so first stays at 1 and
    // second goes to 2.
    table.Signal(CAgentEventID(12));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_TRUE(table.HasListener(CAgentEventID(12)));
}

TEST(AgentEventListenersTest, ProductKeysCompareAllThreeFields) {
    CEventListeners table;
    int count = 0;
    table.AddListener(CProductAddRemoveEventID(12, 5, true), std::make_unique<CountingListener>(count));
    // Each of these keys differs from the stored one in a single field: the direction, the product
    // or the computer. A comparison that left out a field would find a listener here.
    for (const CProductAddRemoveEventID& other :
         {CProductAddRemoveEventID(12, 5, false), CProductAddRemoveEventID(12, 6, true),
          CProductAddRemoveEventID(13, 5, true)})
        EXPECT_FALSE(table.HasListener(other));
    EXPECT_TRUE(table.HasListener(CProductAddRemoveEventID(12, 5, true)));
}

}  // namespace
