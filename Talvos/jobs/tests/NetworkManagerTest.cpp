#include "BrowseRecords.h"
#include "FakeNetworkBrowser.h"
#include "RecordingInfoJobs.h"

#include "jobs/CJobExecutor.h"
#include "jobs/CNetResource.h"
#include "jobs/CNetworkBrowseJob.h"
#include "jobs/NetworkEntry.h"
#include "jobs/NetworkManager.h"
#include "nodes/CAsyncReplyQueue.h"
#include "service/CKvLocalizedException.h"
#include "service/NetTools.h"

#include "DataTypes/CNodeInfoTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

class FakeSession : public INetworkManagerSession {
public:
    CJobExecutor* GetNetworkBrowseJobExecutor() override { return browseExecutor; }
    CJobExecutor* GetComputerInfoJobExecutor() override { return nullptr; }
    uint32_t GetJobContext() override { return 42; }
    CAsyncReplyQueue* GetAsyncReplyQueue() override { return &queue; }
    bool IsBrowsedNodeManaged(const std::wstring& netName, const std::wstring& displayName) override {
        return managed.count(netName) != 0 || managed.count(displayName) != 0;
    }

    CAsyncReplyQueue queue{100};
    std::set<std::wstring> managed;
    CJobExecutor* browseExecutor = nullptr;
};

using Item = BrowseRecord;

class NetworkManagerTest : public ::testing::Test {
protected:
    // Browses the entry as the browse job does; the posted reply.
    std::unique_ptr<CNodeInfoTree> Browse(uint32_t id) {
        CNetworkBrowseJob job(manager.FindEntry(id), &manager);
        job.Run();
        auto reply = session.queue.TakeNext();
        EXPECT_NE(reply, nullptr);
        EXPECT_EQ(session.queue.TakeNext(), nullptr) << "one reply per browse";
        return reply;
    }
    // The id of the child of that display name, browsing the parent.
    uint32_t ChildId(uint32_t parentId, const std::wstring& name) {
        auto reply = Browse(parentId);
        for (const Item& item : BrowseRecordsOf(*reply))
            if (item.name == name) return item.id;
        ADD_FAILURE() << "no child of that name";
        return 0;
    }

    FakeNetworkBrowser network;
    RecordingJobs recorder;
    FakeSession session;
    NetworkManager manager{&session};
};

TEST(NetResource, NamesFromTheRemoteName) {
    struct Case {
        std::wstring remote, comment, display, net;
    };
    const std::vector<Case> cases = {
        {L"\\\\PC1", L"", L"PC1", L"PC1"},
        {L"CORP", L"the domain", L"CORP", L"CORP"},
        {L"", L"Windows Network", L"Windows Network", L""},
        // Only what follows the last backslash of a UNC name.
        {L"\\\\PC1\\share", L"", L"share", L"share"},
        // One backslash is no UNC prefix.
        {L"\\PC1", L"", L"\\PC1", L"\\PC1"},
    };
    for (const Case& c : cases) {
        NetResourceRecord record = FakeNetworkBrowser::Record(2, c.remote, c.comment);
        CNetResource resource(&record);
        EXPECT_EQ(resource.GetDisplayName(), c.display) << std::string(c.remote.begin(), c.remote.end());
        EXPECT_EQ(resource.GetNetName(), c.net);
    }
    EXPECT_FALSE(CNetResource().HasData());
    EXPECT_EQ(CNetResource().GetNetResource(), nullptr);
    EXPECT_FALSE(CNetResource().GetAddress().IsValid());
    NetworkEntry local(nullptr);
    NetResourceRecord loopback = FakeNetworkBrowser::Record(2, L"\\\\127.0.0.1", L"");
    EXPECT_EQ(CNetResource(&loopback).GetAddress().ToString(), L"127.0.0.1");
}

