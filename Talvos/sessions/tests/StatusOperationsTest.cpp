// The console's status, error-state and version operations through the real
// SOAP port with a logged-in generated client.

#include "AgentTestSupport.h"
#include "ConsoleTestSupport.h"

#include "sessions/CAgentsManager.h"
#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"

#include "nodes/AsyncReplies.h"
#include "nodes/CAsyncReplyQueue.h"
#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace consoletest;

constexpr uint32_t kAll = 0xFFFFFFFF;

class StatusOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        ASSERT_EQ(client.Login(kAdminName, server.AdminPassword()), SOAP_OK) << client.FaultText();
        group = Nodes().InsertGroupNode(0, L"Berlin", CNodeContainer::kNoNode, L"");
        // A computer whose agent is not reachable: the server answers from
        // what it stored.
        pc = Nodes().AddComputerNode(group, L"PC1", L"PC1", CNodeContainer::kNoNode, L"", false);
        Nodes().SetNodeSoftwareID(pc, 3, false);
        Nodes().SetNodeSoftwareID(pc, 5, false);
        CAgentsManager& agents = *server.Manager().GetAgentsManager();
        agents.NotifyStatus(pc, {{3, 1, L"fine"}, {5, 2, L"scanner stopped"}},
                            {{L"scanner", 2, 0, L"stopped", 5}, {L"updater", 1, 1, L"", 3}});
        agents.NotifyVersionInfo(pc, {{L"Agent", L"6.1", L"", 3}, {L"Guard", L"2.0", L"", 5}},
                                 {{L"scanner.so", L"2.0.1", L"", 5}});
    }
    CNodeContainer& Nodes() { return *server.Manager().GetNodeContainer(); }
    CAsyncReplyQueue& Queue() {
        session = server.Manager().FindSession(client.SessionId());
        return session->GetAsyncReplyQueue();
    }
    // The node ids of the error notifications (change 20) queued so far.
    std::set<uint32_t> TakeErrorNotifications() {
        std::set<uint32_t> ids;
        while (std::unique_ptr<CNodeInfoTree> tree = Queue().TakeNext()) {
            for (bool more = tree->First(); more; more = tree->Next())
                if (tree->GetDataType() == ChangeNodeError) ids.insert(tree->GetNodeID());
        }
        return ids;
    }

    ConsoleTestServer server;
    ConsoleClient client{server.SyncPort()};
    std::shared_ptr<CKvSession> session;
    uint32_t group = 0;
    uint32_t pc = 0;
};

TEST_F(StatusOperationsTest, TheStoredStatusOfAComputerIsAnsweredWhileItsAgentIsNotReachable) {
    std::vector<ProductStatus>* products = nullptr;
    ASSERT_EQ(soap_call_GetNodeStatusInfo(client.soap(), client.endpoint(), "", pc, products), SOAP_OK)
        << client.FaultText();
    ASSERT_NE(products, nullptr);
    ASSERT_EQ(products->size(), 2u);
    EXPECT_EQ((*products)[1].product_id, 5);
    EXPECT_EQ((*products)[1].error_status, 2);
    EXPECT_EQ((*products)[1].details, "scanner stopped");

    std::vector<ModuleStatus>* modules = nullptr;
    ASSERT_EQ(soap_call_GetNodeProductStatusInfo(client.soap(), client.endpoint(), "", pc, 5, modules), SOAP_OK);
    ASSERT_NE(modules, nullptr);
    ASSERT_EQ(modules->size(), 1u);
    EXPECT_EQ((*modules)[0].module_name, "scanner");

    // A group and an unknown id have no status.
    for (uint32_t id : {group, 999999u}) {
        products = nullptr;
        ASSERT_EQ(soap_call_GetNodeStatusInfo(client.soap(), client.endpoint(), "", id, products), SOAP_OK);
        EXPECT_TRUE(!products || products->empty()) << id;
    }
}

TEST_F(StatusOperationsTest, VersionsAreAnsweredForAllProductsOrOne) {
    struct Case {
        uint32_t product;
        std::vector<std::string> components;
    };
    const Case cases[] = {{kAll, {"Agent", "Guard", "scanner.so"}}, {5, {"Guard", "scanner.so"}}, {7, {}}};
    for (const Case& c : cases) {
        VersionInfoArrayResponse answer;
        ASSERT_EQ(soap_call_GetNodeProductsVersionInfo(client.soap(), client.endpoint(), "", pc, c.product, answer),
                  SOAP_OK);
        std::vector<std::string> components;
        if (answer.return_.array)
            for (const VersionInfo& v : *answer.return_.array) components.push_back(v.componentName);
        EXPECT_EQ(components, c.components) << c.product;
    }
}

