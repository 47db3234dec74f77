// The console's network operations through the real server in the test
// process, over a fake network (the provider, domain "CORP" with "\\PC1" and
// "\\PC2", the empty domain "EMPTY").

#include "BrowserServiceDouble.h"
#include "NodeOpsTestSupport.h"

#include "../../jobs/tests/BrowseRecords.h"
#include "../../jobs/tests/FakeNetworkBrowser.h"
#include "../../jobs/tests/RecordingInfoJobs.h"

#include "jobs/NetworkManager.h"
#include "nodes/CAsyncReplyQueue.h"
#include "service/IServiceStatus.h"
#include "service/NetTools.h"
#include "sessions/CSessionData.h"

#include <chrono>
#include <map>
#include <thread>

namespace {

using consoletest::Text;
using nodeops::NodeRecordsOf;

// Drives browse, drop and information requests through SOAP calls on a running server, with
// doubles in place of the network, the service query and the computer jobs. Entry ids are handed
// out by browses and belong to one session, so the tests walk from id 0 through the provider to a
// domain before they can name a computer. A synchronous browse answers in the call itself; an
// asynchronous one returns only an error code, and its tree is then taken from the session's reply
// queue. The counters of the fake network show whether an answer was enumerated or came from the
// cache.
constexpr uint32_t kNoNode = 0xFFFFFFFFu;

using browsetest::BrowserService;

using Record = BrowseRecord;

class NetworkBrowseOps : public nodeops::NodeOpsTest {
protected:
    // The recorder takes the place of the computer jobs that the server's
    // start registered, and gives it back before the server stops.
    void SetUp() override {
        nodeops::NodeOpsTest::SetUp();
        network.SetUpCorp();
        recorder = std::make_unique<RecordingJobs>();
    }
    void TearDown() override {
        // The recorder is a member and would live on until the fixture is destroyed, which is
        // after TearDown, so it has to be released by hand here.
        recorder.reset();
        nodeops::NodeOpsTest::TearDown();
    }

    // The session that the admin client is logged in with. Its reply queue and network manager are
    // the ones that this client's SOAP calls work on, so the tests can look at both sides.
    CSessionData& Data() {
        auto session = server->Manager().FindSession(admin->SessionId());
        EXPECT_NE(session, nullptr);
        return session->GetSessionData();
    }