TEST(NetworkEntry, IdsAreUniqueAndTheRootIsZero) {
    NetResourceRecord record = FakeNetworkBrowser::Computer(L"PC1");
    NetworkEntry first(&record);
    NetworkEntry root(nullptr);
    NetworkEntry second(&record);
    EXPECT_EQ(root.GetId(), 0u);
    // The root took a number too.
    EXPECT_EQ(second.GetId(), first.GetId() + 2);
}

TEST(NetworkEntry, OnlyNetworksAndDomainsAreBrowsable) {
    struct Case {
        uint32_t displayType, usage;
        bool browsable;
    };
    const std::vector<Case> cases = {
        {NetResourceRecord::kDisplayNetwork, NetResourceRecord::kUsageContainer, true},
        {NetResourceRecord::kDisplayDomain, NetResourceRecord::kUsageContainer, true},
        {NetResourceRecord::kDisplayDomain, NetResourceRecord::kUsageConnectable, false},
        {NetResourceRecord::kDisplayServer, NetResourceRecord::kUsageContainer, false},
        {NetResourceRecord::kDisplayShare, NetResourceRecord::kUsageContainer | 1, false},
    };
    for (const Case& c : cases) {
        NetResourceRecord record = FakeNetworkBrowser::Record(c.displayType, L"X", L"");
        record.usage = c.usage;
        EXPECT_EQ(NetworkEntry(&record).IsBrowsableContainer(), c.browsable) << c.displayType << "/" << c.usage;
    }
    NetworkEntry root(nullptr);
    EXPECT_TRUE(root.IsBrowsableContainer());
    EXPECT_EQ(root.GetDisplayType(), 0u);
}

TEST_F(NetworkManagerTest, AddEntryKeepsTheFirstOfAnIdOrEntry) {
    NetResourceRecord record = FakeNetworkBrowser::Computer(L"PC1");
    auto entry = std::make_unique<NetworkEntry>(&record);
    const uint32_t id = entry->GetId();
    NetworkEntry* stored = manager.AddEntry(0, id, std::move(entry));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(manager.AddEntry(0, id, std::make_unique<NetworkEntry>(&record)), nullptr);
    EXPECT_EQ(manager.FindEntry(id), stored);
    EXPECT_EQ(manager.GetEntryCount(), 2u);
    std::vector<NetworkEntry*> children;
    ASSERT_TRUE(manager.GetChildEntries(0, children));
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], stored);
    // The root's own link stays when its links are cleared; then the root is
    // enumerated again.
    EXPECT_TRUE(manager.ClearChildLinks(0));
    EXPECT_FALSE(manager.ClearChildLinks(0));
    network.SetUpCorp();
    children.clear();
    ASSERT_TRUE(manager.GetChildEntries(0, children));
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->GetResource().GetDisplayName(), L"Windows Network");
    EXPECT_EQ(network.Enumerations(nullptr), 1);
}

TEST_F(NetworkManagerTest, BrowsingTheRootPostsTheProviders) {
    network.SetUpCorp();
    auto reply = Browse(0);
    EXPECT_EQ(reply->GetDescribedParentID(), 0u);
    const std::vector<Item> items = BrowseRecordsOf(*reply);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(items[0].id, 0u);
    EXPECT_EQ(items[0].kind, 0);
    EXPECT_EQ(items[0].dataType, 1);
    EXPECT_EQ(items[0].name, L"Windows Network");
    EXPECT_EQ(items[0].netName, L"");
    EXPECT_TRUE(items[0].hasChildren);
    EXPECT_EQ(items[0].managed, L"0");
    EXPECT_TRUE(recorder.jobs.empty());
}

