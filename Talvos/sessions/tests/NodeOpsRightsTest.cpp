// The rights of the node-tree, virtual-group, node-data and import
// operations that change state, through the real SOAP port: one table of
// operations and the right each needs. A user holding every other right on
// the tree gets the fault of message 7371 and nothing changes; with every
// right the same call is not refused for rights.

#include "NodeOpsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using nodeops::NodeOpsTest;
using nodeops::Text;

constexpr uint32_t kContainerId = 0x40000000u;
constexpr uint32_t kProduct = 5;
constexpr uint32_t kAgent = 3;

const std::string kXml = "<Config><Config Name=\"s\"><Config Name=\"k\">v</Config></Config></Config>";

CSoapDynamicByteArray Bytes(const std::string& text) {
    CSoapDynamicByteArray data{};
    data.pchData = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
    data.__sizepchData = static_cast<int>(text.size());
    return data;
}

CSoapVirtualGroupFilter Filter(const std::string& name) {
    CSoapVirtualGroupFilter filter{};
    filter.meFilterType = 3;
    filter.mulProductID = 0xFFFFFFFFu;
    filter.meModuleErrorFilterType = -1;
    filter.mcSearchCriteria = "pc*";
    filter.mcFilterName = name;
    return filter;
}

TEST_F(NodeOpsTest, ChangesNeedTheirRights) {
    const uint32_t berlin = Group(0, "Berlin");
    const uint32_t sub = Group(berlin, "Sub");
    const uint32_t hamburg = Group(0, "Hamburg");
    const uint32_t pc = Computer(berlin, "PC1", "pc1");
    const uint32_t doomedPc = Computer(berlin, "PC2", "pc2");
    const uint32_t doomedGroup = Group(berlin, "Doomed");
    CSoapVirtualGroupFilter vgFilter = Filter("Desks");
    empty out{};
    ASSERT_EQ(soap_call_AddVirtualGroup(soap(), endpoint(), "", berlin, &vgFilter, &out), SOAP_OK)
        << admin->FaultText();
    const auto groups = Children(kContainerId);
    ASSERT_EQ(groups.size(), 1u);
    const uint32_t vg = groups[0].nodeId;

    const uint32_t userId = server->AddAccount(L"dave", L"pw-dave", L"");
    consoletest::ConsoleClient user(server->SyncPort());
    ASSERT_EQ(user.Login("dave", "pw-dave"), SOAP_OK) << user.FaultText();

    using Call = std::function<int(consoletest::ConsoleClient&)>;
    struct Row {
        const char* operation;
        std::wstring right;
        Call call;
    };
    // Calls that keep their own reply records alive for the call.
    auto insertGroup = [](consoletest::ConsoleClient& c) {
        CSoapNodeIDAndError r{};
        return soap_call_InsertGroupNode(c.soap(), c.endpoint(), "", 0, Text("NewGroup"), r);
    };
    auto insertComputer = [](consoletest::ConsoleClient& c) {
        CSoapNodeIDAndError r{};
        return soap_call_InsertComputerNode(c.soap(), c.endpoint(), "", 0, Text("NewPC"), Text("newpc"), r);
    };
    auto checkInsert = [](consoletest::ConsoleClient& c) {
        empty o{};
        return soap_call_CheckInsertComputerNode(c.soap(), c.endpoint(), "", 0, Text("NewPC2"), Text("newpc2"), &o);
    };
    auto move = [](uint32_t id, uint32_t target) {
        return [id, target](consoletest::ConsoleClient& c) {
            unsigned int e = 0;
            return soap_call_MoveNode(c.soap(), c.endpoint(), "", id, target, e);
        };
    };
    auto moveNodes = [pc, hamburg](consoletest::ConsoleClient& c) {
        unsigned int ids[] = {pc};
        CSoapNodeIDs list{};
        list.pulNodeIDs = ids;
        list.__sizepulNodeIDs = 1;
        unsigned int e = 0;
        return soap_call_MoveNodes(c.soap(), c.endpoint(), "", list, hamburg, e);
    };
    auto deleteNode = [](uint32_t id) {
        return [id](consoletest::ConsoleClient& c) {
            unsigned int e = 0;
            return soap_call_DeleteNode(c.soap(), c.endpoint(), "", id, e);
        };
    };
    auto deleteNodes = [](uint32_t id) {
        return [id](consoletest::ConsoleClient& c) {
            unsigned int ids[] = {id};
            CSoapNodeIDs list{};
            list.pulNodeIDs = ids;
            list.__sizepulNodeIDs = 1;
            unsigned int e = 0;
            return soap_call_DeleteNodes(c.soap(), c.endpoint(), "", list, e);
        };
    };
    auto rename = [](uint32_t id, const char* name) {
        return [id, name](consoletest::ConsoleClient& c) {
            unsigned int r = 0;
            return soap_call_RenameNode(c.soap(), c.endpoint(), "", id, Text(name), r);
        };
    };
    auto renameHost = [pc](consoletest::ConsoleClient& c) {
        empty o{};
        return soap_call_RenameNodeHostName(c.soap(), c.endpoint(), "", pc, Text("pc1-renamed"), &o);
    };
    auto addRemove = [](consoletest::ConsoleClient& c) {
        std::vector<CAddRemoveNodeInfo> entries(1);
        entries[0].action = 0;
        entries[0].nodePath = "Imported";
        entries[0].displayName = "Imp1";
        entries[0].computerHostName = "imp1";
        entries[0].nodeID = 0xFFFFFFFFu;
        empty o{};
        return soap_call_AddRemoveComputers(c.soap(), c.endpoint(), "", &entries, false, &o);
    };
    auto children = [berlin](consoletest::ConsoleClient& c) {
        GetGroupNodeChildrenResponse r{};
        return soap_call_GetGroupNodeChildren(c.soap(), c.endpoint(), "", berlin, r);
    };
    auto addVirtualGroup = [berlin](consoletest::ConsoleClient& c) {
        CSoapVirtualGroupFilter f = Filter("Others");
        empty o{};
        return soap_call_AddVirtualGroup(c.soap(), c.endpoint(), "", berlin, &f, &o);
    };
    auto modifyVirtualGroup = [vg](consoletest::ConsoleClient& c) {
        CSoapVirtualGroupFilter f = Filter("Desks");
        empty o{};
        return soap_call_ModifyVirtualGroup(c.soap(), c.endpoint(), "", vg, &f, &o);
    };
    auto ipFilter = [hamburg](consoletest::ConsoleClient& c) {
        empty o{};
        return soap_call_SetGroupIPFilterString(c.soap(), c.endpoint(), "", hamburg, Text("10.1.1.1"), &o);
    };
    auto readData = [pc](bool configuration, uint32_t product) {
        return [pc, configuration, product](consoletest::ConsoleClient& c) {
            CCompleteConfigData d{};
            return configuration ? soap_call_GetNodeConfigData(c.soap(), c.endpoint(), "", pc, product, d)
                                 : soap_call_GetNodeSetupData(c.soap(), c.endpoint(), "", pc, product, d);
        };
    };
    auto modifyData = [pc](consoletest::ConsoleClient& c) {
        CCompleteConfigData d{};
        return soap_call_GetNodeModifyData(c.soap(), c.endpoint(), "", pc, kProduct, d);
    };
    auto writeData = [pc](bool configuration, uint32_t product) {
        return [pc, configuration, product](consoletest::ConsoleClient& c) {
            unsigned int e = 0;
            const std::vector<unsigned int> ids{pc};
            return configuration
                       ? soap_call_SetNodesConfigData(c.soap(), c.endpoint(), "", ids, product, Bytes(kXml), e)
                       : soap_call_SetNodesSetupData(c.soap(), c.endpoint(), "", ids, product, Bytes(kXml), e);
        };
    };
    auto modifyComputers = [pc](consoletest::ConsoleClient& c) {
        empty o{};
        return soap_call_ModifyComputers(c.soap(), c.endpoint(), "", std::vector<unsigned int>{pc}, kProduct,
                                         Bytes(kXml), &o);
    };
    auto resetChildren = [berlin](consoletest::ConsoleClient& c) {
        empty o{};
        return soap_call_ResetAllChildren(c.soap(), c.endpoint(), "", std::vector<unsigned int>{berlin}, kProduct, &o);
    };
    auto removeSettings = [](uint32_t product) {
        return [product](consoletest::ConsoleClient& c) {
            empty o{};
            return soap_call_RemoveProductSettings(c.soap(), c.endpoint(), "", product, &o);
        };
    };
    auto copySettings = [](uint32_t source) {
        return [source](consoletest::ConsoleClient& c) {
            empty o{};
            return soap_call_CopyProductSettings(c.soap(), c.endpoint(), "", source, 6, &o);
        };
    };
    auto autoInstall = [berlin](bool agent) {
        return [berlin, agent](consoletest::ConsoleClient& c) {
            NodeProductInstallationConfig config{};
            config.installedSoftware = {kProduct};
            config.featureEnabled = true;
            config.automaticAgentInstall = agent;
            empty o{};
            return soap_call_SetAutomaticProductInstallationConfig(c.soap(), c.endpoint(), "", berlin, &config, &o);
        };
    };
    auto autoUninstall = [berlin](consoletest::ConsoleClient& c) {
        NodeProductInstallationConfig config{};
        config.featureEnabled = true;
        config.automaticProductUninstallation = true;
        empty o{};
        return soap_call_SetAutomaticProductInstallationConfig(c.soap(), c.endpoint(), "", berlin, &config, &o);
    };
    auto updateMode = [berlin](consoletest::ConsoleClient& c) {
        empty o{};
        return soap_call_SetAutomaticUpdateModeNodeSettings(c.soap(), c.endpoint(), "", berlin, false, false, "m1", &o);
    };
    auto staticConfig = [](consoletest::ConsoleClient& c) {
        CSoapDynamicByteArray text = Bytes(kXml);
        empty o{};
        return soap_call_SetStaticConfig(c.soap(), c.endpoint(), "", 2, &text, &o);
    };
    auto prepareHostList = [](consoletest::ConsoleClient& c) {
        empty o{};
        return soap_call_PrepareImportHostList(c.soap(), c.endpoint(), "", Text("hosts.txt"), &o);
    };

    const Row rows[] = {
        {"InsertGroupNode", gCreateGroups, insertGroup},
        {"InsertComputerNode", gInsertComputers, insertComputer},
        {"CheckInsertComputerNode", gInsertComputers, checkInsert},
        {"MoveNode of a computer", gDeleteComputers, move(pc, hamburg)},
        {"MoveNode of a computer", gInsertComputers, move(pc, berlin)},
        {"MoveNode of a group", gDeleteGroups, move(sub, hamburg)},
        {"MoveNode of a group", gCreateGroups, move(sub, berlin)},
        {"MoveNodes", gBrowseNodes, moveNodes},
        {"MoveNodes", gDeleteComputers, moveNodes},
        {"RenameNode", gInsertComputers, rename(pc, "PC1-new")},
        {"RenameNode of a virtual group", gCreateGroups, rename(vg, "Desks-new")},
        {"RenameNode of a virtual group", gInsertComputers, rename(vg, "Desks-newer")},
        {"RenameNodeHostName", gInsertComputers, renameHost},
        {"AddRemoveComputers", gCreateGroups, addRemove},
        {"AddRemoveComputers", gDeleteGroups, addRemove},
        {"AddRemoveComputers", gInsertComputers, addRemove},
        {"GetGroupNodeChildren", gBrowseNodes, children},
        {"AddVirtualGroup", gCreateGroups, addVirtualGroup},
        {"AddVirtualGroup", gInsertComputers, addVirtualGroup},
        {"ModifyVirtualGroup", gCreateGroups, modifyVirtualGroup},
        {"ModifyVirtualGroup", gInsertComputers, modifyVirtualGroup},
        {"SetGroupIPFilterString", gCreateGroups, ipFilter},
        {"SetGroupIPFilterString", gInsertComputers, ipFilter},
        {"GetNodeSetupData", gInstallProducts, readData(false, kProduct)},
        {"GetNodeSetupData of the agent", gDeployAgents, readData(false, kAgent)},
        {"GetNodeModifyData", gInstallProducts, modifyData},
        {"GetNodeConfigData", gConfigureProducts, readData(true, kProduct)},
        {"GetNodeConfigData of the agent", gConfigureAgents, readData(true, kAgent)},
        {"SetNodesSetupData", gInstallProducts, writeData(false, kProduct)},
        {"SetNodesSetupData of the agent", gDeployAgents, writeData(false, kAgent)},
        {"SetNodesConfigData", gConfigureProducts, writeData(true, kProduct)},
        {"SetNodesConfigData of the agent", gConfigureAgents, writeData(true, kAgent)},
        {"ModifyComputers", gInstallProducts, modifyComputers},
        {"ResetAllChildren", gConfigureProducts, resetChildren},
        {"RemoveProductSettings", gConfigureProducts, removeSettings(kProduct)},
        {"RemoveProductSettings of the agent", gConfigureAgents, removeSettings(kAgent)},
        {"CopyProductSettings", gConfigureProducts, copySettings(kProduct)},
        {"CopyProductSettings from the agent", gConfigureAgents, copySettings(kAgent)},
        {"SetAutomaticProductInstallationConfig", gInstallProducts, autoInstall(false)},
        {"SetAutomaticProductInstallationConfig with the agent", gDeployAgents, autoInstall(true)},
        {"SetAutomaticProductInstallationConfig removing products", gUninstallProducts, autoUninstall},
        {"SetAutomaticUpdateModeNodeSettings", gConfigureProducts, updateMode},
        {"SetStaticConfig", gAll, staticConfig},
        {"PrepareImportHostList", gCreateGroups, prepareHostList},
        {"PrepareImportHostList", gInsertComputers, prepareHostList},
        // The deletions last: their second call deletes.
        {"DeleteNode of a computer", gDeleteComputers, deleteNode(doomedPc)},
        {"DeleteNode of a group", gDeleteGroups, deleteNode(doomedGroup)},
        {"DeleteNodes of a virtual group", gDeleteGroups, deleteNodes(vg)},
    };
    for (const Row& row : rows) {
        const std::string what = std::string(row.operation) + " without " + WideToUtf8(row.right);
        SetRootRights(userId, nodeops::AllNodeRightsBut(row.right));
        EXPECT_NE(row.call(user), SOAP_OK) << what;
        EXPECT_EQ(nodeops::MessageIdOfFault(user.FaultText()), 7371) << what << ": " << user.FaultText();
        ASSERT_EQ(user.Relogin(), SOAP_OK) << what;

        // With every right the call is not refused for rights.
        SetRootRights(userId, {gAll});
        if (row.call(user) != SOAP_OK) {
            EXPECT_NE(nodeops::MessageIdOfFault(user.FaultText()), 7371) << what << " (all rights)";
            ASSERT_EQ(user.Relogin(), SOAP_OK) << what;
        }
    }
    EXPECT_FALSE(Container().IsComputer(doomedPc));
}

