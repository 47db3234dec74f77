// The automatic update mode: a mirror's product notification spread to the
// consoles, the repository and the computers of a real node tree, and the
// package synchronisation, against the test mirror over https.

#include "mirror/AutomaticUpdateModeHandler.h"

#include "GuxTestMirror.h"

#include "jobs/CComputerJobs.h"
#include "nodes/CNodeContainer.h"
#include "nodes/tests/NodeTestSupport.h"

#include "CTestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace {

using nodetest::MessageIdOf;

// This mirror is shared too, so products, passwords and failures set by one test must be reset
// before the next.
GuxTestMirror& Mirror() { return SharedGuxTestMirror(); }

// Both the address to connect to and the name a computer selects; the two are matched as plain
// strings.
const std::wstring kMirror = L"127.0.0.1";

// The jobs subsystem as the server has it, with the update job's queue
// recorded; whether the executor takes the job is the test's.
class UpdateJobs : public CComputerJobs {
public:
    // What is kept of a job. The configuration tree is reduced to whether it had children, since
    // an update job is expected to carry none.
    struct Queued {
        uint32_t nodeId;
        std::wstring netName;
        uint32_t kind;
        uint32_t productId;
        bool emptyData;
    };
    // Records the job even when it refuses it, so a refused job still shows up in Given. The
    // executor and the other unnamed arguments play no part in the tests.
    bool QueueComputerConfigJob(CJobExecutor*, uint32_t, uint32_t nodeId, const std::wstring& netName, uint32_t kind,
                                const CConfigTree& data, uint32_t productId, uint32_t) override {
        std::lock_guard<std::mutex> lock(mutex);
        queued.push_back({nodeId, netName, kind, productId, data.GetChildren().empty()});
        return accept;
    }
    std::mutex mutex;
    std::vector<Queued> queued;
    // False makes the handler see a refusal and fall back to a pending update where it can.
    bool accept = true;
};

class AutomaticUpdateModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        nodetest::UseServerMessages();
        // Set before the node container is built, and pointing into this test's own directory. The
        // final 1 overwrites a value left by an earlier test.
        setenv("ORLANI_REGISTRY", (temp.path() / "registry.ini").string().c_str(), 1);
        std::filesystem::create_directories(temp.path() / "logs");
        nodes = std::make_unique<CNodeContainer>(5);
        nodes->SetLogDirectory(temp.wfile("logs"));
        // The table test calls SetUp again on the same fixture, so the recorded jobs and the
        // answer have to be put back by hand.
        jobs.queued.clear();
        jobs.accept = true;
        SetComputerJobs(&jobs);
        Mirror().Reset();
    }
    // The handler ends first, because it holds a bare pointer to the nodes and its threads may
    // still queue jobs. Only then are the jobs subsystem withdrawn and the nodes destroyed.
    // Running it twice does no harm, which the table test needs.
    void TearDown() override {
        handler.reset();
        SetComputerJobs(nullptr);
        nodes.reset();
        Mirror().Reset();
    }

    // The handler over the test mirror, connected and its settings read.
    void Start(bool mirrorTestMode, const std::wstring& defaultMirror = kMirror,
               const std::wstring& serverName = kMirror) {
        Mirror().SetConfiguration({{"gux.communication", {{"http_server_port", "8090"}}},
                                   {"gux.general", {{"testmode", mirrorTestMode ? "true" : "false"}}},
                                   {"gux.update", {{"automatic_mode", "1"}}}});
        GuxServerEntry entry;
        entry.serverName = serverName;
        entry.port = Mirror().SyncPort();
        entry.asyncPort = Mirror().AsyncPort();
        entry.loginPassword = L"mirror-secret";
        AutomaticUpdateModeHandler::Settings settings;
        settings.clientType = L"ClientType=Vek(server-guid)";
        settings.caFile = Mirror().CertificateFile();
        settings.pollIntervalMs = 20;
        settings.maxBackoffMs = 100;
        // The name is captured by value, because the callback outlives this call and the parameter
        // is a reference.
        settings.defaultMirror = [defaultMirror] { return defaultMirror; };
        // The consoles' notifications keep each text once, as the session manager's.
        settings.addUpdateNotification = [this](const std::wstring& text) {
            std::lock_guard<std::mutex> lock(mutex);
            if (std::find(notifications.begin(), notifications.end(), text) == notifications.end())
                notifications.push_back(text);
        };
        settings.updateSoftwarePackage = [this](uint32_t id) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                packageUpdates.push_back(id);
            }
            // Thrown after the id is recorded and the lock released, so a test can still count the
            // failed attempts.
            if (failPackageUpdates) throw Exception(L"the download failed", 5);
        };
        settings.softwareIds = [this] { return repositoryIds; };
        // Package 5 alone has a name. Other ids throw, which covers the case where a failure has
        // to be logged without one.
        settings.softwareName = [](uint32_t id) -> std::wstring {
            if (id == 5) return L"Package five";
            throw Exception(L"unknown package", -1);
        };
        settings.nodes = nodes.get();
        handler = std::make_unique<AutomaticUpdateModeHandler>(std::vector<GuxServerEntry>{entry}, settings);
        // A failed ASSERT leaves Start but not the test that called it; a caller that must stop as
        // well wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(WaitUntil([&] { return handler->IsConnected(serverName); }));
        ASSERT_EQ(handler->IsTestMode(serverName), mirrorTestMode);
    }

    // A computer that selected the mirror (or another name).
    uint32_t Computer(const std::wstring& name, bool testMode, bool usePull, const std::vector<uint32_t>& software,
                      const std::wstring& mirror = kMirror) {
        const uint32_t id = nodes->AddComputerNode(0, name, name, CNodeContainer::kNoNode, L"", false);
        AutoUpdateSettings settings;
        // With inheritance off, the server and test mode set here are the computer's own.
        settings.inherit = false;
        settings.server = mirror;
        settings.testMode = testMode;
        nodes->SetAutomaticUpdateSettings(id, settings);
        nodes->SetUsePull(id, usePull);
        // The software decides what a computer can take: a pull computer gets the products it
        // already has, and one with no software counts as having no agent.
        for (uint32_t softwareId : software) nodes->SetNodeSoftwareID(id, softwareId, false);
        return id;
    }

    // What the computer was given: "job <product>" per queued update job,
    // "pending <product>" per pending update command, in order.
    std::vector<std::wstring> Given(uint32_t nodeId) {
        std::vector<std::wstring> given;
        {
            std::lock_guard<std::mutex> lock(jobs.mutex);
            for (const auto& job : jobs.queued) {
                if (job.nodeId != nodeId) continue;
                EXPECT_EQ(job.kind, IComputerJobs::kConfigKindProductUpdate);
                EXPECT_TRUE(job.emptyData);
                given.push_back(L"job " + std::to_wstring(job.productId));
            }
        }
        std::vector<CConfigTree> pending;
        nodes->GetAllPendingOperations(nodeId, pending);
        for (const CConfigTree& operation : pending) {
            EXPECT_EQ(operation.GetString(), L"UpdateCommand");
            const CConfigTree* product = operation.GetChild(L"ProductID");
            // A command without a product id reads "pending ?", which fails the comparison instead
            // of following a null pointer.
            given.push_back(L"pending " + (product ? product->GetString() : L"?"));
        }
        return given;
    }

    // Declared first and so destroyed last, after the members that may still use files in it.
    shelltest::TempDir temp;
    UpdateJobs jobs;
    std::unique_ptr<CNodeContainer> nodes;
    std::unique_ptr<AutomaticUpdateModeHandler> handler;
    // Guards notifications and packageUpdates, which the callbacks may fill from a worker thread.
    std::mutex mutex;
    std::vector<std::wstring> notifications;
    std::vector<uint32_t> packageUpdates;
    std::vector<uint32_t> repositoryIds;
    bool failPackageUpdates = false;
};

using Gifts = std::vector<std::wstring>;