TEST_F(NetworkManagerTest, ComputersAreMarkedAndAskedForInformationAfterTheList) {
    network.SetUpCorp();
    session.managed = {L"PC2"};
    const uint32_t provider = ChildId(0, L"Windows Network");
    const uint32_t corp = ChildId(provider, L"CORP");
    auto reply = Browse(corp);
    EXPECT_EQ(reply->GetDescribedParentID(), corp);
    const std::vector<Item> items = BrowseRecordsOf(*reply);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, L"PC1");
    EXPECT_EQ(items[0].netName, L"PC1");
    EXPECT_FALSE(items[0].hasChildren);
    EXPECT_EQ(items[0].managed, L"0");
    EXPECT_EQ(items[1].managed, L"1");
    ASSERT_EQ(recorder.jobs.size(), 2u);
    EXPECT_EQ(recorder.jobs[0].entryId, items[0].id);
    EXPECT_EQ(recorder.jobs[0].netName, L"PC1");
    EXPECT_EQ(recorder.jobs[0].context, 42u);
    EXPECT_EQ(recorder.jobs[0].mode, 0u);
    EXPECT_TRUE(recorder.jobs[0].direct);
    EXPECT_EQ(recorder.jobs[1].netName, L"PC2");
}

TEST_F(NetworkManagerTest, AnEmptyOrUnreachableDomainAnswersNoMoreItemsOnceAndIsNotEnumeratedAgain) {
    network.SetUpCorp();
    const NetResourceRecord provider = FakeNetworkBrowser::Provider();
    network.SetChildren(&provider, {FakeNetworkBrowser::Domain(L"EMPTY"), FakeNetworkBrowser::Domain(L"DOWN")});
    const NetResourceRecord down = FakeNetworkBrowser::Domain(L"DOWN");
    network.FailOpen(&down);
    const uint32_t providerId = ChildId(0, L"Windows Network");
    for (const std::wstring name : {L"EMPTY", L"DOWN"}) {
        const uint32_t id = ChildId(providerId, name);
        auto reply = Browse(id);
        const std::vector<Item> items = BrowseRecordsOf(*reply);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].id, 0u);
        EXPECT_EQ(items[0].name, L"NoMoreItemsAvail");
        EXPECT_EQ(items[0].kind, 0);
        EXPECT_EQ(items[0].dataType, 1);
        const NetResourceRecord domain = FakeNetworkBrowser::Domain(name);
        const int before = network.Enumerations(&domain);
        std::vector<NetworkEntry*> children;
        EXPECT_TRUE(manager.GetChildEntries(id, children));
        EXPECT_TRUE(children.empty());
        EXPECT_EQ(network.Enumerations(&domain), before);
    }
    EXPECT_TRUE(recorder.jobs.empty());
}

TEST_F(NetworkManagerTest, ABrowseReplacesTheLinksOfTheLastOneAndKeepsItsEntries) {
    network.SetUpCorp();
    const uint32_t provider = ChildId(0, L"Windows Network");
    const uint32_t corp = ChildId(provider, L"CORP");
    const uint32_t firstPc1 = ChildId(corp, L"PC1");
    const uint32_t secondPc1 = ChildId(corp, L"PC1");
    EXPECT_NE(firstPc1, secondPc1);
    ASSERT_NE(manager.FindEntry(firstPc1), nullptr);
    std::vector<NetworkEntry*> children;
    ASSERT_TRUE(manager.GetChildEntries(corp, children));
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->GetId(), secondPc1);
}

TEST_F(NetworkManagerTest, SynchronousChildrenEnumerateOnceThenComeFromTheCache) {
    network.SetUpCorp();
    CNodeInfoTree top;
    ASSERT_TRUE(manager.GetChildNodeInfos(0, top));
    const std::vector<Item> providers = BrowseRecordsOf(top);
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].dataType, 0);
    CNodeInfoTree again;
    ASSERT_TRUE(manager.GetChildNodeInfos(0, again));
    EXPECT_EQ(BrowseRecordsOf(again)[0].id, providers[0].id);
    EXPECT_EQ(network.Enumerations(nullptr), 1);

    // Computers and unknown ids have no children list.
    CNodeInfoTree domains;
    ASSERT_TRUE(manager.GetChildNodeInfos(providers[0].id, domains));
    CNodeInfoTree computers;
    ASSERT_TRUE(manager.GetChildNodeInfos(BrowseRecordsOf(domains)[0].id, computers));
    CNodeInfoTree none;
    EXPECT_FALSE(manager.GetChildNodeInfos(BrowseRecordsOf(computers)[0].id, none));
    EXPECT_FALSE(manager.GetChildNodeInfos(0xFFFFFF00u, none));
    EXPECT_TRUE(recorder.jobs.empty()) << "no information jobs for a synchronous browse";
}