TEST_F(NodeOpsTest, RefusedChangesChangeNothing) {
    const uint32_t berlin = Group(0, "Berlin");
    const uint32_t pc = Computer(berlin, "PC1", "pc1");
    auto reader = User(L"erin", {gBrowseNodes});

    CSoapNodeIDAndError inserted{};
    EXPECT_NE(soap_call_InsertGroupNode(reader->soap(), reader->endpoint(), "", berlin, Text("G"), inserted), SOAP_OK);
    ASSERT_EQ(reader->Relogin(), SOAP_OK);
    unsigned int error = 0;
    EXPECT_NE(soap_call_DeleteNode(reader->soap(), reader->endpoint(), "", pc, error), SOAP_OK);
    ASSERT_EQ(reader->Relogin(), SOAP_OK);
    empty out{};
    EXPECT_NE(soap_call_SetGroupIPFilterString(reader->soap(), reader->endpoint(), "", berlin, Text("10.2.2.2"), &out),
              SOAP_OK);
    ASSERT_EQ(reader->Relogin(), SOAP_OK);

    EXPECT_EQ(nodeops::NamesOf(Children(berlin)), (std::set<std::wstring>{L"PC1"}));
    char* text = nullptr;
    ASSERT_EQ(soap_call_GetGroupIPFilterString(soap(), endpoint(), "", berlin, text), SOAP_OK);
    EXPECT_STREQ(text, "");
    // Reading stays allowed.
    GetGroupNodeChildrenResponse reply{};
    EXPECT_EQ(soap_call_GetGroupNodeChildren(reader->soap(), reader->endpoint(), "", berlin, reply), SOAP_OK)
        << reader->FaultText();
    std::vector<unsigned int> path;
    EXPECT_EQ(soap_call_GetNodePath(reader->soap(), reader->endpoint(), "", pc, path), SOAP_OK);
}

}  // namespace