    // GetNetworkNodeChildrenAsync of the entry, then the reply it posted
    // (bounded wait).
    std::unique_ptr<CNodeInfoTree> BrowseAsync(uint32_t id) {
        // Starts at a value other than 0, so that the check below proves the call wrote the code.
        unsigned int error = 99;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(soap_call_GetNetworkNodeChildrenAsync(soap(), endpoint(), "", id, error), SOAP_OK)
            << admin->FaultText();
        EXPECT_EQ(error, 0u);
        CAsyncReplyQueue* queue = Data().GetAsyncReplyQueue();
        // 500 turns of 20 ms give the server about ten seconds before the test fails.
        for (int i = 0; i < 500; ++i) {
            std::unique_ptr<CNodeInfoTree> reply = queue->TakeNext();
            // Taking a reply removes it from the queue, so replies for other parents are dropped
            // here. A test that wants to see those must not browse through this helper first.
            if (reply && reply->GetDescribedParentID() == id) return reply;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "no reply was posted for entry " << id;
        // An empty tree and not null, because the callers dereference the result at once.
        return std::make_unique<CNodeInfoTree>();
    }

    // GetNetworkNodeChildrenSyncDime of the entry: the error code and the records.
    uint32_t BrowseSync(uint32_t id, std::vector<ConsoleNodeRecord>& records) {
        CBinaryRet reply{};
        EXPECT_EQ(soap_call_GetNetworkNodeChildrenSyncDime(soap(), endpoint(), "", id, reply), SOAP_OK)
            << admin->FaultText();
        // Only an answer with code 0 has its attachment decoded. On a refusal the caller's records
        // stay as they were and the code alone tells the reason.
        if (reply.mulError == 0) {
            EXPECT_EQ(consoletest::DimeOptionText(reply.mcData), "NetworkNodes");
            records = NodeRecordsOf(reply.mcData.__ptr, reply.mcData.__size);
        }
        return reply.mulError;
    }

    // The ids of the children by display name (one synchronous browse).
    std::map<std::wstring, uint32_t> ChildIds(uint32_t id) {
        std::vector<ConsoleNodeRecord> records;
        EXPECT_EQ(BrowseSync(id, records), 0u);
        std::map<std::wstring, uint32_t> ids;
        // Entries with the same display name would collapse into one, with the last id winning, so
        // this helper suits only networks with distinct names.
        for (const ConsoleNodeRecord& record : records) ids[record.displayName] = record.nodeId;
        return ids;
    }
    // Two browses: entry 0 gives the provider's id, and the provider gives the domain's. A name
    // that is not found yields 0 from the map, which is again the whole network, so a mistyped
    // name shows up as wrong children and not as an error.
    uint32_t CorpId() { return ChildIds(ChildIds(0)[L"Windows Network"])[L"CORP"]; }

    // Both doubles are constructed with the fixture, before SetUp starts the server, and are
    // destroyed only after TearDown.
    FakeNetworkBrowser network;
    BrowserService browserService;
    std::unique_ptr<RecordingJobs> recorder;
};

TEST_F(NetworkBrowseOps, BrowsingTheWholeNetworkPostsTheProvidersAsNetworkNodes) {
    auto reply = BrowseAsync(0);
    EXPECT_EQ(browserService.asked, L"Browser");
    const std::vector<Record> records = BrowseRecordsOf(*reply);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 0);
    // The data type is what separates a provider from a domain: both have kind 0, but a domain has
    // data type 0.
    EXPECT_EQ(records[0].dataType, 1);
    EXPECT_EQ(records[0].name, L"Windows Network");
    EXPECT_TRUE(records[0].hasChildren);
    EXPECT_EQ(records[0].managed, L"0");
    EXPECT_EQ(reply->GetTree()->GetChild(L"0"), nullptr) << "no end marker after found entries";
}

TEST_F(NetworkBrowseOps, ADomainListsItsComputersMarksManagedOnesAndAsksForTheirInformation) {
    // The display name differs from the network name, so a match with the browsed PC1 can only
    // come from the network name.
    Computer(0, "Lab PC", "pc1");
    const uint32_t corp = CorpId();
    // Only the browse's own information jobs count (the insertion asked for one).
    recorder->Clear();
    auto reply = BrowseAsync(corp);
    const std::vector<Record> records = BrowseRecordsOf(*reply);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, L"PC1");
    EXPECT_EQ(records[0].managed, L"1") << "the tree has its network name in another case";
    EXPECT_FALSE(records[0].hasChildren);
    EXPECT_EQ(records[1].name, L"PC2");
    EXPECT_EQ(records[1].managed, L"0");
    const std::vector<InfoJob> jobs = recorder->Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    // The job carries the id of the browse entry, even for PC1, which also has a node in the tree.
    // The jobs follow the order of the records.
    EXPECT_EQ(jobs[0].entryId, records[0].id);
    EXPECT_EQ(jobs[0].netName, L"PC1");
    EXPECT_TRUE(jobs[0].direct);
    EXPECT_EQ(jobs[1].netName, L"PC2");

    // The console's information request for the domain reaches both again.
    unsigned int error = 99;
    ASSERT_EQ(soap_call_GetComputerInfoAsync(soap(), endpoint(), "", corp, true, error), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(error, 0u);
    // The recorder was not cleared in between: two jobs from the browse and two from this request.
    EXPECT_EQ(recorder->Jobs().size(), 4u);
}

TEST_F(NetworkBrowseOps, BothSynchronousFormsAnswerTheCachedChildren) {
    const uint32_t provider = ChildIds(0)[L"Windows Network"];
    // This form returns the code and the bytes in one structure, while the other one sends the
    // bytes as an attachment. Both hold the same record format.
    CSoapDynamicByteArray inline_{};
    ASSERT_EQ(soap_call_GetNetworkNodeChildrenSync(soap(), endpoint(), "", provider, inline_), SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(inline_.ulError, 0u);
    const std::vector<ConsoleNodeRecord> records = NodeRecordsOf(inline_.pchData, inline_.__sizepchData);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].displayName, L"CORP");
    EXPECT_EQ(records[0].kind, 0);
    EXPECT_EQ(records[0].dataType, 0);
    EXPECT_TRUE(records[0].hasChildren);
    EXPECT_EQ(records[1].displayName, L"EMPTY");
    std::vector<ConsoleNodeRecord> dime;
    ASSERT_EQ(BrowseSync(provider, dime), 0u);
    ASSERT_EQ(dime.size(), 2u);
    EXPECT_EQ(dime[0].nodeId, records[0].nodeId) << "the second answer comes from the cache";
    const NetResourceRecord top = FakeNetworkBrowser::Provider();
    // The count is kept for each container. ChildIds(0) enumerated the top, the first call for the
    // provider enumerated it once, and the second added nothing.
    EXPECT_EQ(network.Enumerations(&top), 1);