TEST_F(NetworkManagerTest, BrowseJobsStartOnlyForBrowsableContainers) {
    network.SetUpCorp();
    const uint32_t provider = ChildId(0, L"Windows Network");
    const uint32_t corp = ChildId(provider, L"CORP");
    const uint32_t pc1 = ChildId(corp, L"PC1");
    const int before = network.AllEnumerations();
    EXPECT_FALSE(manager.StartBrowseJob(pc1));
    EXPECT_FALSE(manager.StartBrowseJob(0xFFFFFF00u));
    EXPECT_EQ(network.AllEnumerations(), before);
    // A container without the session's executor is an error, not a silent success.
    EXPECT_THROW(manager.StartBrowseJob(corp), Exception);
    NetworkManager withoutSession(nullptr);
    EXPECT_THROW(withoutSession.StartBrowseJob(0), Exception);
}

TEST_F(NetworkManagerTest, ABrowseJobOnTheSessionsExecutorPostsItsReply) {
    network.SetUpCorp();
    CJobExecutor executor(2, true);
    session.browseExecutor = &executor;
    ASSERT_TRUE(manager.StartBrowseJob(0));
    executor.WaitUntilIdle();
    std::unique_ptr<CNodeInfoTree> reply;
    // Bounded: the queue's wait ends after 100 ms with a wake-up marker.
    for (int i = 0; i < 100 && !reply; ++i) {
        std::unique_ptr<CNodeInfoTree> next = session.queue.WaitNext();
        if (next && next->First()) reply = std::move(next);
    }
    ASSERT_NE(reply, nullptr);
    const std::vector<Item> items = BrowseRecordsOf(*reply);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, L"Windows Network");
    session.browseExecutor = nullptr;
}

TEST_F(NetworkManagerTest, InformationJobsReachEveryBrowsedComputerBelowAContainer) {
    network.SetUpCorp();
    const NetResourceRecord corp = FakeNetworkBrowser::Domain(L"CORP");
    network.SetChildren(&corp, {FakeNetworkBrowser::Computer(L"PC1")});
    const NetResourceRecord provider = FakeNetworkBrowser::Provider();
    network.SetChildren(&provider, {FakeNetworkBrowser::Domain(L"CORP"), FakeNetworkBrowser::Domain(L"EMPTY"),
                                    FakeNetworkBrowser::Domain(L"LATER")});
    // Before anything was browsed the root has nothing below it.
    EXPECT_TRUE(manager.StartComputerInfoJobs(0));
    EXPECT_TRUE(recorder.jobs.empty());
    EXPECT_FALSE(manager.StartComputerInfoJobs(0xFFFFFF00u));

    const uint32_t providerId = ChildId(0, L"Windows Network");
    // One browse of the provider: a second one would replace its domains.
    const std::vector<Item> domains = BrowseRecordsOf(*Browse(providerId));
    ASSERT_EQ(domains.size(), 3u);
    Browse(domains[0].id);
    Browse(domains[1].id);
    recorder.jobs.clear();
    const int before = network.AllEnumerations();
    EXPECT_TRUE(manager.StartComputerInfoJobs(0));
    ASSERT_EQ(recorder.jobs.size(), 1u);
    EXPECT_EQ(recorder.jobs[0].netName, L"PC1");
    EXPECT_EQ(network.AllEnumerations(), before) << "nothing is enumerated for information jobs";
}

