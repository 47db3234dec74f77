// The automatic update mode in the running server: the default mirror's
// product notifications reach the consoles and the computers of the tree,
// and a console synchronises a mirror's products with the repository,
// against the test mirror over https on loopback.

#include "ConsoleOpsTestSupport.h"
#include "MirrorTestSupport.h"

#include "jobs/CComputerJobs.h"
#include "mirror/AutomaticUpdateModeHandler.h"
#include "repository/CSoftwareRepository.h"
#include "sessions/CKvSessionManager.h"
#include "service/ServerGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace consoletest;

class AutomaticUpdateModeServer : public TestMirrorConsoleTest {
protected:
    void SetUp() override {
        TestMirrorConsoleTest::SetUp();
        ASSERT_NE(GetComputerJobs(), nullptr) << "the server's start registers the computer jobs";
    }

    // A computer of the root that selected the test mirror.
    uint32_t Computer(const std::wstring& name, bool usePull, const std::vector<uint32_t>& software) {
        const uint32_t id = Container().AddComputerNode(0, name, name, CNodeContainer::kNoNode, L"", false);
        AutoUpdateSettings settings;
        settings.inherit = false;
        settings.server = L"127.0.0.1";
        Container().SetAutomaticUpdateSettings(id, settings);
        Container().SetUsePull(id, usePull);
        for (uint32_t softwareId : software) Container().SetNodeSoftwareID(id, softwareId, false);
        return id;
    }
    // The products of the computer's pending update commands.
    std::vector<std::wstring> PendingUpdates(uint32_t id) {
        std::vector<CConfigTree> operations;
        Container().GetAllPendingOperations(id, operations);
        std::vector<std::wstring> products;
        for (const CConfigTree& operation : operations) {
            const CConfigTree* product = operation.GetChild(L"ProductID");
            if (operation.GetString() == L"UpdateCommand" && product) products.push_back(product->GetString());
        }
        return products;
    }
    // Queues the notification and waits until the mirror's channel has
    // taken it and its worker is done.
    void Notify(const GuxTestMirror::Notification& notification) {
        const size_t polls = Mirror().RequestsOf("getAsyncData").size();
        Mirror().QueueNotification(notification);
        AutomaticUpdateModeHandler* mirrors = server->Manager().GetServerGuxInterface();
        ASSERT_NE(mirrors, nullptr);
        ASSERT_TRUE(WaitUntil([&] {
            return Mirror().RequestsOf("getAsyncData").size() >= polls + 2 && !mirrors->IsUpdating(L"127.0.0.1");
        }));
    }
};

TEST_F(AutomaticUpdateModeServer, TheDefaultMirrorsProductsReachTheConsolesOnceAndTheComputers) {
    const uint32_t pull = Computer(L"pull-computer", true, {5});
    const uint32_t pullWithout = Computer(L"pull-without", true, {3});
    const uint32_t push = Computer(L"push-computer", false, {3, 5});

    Notify({21, "", "8,0,5"});
    Notify({21, "", "8,0,5"});

    std::vector<std::string> warnings;
    ASSERT_EQ(soap_call_GetFrontendWarnings(soap(), endpoint(), "", warnings), SOAP_OK) << admin->FaultText();
    for (const char* id : {"[7666]", "[7667]"}) {
        const auto count = std::count_if(warnings.begin(), warnings.end(),
                                         [&](const std::string& text) { return text.find(id) != std::string::npos; });
        EXPECT_EQ(count, 1) << id;
    }
    // The pull-mode computer gets the package it holds; the push-mode one,
    // whose agent cannot be reached, keeps the update pending; 0 and 8 go
    // to no computer.
    const std::vector<std::wstring> pullUpdates = PendingUpdates(pull);
    ASSERT_FALSE(pullUpdates.empty());
    EXPECT_TRUE(std::all_of(pullUpdates.begin(), pullUpdates.end(), [](const auto& id) { return id == L"5"; }));
    EXPECT_TRUE(PendingUpdates(pullWithout).empty());
    // The push-mode computer's update goes out as a job, which finds the
    // agent away and leaves the update pending.
    std::vector<std::wstring> pushUpdates;
    ASSERT_TRUE(WaitFor(
        [&] {
            pushUpdates = PendingUpdates(push);
            return !pushUpdates.empty();
        },
        std::chrono::seconds(60)));
    EXPECT_TRUE(std::all_of(pushUpdates.begin(), pushUpdates.end(), [](const auto& id) { return id == L"5"; }));
}