    CSoapDynamicByteArray unknown{};
    // An id that no browse has handed out is no SOAP fault: the call succeeds and the refusal is
    // in the error code.
    ASSERT_EQ(soap_call_GetNetworkNodeChildrenSync(soap(), endpoint(), "", 0xFFFFFF00u, unknown), SOAP_OK);
    EXPECT_EQ(unknown.ulError, 30000u);
}

TEST_F(NetworkBrowseOps, AnEmptyDomainAnswersNoMoreItemsOnceAndIsNotEnumeratedAgain) {
    const uint32_t empty = ChildIds(ChildIds(0)[L"Windows Network"])[L"EMPTY"];
    auto reply = BrowseAsync(empty);
    const std::vector<Record> records = BrowseRecordsOf(*reply);
    ASSERT_EQ(records.size(), 1u);
    // The marker has id 0, the number that asks for the whole network when browsed, so it is told
    // from a real entry by its name.
    EXPECT_EQ(records[0].id, 0u);
    EXPECT_EQ(records[0].name, L"NoMoreItemsAvail");
    EXPECT_EQ(records[0].kind, 0);
    EXPECT_EQ(records[0].dataType, 1);

    const NetResourceRecord domain = FakeNetworkBrowser::Domain(L"EMPTY");
    EXPECT_EQ(network.Enumerations(&domain), 1);
    std::vector<ConsoleNodeRecord> cached;
    ASSERT_EQ(BrowseSync(empty, cached), 0u);
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].displayName, L"NoMoreItemsAvail");
    // Still 1 after the synchronous browse: a domain found empty counts as known, and its marker
    // is answered from the cache.
    EXPECT_EQ(network.Enumerations(&domain), 1);
}

TEST_F(NetworkBrowseOps, WithAddressesShownAnUnresolvableComputerShowsTheInvalidAddress) {
    const NetResourceRecord corp = FakeNetworkBrowser::Domain(L"CORP");
    // Replaces both computers of the domain. The top-level name "invalid" is reserved and never
    // resolves, so the result does not depend on the machine's name service.
    network.SetChildren(&corp, {FakeNetworkBrowser::Computer(L"pc9.invalid")});
    empty out{};
    ASSERT_EQ(soap_call_ChangeNetworkSettings(soap(), endpoint(), "", true, &out), SOAP_OK);
    EXPECT_TRUE(Data().GetNetworkManager().IsShowingAddresses());

    const std::vector<Record> providers = BrowseRecordsOf(*BrowseAsync(0));
    ASSERT_EQ(providers.size(), 1u);
    const std::vector<Record> domains = BrowseRecordsOf(*BrowseAsync(providers[0].id));
    ASSERT_EQ(domains.size(), 2u);
    EXPECT_EQ(domains[0].name, L"CORP") << "domains keep their plain names";
    const std::vector<Record> computers = BrowseRecordsOf(*BrowseAsync(domains[0].id));
    ASSERT_EQ(computers.size(), 1u);
    EXPECT_EQ(computers[0].name, L"pc9.invalid (255.255.255.255)");
    EXPECT_EQ(computers[0].netName, L"pc9.invalid");
}