TEST_F(NetworkManagerTest, NamesAreKeptAsText) {
    const std::wstring controls = L"PC\x01\t\n;$(reboot)";
    const std::wstring longName(10000, L'x');
    network.SetChildren(nullptr, {FakeNetworkBrowser::Provider()});
    const NetResourceRecord provider = FakeNetworkBrowser::Provider();
    network.SetChildren(&provider, {FakeNetworkBrowser::Domain(L"CORP")});
    const NetResourceRecord corp = FakeNetworkBrowser::Domain(L"CORP");
    network.SetChildren(&corp, {FakeNetworkBrowser::Computer(controls), FakeNetworkBrowser::Computer(longName)});
    const uint32_t corpId = ChildId(ChildId(0, L"Windows Network"), L"CORP");
    const std::vector<Item> items = BrowseRecordsOf(*Browse(corpId));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].netName, controls);
    EXPECT_EQ(items[1].name, longName);
    ASSERT_EQ(recorder.jobs.size(), 2u);
    EXPECT_EQ(recorder.jobs[0].netName, controls);
}

TEST_F(NetworkManagerTest, AManagerKeepsAtMostItsLimitOfEntries) {
    std::vector<NetResourceRecord> many(NetworkManager::kMaxEntries + 5, FakeNetworkBrowser::Computer(L"PC"));
    network.SetChildren(nullptr, {FakeNetworkBrowser::Provider()});
    const NetResourceRecord provider = FakeNetworkBrowser::Provider();
    network.SetChildren(&provider, {FakeNetworkBrowser::Domain(L"BIG")});
    const NetResourceRecord big = FakeNetworkBrowser::Domain(L"BIG");
    network.SetChildren(&big, std::move(many));
    const uint32_t bigId = ChildId(ChildId(0, L"Windows Network"), L"BIG");
    auto reply = Browse(bigId);
    EXPECT_EQ(manager.GetEntryCount(), NetworkManager::kMaxEntries);
    // Records only for the entries kept: every record can be looked up.
    size_t records = 0;
    for (bool more = reply->First(); more; more = reply->Next()) {
        ++records;
        ASSERT_NE(manager.FindEntry(reply->GetNodeID()), nullptr);
    }
    EXPECT_EQ(records, NetworkManager::kMaxEntries - 3);
}

class FakeWorkgroupInfo : public INetworkInfo {
public:
    uint32_t GetServerInfo(const std::wstring&, ServerInfo101&) override { return 50; }
    bool GetLocalWorkgroup(std::wstring& name) override {
        name = workgroup;
        return !workgroup.empty();
    }
    std::wstring workgroup;
};

TEST_F(NetworkManagerTest, TheLocalWorkgroupIsResolvedBelowNoRealEntry) {
    network.SetUpCorp();
    FakeWorkgroupInfo info;
    SetNetworkInfo(&info);
    uint32_t id = 0;
    EXPECT_FALSE(manager.ResolveResource(id)) << "no workgroup";

    info.workgroup = L"CORP";
    network.SetWorkgroup(INetworkBrowser::Lookup::NotFound, {});
    EXPECT_FALSE(manager.ResolveResource(id));
    EXPECT_EQ(network.LookedUp(), L"CORP");

    network.SetWorkgroup(INetworkBrowser::Lookup::Found, FakeNetworkBrowser::Domain(L"CORP"));
    ASSERT_TRUE(manager.ResolveResource(id));
    NetworkEntry* entry = manager.FindEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetResource().GetDisplayName(), L"CORP");
    std::vector<NetworkEntry*> rootChildren;
    ASSERT_TRUE(manager.GetChildEntries(0, rootChildren));
    for (NetworkEntry* child : rootChildren) EXPECT_NE(child, entry);

    network.SetWorkgroup(INetworkBrowser::Lookup::Failed, {});
    EXPECT_THROW(manager.ResolveResource(id), CKvLocalizedException);
    SetNetworkInfo(nullptr);
}

}  // namespace