TEST_F(AutomaticUpdateModeTest, ANotificationReachesTheComputersThatTakeIt) {
    struct Case {
        const char* what;
        bool mirrorTestMode;
        bool live;
        bool fromDefault;
        size_t notifications;
        std::vector<uint32_t> packageUpdates;
        // Expected results for a push computer, a push computer in test mode, a pull computer with
        // product 5 and a pull computer with product 3.
        Gifts push, pushTest, pull, pullAgentOnly;
    };
    // The ids sent are 8, 5, 0, 3 and 0. Push computers get 3 and 5, sorted and without 0 and 8,
    // while a pull computer gets the one it has. With the mirror in test mode, a live update skips
    // the test-mode computer and test files go to that one alone. The notifications and the update
    // of package 5 come with a live update from the default mirror.
    const Case cases[] = {
        {"live from the default mirror",
         false,
         true,
         true,
         2,
         {5},
         {L"job 3", L"job 5"},
         {L"job 3", L"job 5"},
         {L"pending 5"},
         {L"pending 3"}},
        {"live from another mirror",
         false,
         true,
         false,
         0,
         {},
         {L"job 3", L"job 5"},
         {L"job 3", L"job 5"},
         {L"pending 5"},
         {L"pending 3"}},
        {"test files while the mirror is not in test mode", false, false, true, 0, {}, {}, {}, {}, {}},
        {"live while the mirror is in test mode",
         true,
         true,
         true,
         2,
         {5},
         {L"job 3", L"job 5"},
         {},
         {L"pending 5"},
         {L"pending 3"}},
        {"test files while the mirror is in test mode", true, false, true, 0, {}, {}, {L"job 3", L"job 5"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new node tree and handler, or computers of the case before would take
        // updates too. The framework's own SetUp and TearDown around the test keep the pairs
        // balanced.
        TearDown();
        SetUp();
        // SetUp leaves these two lists alone. No handler exists at this point, so they are cleared
        // without the lock.
        notifications.clear();
        packageUpdates.clear();
        // With the other name the handler is still connected to kMirror, but kMirror no longer
        // counts as the default mirror.
        Start(c.mirrorTestMode, c.fromDefault ? kMirror : L"other-mirror");
        const uint32_t push = Computer(L"push", false, false, {3});
        const uint32_t pushTest = Computer(L"push-test", true, false, {3});
        const uint32_t pull = Computer(L"pull", false, true, {5});
        const uint32_t pullAgentOnly = Computer(L"pull-agent", false, true, {3});
        // The trailing blank makes this a different name, so the computer must get nothing.
        const uint32_t otherName = Computer(L"other-name", false, false, {3}, L"127.0.0.1 ");
        const uint32_t none = Computer(L"none", false, false, {3}, L"");

        // Unsorted, repeated and with the server's and the console's ids.
        handler->ProcessUpdatedProducts(c.live, kMirror, {8, 5, 0, 3, 0});

        EXPECT_EQ(notifications.size(), c.notifications);
        if (c.notifications) {
            EXPECT_NE(notifications[0].find(L"[7666]"), std::wstring::npos) << notifications[0];
            EXPECT_NE(notifications[1].find(L"[7667]"), std::wstring::npos) << notifications[1];
        }
        // Package 3 is not updated in the repository although computers receive it; of the ids
        // sent, 5 alone is.
        EXPECT_EQ(packageUpdates, c.packageUpdates);
        EXPECT_EQ(Given(push), c.push);
        EXPECT_EQ(Given(pushTest), c.pushTest);
        EXPECT_EQ(Given(pull), c.pull);
        EXPECT_EQ(Given(pullAgentOnly), c.pullAgentOnly);
        EXPECT_EQ(Given(otherName), Gifts{});
        EXPECT_EQ(Given(none), Gifts{});
    }
}

TEST_F(AutomaticUpdateModeTest, AComputerWhoseMirrorDiffersInLetterCaseGetsNothing) {
    // The test mirror under a host name (its certificate is not checked here).
    const std::wstring name = L"localhost";
    ASSERT_NO_FATAL_FAILURE(Start(false, name, name));
    const uint32_t exact = Computer(L"exact", false, false, {3}, name);
    const uint32_t capitalised = Computer(L"capitalised", false, false, {3}, L"LocalHost");
    // A pull computer with product 5 would get "pending 5" if letter case were ignored, so an
    // empty result is a real proof.
    const uint32_t upper = Computer(L"upper", false, true, {5}, L"LOCALHOST");
    // Called directly and not through a queued notification, so the work is done when the call
    // returns and nothing has to be waited for.
    handler->ProcessUpdatedProducts(true, name, {5});
    EXPECT_EQ(Given(exact), Gifts{L"job 5"});
    EXPECT_EQ(Given(capitalised), Gifts{});
    EXPECT_EQ(Given(upper), Gifts{});
}

TEST_F(AutomaticUpdateModeTest, ARefusedJobWaitsAsAPendingUpdateWhereAnAgentIsInstalled) {
    Start(false);
    jobs.accept = false;
    const uint32_t withAgent = Computer(L"with-agent", false, false, {3});
    // Without software there is no agent to collect a pending update, so the refused job is all
    // this computer shows.
    const uint32_t withoutAgent = Computer(L"without-agent", false, false, {});
    handler->ProcessUpdatedProducts(true, kMirror, {12});
    EXPECT_EQ(Given(withAgent), (Gifts{L"job 12", L"pending 12"}));
    EXPECT_EQ(Given(withoutAgent), (Gifts{L"job 12"}));
    EXPECT_TRUE(nodes->HasPendingOperations(withAgent));
}

TEST_F(AutomaticUpdateModeTest, AFailedPackageUpdateStillGivesTheComputersTheirUpdates) {
    Start(false);
    failPackageUpdates = true;
    const uint32_t computer = Computer(L"push", false, false, {3});
    // 5 has a name in the repository, 6 none: both only logged.
    EXPECT_NO_THROW(handler->ProcessUpdatedProducts(true, kMirror, {6, 5}));
    // The ids were passed as 6, 5 and are worked off in ascending order; the failure of 5 does not
    // keep 6 from being tried.
    EXPECT_EQ(packageUpdates, (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(Given(computer), (Gifts{L"job 5", L"job 6"}));
}

TEST_F(AutomaticUpdateModeTest, AComputerOfAMirrorThatIsGoneEndsTheWorkWith7740) {
    Start(false);
    // Whether a test-mode computer takes it depends on the mirror's mode.
    Computer(L"first", true, false, {3}, L"gone-mirror");
    // Stays -1 when nothing is thrown, so a missing exception fails the comparison as well.
    long id = -1;
    try {
        handler->ProcessUpdatedProducts(true, L"gone-mirror", {5});
    } catch (const Exception& e) {
        id = MessageIdOf(e);
    }
    EXPECT_EQ(id, 7740);
}

TEST_F(AutomaticUpdateModeTest, AProductNotificationOfTheMirrorIsSpreadByItsWorker) {
    Start(false);
    const uint32_t computer = Computer(L"pull", false, true, {5});
    Mirror().QueueNotification({21, "", "8,0,5"});
    // The mirror's worker does the spreading on its own thread, so the result is waited for. Of 8,
    // 0 and 5 the computer has product 5 and gets that one.
    ASSERT_TRUE(WaitUntil([&] { return Given(computer).size() == 1; }));
    EXPECT_EQ(Given(computer), (Gifts{L"pending 5"}));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(notifications.size(), 2u);
}

TEST_F(AutomaticUpdateModeTest, SynchronisationMakesTheMirrorsListTheRepositorys) {
    Start(false);
    repositoryIds = {5};
    // The repository holds 5, which the mirror lists twice, so it is neither added nor removed.
    // Product 7 is unknown to the repository and goes by its id; X, whose id is the largest 32-bit
    // value, goes by its name. The ids 0 and 8 are missing on the mirror and are added.
    Mirror().SetProducts(0, {{"five", 5, {"1.0"}}, {"five again", 5, {}}, {"seven", 7, {}}, {"X", 4294967295u, {}}});
    // A refused change is passed over: the others are still made.
    Mirror().FailOperation("addProduct", "disk full", 3, 1);
    handler->SynchronizePackages(kMirror);

    auto details = [](const std::string& operation) {
        std::vector<std::string> out;
        for (const auto& request : Mirror().RequestsOf(operation)) out.push_back(request.detail);
        return out;
    };
    // The refused request is recorded too: adding 0 fails, and 8 is still asked for.
    EXPECT_EQ(details("addProduct"), (std::vector<std::string>{"0", "8"}));
    EXPECT_EQ(details("removeProduct"), (std::vector<std::string>{"7"}));
    EXPECT_EQ(details("removeProductByName"), (std::vector<std::string>{"X"}));
    EXPECT_EQ(details("getMirroredProducts"), (std::vector<std::string>{"0"}));

    long id = -1;
    try {
        handler->SynchronizePackages(L"no-such-mirror");
    } catch (const Exception& e) {
        id = MessageIdOf(e);
    }
    EXPECT_EQ(id, 7740);
}

// A mirror dropped while its own notification thread still uses it (here:
// asking the repository during the package synchronisation of its first
// connection) must not end on that thread, which it would have to wait for.
TEST_F(AutomaticUpdateModeTest, AMirrorDroppedWhileItsOwnThreadUsesItEndsOnTheThreadThatDropsIt) {
    Mirror().SetConfiguration({{"gux.update", {{"automatic_mode", "1"}}}});
    GuxServerEntry entry;
    entry.serverName = kMirror;
    entry.port = Mirror().SyncPort();
    entry.asyncPort = Mirror().AsyncPort();
    entry.loginPassword = L"mirror-secret";

    // Guards asked, open and replaced, which are set by the mirror's thread, the test and the
    // reconfiguring thread. All share one condition variable, hence notify_all and a predicate for
    // each wait.
    std::mutex gate;
    std::condition_variable changed;
    bool asked = false;
    bool open = false;
    AutomaticUpdateModeHandler::Settings settings;
    settings.caFile = Mirror().CertificateFile();
    settings.pollIntervalMs = 20;
    settings.maxBackoffMs = 100;
    settings.nodes = nodes.get();
    // Makes the first connection synchronise the packages, which brings the mirror's own thread
    // into softwareIds.
    settings.automaticPackageSync = [] { return true; };
    settings.softwareIds = [&] {
        std::unique_lock<std::mutex> lock(gate);
        asked = true;
        changed.notify_all();
        // Parks the mirror's thread until the test opens the gate. Calls made after that, such as
        // the new mirror's, pass straight through.
        changed.wait(lock, [&] { return open; });
        return std::vector<uint32_t>{};
    };
    handler = std::make_unique<AutomaticUpdateModeHandler>(std::vector<GuxServerEntry>{entry}, settings);
    {
        std::unique_lock<std::mutex> lock(gate);
        // The wait makes sure that the old mirror's thread is inside the callback before the
        // replacement starts; the 30 seconds are just an upper limit.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return asked; }));
    }

    // A new password replaces the mirror object while its thread waits.
    GuxServerEntry renewed = entry;
    renewed.loginPassword = L"new-secret";
    Mirror().SetPassword("new-secret");
    bool replaced = false;
    // The replacement blocks while the old mirror's thread is parked, so it runs on a thread of
    // its own and leaves the test free to watch it and open the gate.
    std::thread reconfigure([&] {
        handler->InitGuxInterface({renewed});
        std::lock_guard<std::mutex> lock(gate);
        replaced = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(gate);
        // The replacement waits for the old mirror's thread.
        EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return replaced; }));
        // Opened after the check above; opened earlier, the replacement could finish and the check
        // would show nothing.
        open = true;
        changed.notify_all();
    }
    // After the join no other thread writes replaced, so it is read without the lock.
    reconfigure.join();
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(WaitUntil([&] { return handler->IsConnected(kMirror); }));
}

}  // namespace