TEST_F(NetworkBrowseOps, UnknownIdsAndComputersAreRefusedWithNothingQueued) {
    const uint32_t corp = CorpId();
    const uint32_t pc1 = ChildIds(corp)[L"PC1"];
    // Counted after the ids were fetched, because those browses enumerate the network themselves.
    const int before = network.AllEnumerations();
    // The first id is a real entry, but a computer has nothing to browse; the second was never
    // handed out. Both are refused alike, with 1208 by the asynchronous call and 30000 by the
    // synchronous one.
    for (uint32_t id : {pc1, 0xFFFFFF00u}) {
        unsigned int error = 0;
        ASSERT_EQ(soap_call_GetNetworkNodeChildrenAsync(soap(), endpoint(), "", id, error), SOAP_OK)
            << admin->FaultText();
        EXPECT_EQ(error, 1208u);
        std::vector<ConsoleNodeRecord> records;
        EXPECT_EQ(BrowseSync(id, records), 30000u);
    }
    // Information for an entry of no browse.
    unsigned int error = 0;
    ASSERT_EQ(soap_call_GetComputerInfoAsync(soap(), endpoint(), "", 0xFFFFFF00u, true, error), SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(error, 1208u);
    EXPECT_EQ(network.AllEnumerations(), before);
    // Empties the queue. Trees without a parent entry are other notices and may be there; one with
    // a real parent would mean that a refused browse ran.
    while (std::unique_ptr<CNodeInfoTree> tree = Data().GetAsyncReplyQueue()->TakeNext())
        EXPECT_EQ(tree->GetDescribedParentID(), kNoNode) << "a browse reply was posted";
    // ChildIds(corp) listed both computers above, so this also shows that a synchronous browse
    // asks for no computer information, unlike an asynchronous one.
    EXPECT_TRUE(recorder->Jobs().empty());
}

TEST_F(NetworkBrowseOps, WithoutTheBrowserServiceTheAsynchronousBrowseFails) {
    browserService.running = false;
    unsigned int error = 0;
    // The missing service is a SOAP fault, not an error code in a good answer as for an unknown
    // entry. It is found before the network is enumerated, as the count of 0 shows.
    EXPECT_NE(soap_call_GetNetworkNodeChildrenAsync(soap(), endpoint(), "", 0, error), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7755);
    EXPECT_EQ(network.AllEnumerations(), 0);
}

TEST_F(NetworkBrowseOps, DroppingAComputerInsertsItOnceAndADomainBecomesAGroup) {
    const uint32_t berlin = Group(0, "Berlin");
    std::map<std::wstring, uint32_t> computers = ChildIds(CorpId());
    CSoapNodeIDAndError dropped{};
    ASSERT_EQ(soap_call_DragDropNetworkNode(soap(), endpoint(), "", berlin, computers[L"PC1"], dropped), SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(dropped.ulErrorCode, 0u);
    ASSERT_NE(dropped.ulNewNodeID, kNoNode);
    const std::vector<ConsoleNodeRecord> children = Children(berlin);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].nodeId, dropped.ulNewNodeID);
    EXPECT_EQ(children[0].displayName, L"PC1");
    EXPECT_TRUE(Container().NetNameExists(L"PC1"));

    CSoapNodeIDAndError again{};
    ASSERT_EQ(soap_call_DragDropNetworkNode(soap(), endpoint(), "", berlin, computers[L"PC1"], again), SOAP_OK);
    // The computer's network name is in the tree by now, so the second drop is refused in the
    // error code and gives no node id.
    EXPECT_EQ(again.ulErrorCode, 30014u);
    EXPECT_EQ(again.ulNewNodeID, kNoNode);
    EXPECT_EQ(Children(berlin).size(), 1u);

    // The domain with PC1 already in the tree: a group "CORP" with PC2 only.
    const uint32_t corp = CorpId();
    std::vector<unsigned int> ids = {corp};
    CSoapNodeIDs request{};
    // The request only points into the vector, which must stay alive and unchanged until the call
    // returns.
    request.pulNodeIDs = ids.data();
    request.__sizepulNodeIDs = static_cast<int>(ids.size());
    CSoapNodeIDs result{};
    ASSERT_EQ(soap_call_DragDropNetworkNodes(soap(), endpoint(), "", 0, request, result), SOAP_OK)
        << admin->FaultText();
    // A code other than 0 does not mean that nothing happened: PC1 is left out because it is in
    // the tree, while the group and PC2 are still inserted.
    EXPECT_EQ(result.ulError, 80u);
    // One id for one dropped entry: the new group is reported, the computer inside it is not.
    ASSERT_EQ(result.__sizepulNodeIDs, 1);
    uint32_t group = kNoNode;
    ASSERT_TRUE(Container().FindNodeByName(L"CORP", group));
    EXPECT_EQ(result.pulNodeIDs[0], group);
    const std::vector<ConsoleNodeRecord> members = Children(group);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].displayName, L"PC2");

    // An unknown entry inserts nothing.
    CSoapNodeIDAndError unknown{};
    ASSERT_EQ(soap_call_DragDropNetworkNode(soap(), endpoint(), "", berlin, 0xFFFFFF00u, unknown), SOAP_OK);
    EXPECT_NE(unknown.ulErrorCode, 0u);
    EXPECT_EQ(unknown.ulNewNodeID, kNoNode);
}