TEST_F(AutomaticUpdateModeServer, AtAStartTheMirrorIsDialledOnceWhatItsWorkerReachesExistsAndNoUpdateIsLost) {
    const uint32_t pull = Computer(L"pull-computer", true, {5});
    admin.reset();
    server.reset();

    // What the server holds when the mirror is first dialled at the start
    // (the start waits for that answer).
    struct Seen {
        bool dialled = false;
        bool maintenance = false;
        bool computerJobs = false;
        bool handler = false;
    };
    auto seen = std::make_shared<Seen>();
    Mirror().SetRequestObserver([seen](const GuxTestMirror::Request& request) {
        if (request.operation != "initialize2" || seen->dialled) return;
        seen->dialled = true;
        CKvSessionManager* manager = GetSessionManager();
        seen->maintenance = manager && manager->GetServerMaintenance();
        seen->computerJobs = GetComputerJobs() != nullptr;
        seen->handler = manager && manager->GetServerGuxInterface();
    });
    struct Unobserve {
        ~Unobserve() { Mirror().SetRequestObserver(nullptr); }
    } unobserve;
    // Waiting at the mirror: the first poll of the new channel takes it.
    Mirror().QueueNotification({21, "", "5"});

    ServerOptions options;
    options.keepDataDir = true;
    options.config.push_back({L"soap", L"gux_ca_file", Utf8ToWide(Mirror().CertificateFile())});
    options.config.push_back({L"server.general", L"vek_default_gux", L"127.0.0.1"});
    Start(options);
    ASSERT_TRUE(WaitUntil([&] { return !PendingUpdates(pull).empty(); })) << "the update is lost";
    EXPECT_EQ(PendingUpdates(pull), std::vector<std::wstring>{L"5"});
    Mirror().SetRequestObserver(nullptr);
    ASSERT_TRUE(seen->dialled);
    EXPECT_TRUE(seen->maintenance) << "the package maintenance";
    EXPECT_TRUE(seen->computerJobs) << "the computer jobs";
    EXPECT_TRUE(seen->handler) << "the handler itself";
}

TEST_F(AutomaticUpdateModeServer, TestFilesOfAMirrorNotInTestModeReachNobody) {
    const uint32_t pull = Computer(L"pull-computer", true, {5});
    Notify({20, "", "0,5"});
    std::vector<std::string> warnings;
    ASSERT_EQ(soap_call_GetFrontendWarnings(soap(), endpoint(), "", warnings), SOAP_OK) << admin->FaultText();
    for (const std::string& text : warnings) EXPECT_EQ(text.find("[7666]"), std::string::npos) << text;
    EXPECT_TRUE(PendingUpdates(pull).empty());
}

TEST_F(AutomaticUpdateModeServer, AConsoleSynchronisesTheMirrorWithTheRepository) {
    std::vector<uint32_t> packages = server->Manager().GetSoftwareRepository()->GetSoftwareIds();
    ASSERT_TRUE(packages.empty()) << "the test server starts with an empty repository";
    Mirror().SetProducts(0, {{"five", 5, {"1.0"}}, {"five", 5, {}}, {"seven", 7, {}}, {"X", 4294967295u, {}}});
    // The channel synchronised the mirror when it came up; only what the
    // console's call makes counts here.
    const size_t adds = Mirror().RequestsOf("addProduct").size();
    const size_t removes = Mirror().RequestsOf("removeProduct").size();
    const size_t removesByName = Mirror().RequestsOf("removeProductByName").size();
    empty out{};
    ASSERT_EQ(soap_call_SynchronizeGuxPackages(soap(), endpoint(), "", const_cast<char*>("127.0.0.1"), &out), SOAP_OK)
        << admin->FaultText();
    auto details = [](const std::string& operation, size_t from) {
        std::vector<std::string> out;
        const auto requests = Mirror().RequestsOf(operation);
        for (size_t i = from; i < requests.size(); ++i) out.push_back(requests[i].detail);
        return out;
    };
    EXPECT_EQ(details("addProduct", adds), (std::vector<std::string>{"0", "8"}));
    EXPECT_EQ(details("removeProduct", removes), (std::vector<std::string>{"5", "7"}));
    EXPECT_EQ(details("removeProductByName", removesByName), (std::vector<std::string>{"X"}));

    // An unknown mirror is refused.
    EXPECT_NE(soap_call_SynchronizeGuxPackages(soap(), endpoint(), "", const_cast<char*>("no-mirror"), &out), SOAP_OK);
    EXPECT_NE(admin->FaultText().find("7740"), std::string::npos) << admin->FaultText();
}

TEST_F(AutomaticUpdateModeServer, TheDefaultMirrorHasUpdateFilesOnlyForHeldProductsWithVersions) {
    Mirror().SetProducts(0, {{"five", 5, {"1.0"}}, {"seven", 7, {}}});
    // Test-mode products are not asked while the mirror is not in test mode.
    Mirror().SetProducts(1, {{"nine", 9, {"2.0"}}});
    struct Case {
        uint32_t product;
        bool held;
    };
    for (const Case& c : {Case{5, true}, Case{7, false}, Case{9, false}, Case{4294967295u, false}}) {
        SCOPED_TRACE(c.product);
        empty out{};
        const int rc = soap_call_CheckDefaultGuxHasUpdateFilesForProduct(soap(), endpoint(), "", c.product, &out);
        if (c.held) {
            EXPECT_EQ(rc, SOAP_OK) << admin->FaultText();
        } else {
            EXPECT_NE(rc, SOAP_OK);
            EXPECT_TRUE(admin->FaultHasMessage(7668)) << admin->FaultText();
            ASSERT_EQ(admin->Relogin(), SOAP_OK);
        }
    }
    // The versions are asked of the held product by its name.
    const auto asked = Mirror().RequestsOf("getMirroredProductInfo");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().detail, "0 seven");
}

}  // namespace