TEST_F(StatusOperationsTest, ErrorStatesAreListedForEachKnownNodeAndResetWithTheirGroup) {
    CAgentsManager& agents = *server.Manager().GetAgentsManager();
    const uint32_t pc2 = Nodes().AddComputerNode(0, L"PC2", L"PC2", CNodeContainer::kNoNode, L"", false);
    agents.NotifyError(pc, 5, ERROR_LEVEL_ERROR, L"disk full");
    agents.NotifyError(pc2, 5, ERROR_LEVEL_WARNING, L"old patterns");
    agents.NotifyStatusChange(pc, 5, 2);

    CSoapNodeErrorStateInfoListResponse answer;
    ASSERT_EQ(soap_call_GetNodeErrorStateInfo(client.soap(), client.endpoint(), "", {pc, 999999u, pc2}, kAll, answer),
              SOAP_OK)
        << client.FaultText();
    ASSERT_NE(answer.return_.list, nullptr);
    std::set<std::pair<uint32_t, std::string>> entries;
    for (const CSoapNodeErrorStateInfo& e : *answer.return_.list) entries.insert({e.muiNodeID, e.mcErrorString});
    EXPECT_EQ(entries, (std::set<std::pair<uint32_t, std::string>>{{pc, "disk full"}, {pc2, "old patterns"}}));

    // Through the group: the computers below it.
    CSoapNodeErrorStateInfoListResponse byGroup;
    ASSERT_EQ(soap_call_GetNodeErrorStateInfo(client.soap(), client.endpoint(), "", {group}, kAll, byGroup), SOAP_OK);
    ASSERT_NE(byGroup.return_.list, nullptr);
    ASSERT_EQ(byGroup.return_.list->size(), 1u);
    EXPECT_EQ((*byGroup.return_.list)[0].muiNodeID, pc);

    std::vector<unsigned int> erroneous;
    ASSERT_EQ(soap_call_GetNodeProductErrors(client.soap(), client.endpoint(), "", pc, erroneous), SOAP_OK);
    EXPECT_EQ(erroneous, std::vector<unsigned int>{5});

    TakeErrorNotifications();
    struct empty out;
    ASSERT_EQ(soap_call_ResetErrorState(client.soap(), client.endpoint(), "", pc, kAll, kAll, &out), SOAP_OK)
        << client.FaultText();
    const std::set<uint32_t> notified = TakeErrorNotifications();
    EXPECT_TRUE(notified.count(pc)) << "the computer";
    EXPECT_TRUE(notified.count(group)) << "its group, whose level rolled up";
    EXPECT_TRUE(notified.count(0)) << "the root";

    CSoapNodeErrorStateInfoListResponse after;
    ASSERT_EQ(soap_call_GetNodeErrorStateInfo(client.soap(), client.endpoint(), "", {pc}, kAll, after), SOAP_OK);
    EXPECT_TRUE(!after.return_.list || after.return_.list->empty());
}

TEST_F(StatusOperationsTest, TheServerNamesItsModulesAndLeavesTheMissingEventManagerEmpty) {
    VersionInfo own;
    ASSERT_EQ(soap_call_GetServerVersionInfo(client.soap(), client.endpoint(), "", own), SOAP_OK) << client.FaultText();
    EXPECT_EQ(own.componentName, "talvos.exe");
    EXPECT_FALSE(own.version.empty());

    AllVersionInfoResponse all;
    ASSERT_EQ(soap_call_GetAllVersionInfo(client.soap(), client.endpoint(), "", all), SOAP_OK) << client.FaultText();
    ASSERT_NE(all.mcServerVersions.array, nullptr);
    std::vector<std::string> names;
    for (const VersionInfo& v : *all.mcServerVersions.array) names.push_back(v.componentName);
    EXPECT_EQ(names, (std::vector<std::string>{"talvos.exe", "corlibw.dll", "EnterpriseSoap.dll"}));
    EXPECT_TRUE(!all.mcEvhostVersions.array || all.mcEvhostVersions.array->empty());
}

TEST_F(StatusOperationsTest, WithoutALoginEveryStatusOperationIsRefusedWithCode5) {
    ConsoleClient stranger(server.SyncPort());
    std::vector<ProductStatus>* products = nullptr;
    EXPECT_NE(soap_call_GetNodeStatusInfo(stranger.soap(), stranger.endpoint(), "", pc, products), SOAP_OK);
    EXPECT_EQ(stranger.FaultCode(), 5);

    ConsoleClient second(server.SyncPort());
    struct empty out;
    EXPECT_NE(soap_call_ResetErrorState(second.soap(), second.endpoint(), "", pc, kAll, kAll, &out), SOAP_OK);
    EXPECT_EQ(second.FaultCode(), 5);

    ConsoleClient third(server.SyncPort());
    VersionInfo own;
    EXPECT_NE(soap_call_GetServerVersionInfo(third.soap(), third.endpoint(), "", own), SOAP_OK);
    EXPECT_EQ(third.FaultCode(), 5);
}

}  // namespace