TEST_F(NetworkBrowseOps, ADropNeedsTheRightsOnTheGroup) {
    const uint32_t berlin = Group(0, "Berlin");
    const uint32_t pc1 = ChildIds(CorpId())[L"PC1"];
    // Each round leaves out one right and keeps the others, so every one of the three is shown to
    // be needed by itself.
    for (const std::wstring& missing :
         {std::wstring(gCreateGroups), std::wstring(gInsertComputers), std::wstring(gBrowseNodes)}) {
        auto user = User(L"u" + std::to_wstring(missing.size()), consoletest::AllNodeRightsBut(missing));
        // The user's own session browses its own network.
        CBinaryRet reply{};
        // BrowseSync works with the admin's client, so the walk down the network is written out
        // here for the user's own.
        ASSERT_EQ(soap_call_GetNetworkNodeChildrenSyncDime(user->soap(), user->endpoint(), "", 0, reply), SOAP_OK);
        // Takes the first entry of each level, which relies on the fake network listing CORP
        // before EMPTY and PC1 before PC2. An empty answer makes at() throw.
        const uint32_t provider = NodeRecordsOf(reply.mcData.__ptr, reply.mcData.__size).at(0).nodeId;
        user->Clean();
        ASSERT_EQ(soap_call_GetNetworkNodeChildrenSyncDime(user->soap(), user->endpoint(), "", provider, reply),
                  SOAP_OK);
        const uint32_t corp = NodeRecordsOf(reply.mcData.__ptr, reply.mcData.__size).at(0).nodeId;
        user->Clean();
        ASSERT_EQ(soap_call_GetNetworkNodeChildrenSyncDime(user->soap(), user->endpoint(), "", corp, reply), SOAP_OK);
        const uint32_t userPc1 = NodeRecordsOf(reply.mcData.__ptr, reply.mcData.__size).at(0).nodeId;
        user->Clean();
        CSoapNodeIDAndError dropped{};
        EXPECT_NE(soap_call_DragDropNetworkNode(user->soap(), user->endpoint(), "", berlin, userPc1, dropped), SOAP_OK)
            << std::string(missing.begin(), missing.end());
        EXPECT_EQ(consoletest::MessageIdOfFault(user->FaultText()), 7371);
        // Another session's entry is not this session's.
        EXPECT_NE(userPc1, pc1);
    }
    EXPECT_TRUE(Children(berlin).empty());
}

TEST_F(NetworkBrowseOps, HostileNamesTravelAsTextOnly) {
    // Two control characters followed by shell syntax. Each escape ends at the first character
    // that is no hexadecimal digit, here the backslash and the semicolon.
    const std::wstring controls = L"PC\x01\x1b;$(reboot)`id`";
    const std::wstring longName(10000, L'x');
    const NetResourceRecord corp = FakeNetworkBrowser::Domain(L"CORP");
    network.SetChildren(&corp, {FakeNetworkBrowser::Computer(controls), FakeNetworkBrowser::Computer(longName)});
    std::vector<ConsoleNodeRecord> records;
    ASSERT_EQ(BrowseSync(CorpId(), records), 0u);
    ASSERT_EQ(records.size(), 2u);
    // The document cannot carry control characters: they arrive replaced.
    EXPECT_EQ(records[0].netName, L"PC\xFFFD\xFFFD;$(reboot)`id`");
    EXPECT_EQ(records[0].displayName, records[0].netName);
    // All 10000 characters have to come back, so a length limit anywhere on the way would fail
    // here.
    EXPECT_EQ(records[1].displayName, longName);
    EXPECT_EQ(records[1].netName, longName);
}

}  // namespace
