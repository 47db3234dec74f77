// The console session's work on the data sets of nodes (the setup and
// configuration data of a product on a node), the per-product settings of
// the whole tree, the automatic installation and update settings of a node
// and the static configurations of the system's services.
//
// A product's right is the agent's right for product 3 (the agent itself)
// and the products' right otherwise. Settings of the whole tree need the
// right on the root, which for these rights means on every node of the tree.

#include "sessions/CKvSession.h"

#include "sessions/CKvSessionManager.h"
#include "sessions/ConsoleOperationFrame.h"

#include "nodes/CNodeContainer.h"
#include "nodes/CNodeManager.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/IComputerJobs.h"
#include "nodes/IUpdateMirrorSettings.h"
#include "nodes/PermissionNames.h"
#include "repository/CStaticSoftwareConfigs.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/CURLString.h"
#include "corlibw/CriticalSection.h"
#include "corlibw/StringUtils.h"
#include "service/CServerServiceConfig.h"

#include <set>

namespace {

constexpr uint32_t kAgentProductId = CNodeContainer::kAgentProductId;
constexpr uint32_t kNodeNotFound = 7080;
constexpr uint32_t kRequestFailed = 33;
// The static configuration that the server builds itself: the HTTP port of
// the update mirror.
constexpr uint32_t kStaticConfigMirrorPort = 2;

const wchar_t* SetupRight(uint32_t productId) {
    return productId == kAgentProductId ? gDeployAgents : gInstallProducts;
}

const wchar_t* ConfigureRight(uint32_t productId) {
    return productId == kAgentProductId ? gConfigureAgents : gConfigureProducts;
}

// Keys whose values are secrets: their names hold "password" or "passwd".
bool IsSecretKeyName(const std::wstring& name) {
    const std::wstring lower = getLower(name);
    return lower.find(L"password") != std::wstring::npos || lower.find(L"passwd") != std::wstring::npos;
}

bool AllKnown(CNodeContainer& container, const std::vector<uint32_t>& ids) {
    std::wstring name;
    for (uint32_t id : ids)
        if (!container.GetNodeName(id, name)) return false;
    return true;
}

// Unknown ids are refused as such, before any right is judged on them.
void RequireKnown(CNodeContainer& container, const std::vector<uint32_t>& ids) {
    if (!AllKnown(container, ids)) ThrowServerMessage(-1, kNodeNotFound);
}

void ResolveVirtualGroups(CKvSessionManager& manager, std::vector<uint32_t>& ids) {
    if (CVirtualGroupsHandler* handler = manager.GetVirtualGroupsHandler()) handler->ResolveNodeIds(ids);
}

}  // namespace

void CKvSession::PrepareNodeDataRead(uint32_t& nodeId, uint32_t productId, bool configuration) {
    if (CVirtualGroupsHandler* handler = m_manager.GetVirtualGroupsHandler()) handler->MapToFirstMember(nodeId);
    RequireKnown(GetNodeContainer(), {nodeId});
    CheckNodePermission(nodeId, configuration ? ConfigureRight(productId) : SetupRight(productId));
}

bool CKvSession::SetNodesSetupData(std::vector<uint32_t> ids, uint32_t productId, const CConfigTree& data) {
    ResolveVirtualGroups(m_manager, ids);
    if (!AllKnown(GetNodeContainer(), ids)) return false;
    CheckNodesPermission(ids, SetupRight(productId));
    return GetNodeContainer().SetNodesSetupData(ids, productId, data);
}

bool CKvSession::SetNodesConfigData(std::vector<uint32_t> ids, uint32_t productId, const CConfigTree& data) {
    ResolveVirtualGroups(m_manager, ids);
    if (!AllKnown(GetNodeContainer(), ids)) return false;
    CheckNodesPermission(ids, ConfigureRight(productId));
    const bool stored = GetNodeContainer().SetNodesConfigData(ids, productId, data);
    // The agent's configuration of the root decides the pull mode that new
    // agents are set up with.
    if (stored && productId == 3 && !m_manager.WriteAgentSetupParameters())
        m_manager.GetServerService().Report(KvLogError, 7590);
    return stored;
}

void CKvSession::ModifyComputers(std::vector<uint32_t> ids, uint32_t productId, const CConfigTree& data) {
    ResolveVirtualGroups(m_manager, ids);
    RequireKnown(GetNodeContainer(), ids);
    CheckNodesPermission(ids, SetupRight(productId));
    // Nothing is stored when the installation could not be started anyway.
    if (!GetComputerJobs()) CKvSession::ThrowNotAvailableYet(L"The job executor");
    if (!GetNodeContainer().SetNodesSetupData(ids, productId, data)) ThrowServerMessage(-1, kRequestFailed);
    CNodeManager* manager = GetNodeManager();
    if (!manager) throw Exception(L"The session has not been started.", -1);
    bool all = true;
    for (uint32_t id : ids) all &= manager->InstallComputers(id, productId, true, std::wstring(), std::wstring());
    if (!all) ThrowServerMessage(-1, kRequestFailed);
}

void CKvSession::ResetAllChildren(std::vector<uint32_t> ids, uint32_t productId) {
    ResolveVirtualGroups(m_manager, ids);
    RequireKnown(GetNodeContainer(), ids);
    CheckNodesPermission(ids, ConfigureRight(productId));
    if (!GetNodeContainer().ResetAllChildren(ids, productId)) ThrowServerMessage(-1, kNodeNotFound);
    // The root carries the product's defaults or template data again.
    for (uint32_t id : ids)
        if (id == CNodeContainer::kRootId) RestoreRootProductData(productId);
}

void CKvSession::RemoveProductSettings(uint32_t productId) {
    CheckNodePermission(CNodeContainer::kRootId, ConfigureRight(productId));
    GetNodeContainer().RemoveProductSettings(productId);
    RestoreRootProductData(productId);
}

bool CKvSession::HasProductSettings(uint32_t productId) { return GetNodeContainer().HasProductSettings(productId); }

void CKvSession::CopyProductSettings(uint32_t packedSources, uint32_t targetProductId) {
    std::set<std::wstring> rights{ConfigureRight(targetProductId)};
    for (uint32_t source : {packedSources & 0xFFFFu, packedSources >> 16})
        if (source != 0) rights.insert(ConfigureRight(source));
    for (const std::wstring& right : rights) CheckNodePermission(CNodeContainer::kRootId, right);
    GetNodeContainer().CopyProductSettings(packedSources, targetProductId);
}

void CKvSession::GetAutomaticProductInstallationConfig(uint32_t id, ProductInstallSettings& settings) {
    CNodeContainer& container = GetNodeContainer();
    CriticalSectionLock lock(container.GetTreeLock());
    CNodeBase* node = container.FindNode(id);
    if (!node) ThrowServerMessage(-1, kNodeNotFound);
    node->GetProductInstall(settings, true);
}

void CKvSession::SetAutomaticProductInstallationConfig(uint32_t id, const ProductInstallSettings& settings) {
    RequireKnown(GetNodeContainer(), {id});
    CheckNodePermission(id, gInstallProducts);
    bool agent = settings.agent;
    for (uint32_t productId : settings.productIds) agent |= productId == kAgentProductId;
    if (agent) CheckNodePermission(id, gDeployAgents);
    if (settings.uninstall) CheckNodePermission(id, gUninstallProducts);
    if (!GetNodeContainer().SetAutomaticProductInstallationConfig(id, settings)) ThrowServerMessage(-1, kNodeNotFound);
}

void CKvSession::GetAutomaticUpdateModeNodeSettings(uint32_t id, AutoUpdateSettings& settings,
                                                    std::vector<std::wstring>& serverNames, bool& testModeActivated) {
    // An unknown node gives the default settings.
    settings = GetNodeContainer().GetAutomaticUpdateSettings(id);
    serverNames.clear();
    testModeActivated = false;
    if (IUpdateMirrorSettings* mirror = GetUpdateMirrorSettings()) {
        mirror->GetAutomaticUpdateMode(serverNames);
        testModeActivated = !settings.server.empty() && mirror->IsTestMode(settings.server);
    }
}

void CKvSession::SetAutomaticUpdateModeNodeSettings(uint32_t id, const AutoUpdateSettings& settings) {
    RequireKnown(GetNodeContainer(), {id});
    CheckNodePermission(id, gConfigureProducts);
    if (!GetNodeContainer().SetAutomaticUpdateSettings(id, settings)) ThrowServerMessage(-1, kNodeNotFound);
}

bool CKvSession::GetStaticConfig(uint32_t kind, CConfigTree& config) {
    if (kind != kStaticConfigMirrorPort) {
        CStaticSoftwareConfigs* configs = m_manager.GetStaticSoftwareConfigs();
        if (!configs) CKvSession::ThrowNotAvailableYet(L"The static configuration of the system's services");
        configs->GetConfig(nullptr, kind, config);
        // Secrets never leave the server: a console sees their keys, empty.
        for (const auto& [sectionName, section] : config.GetChildren())
            for (const auto& [keyName, key] : section->GetChildren())
                if (IsSecretKeyName(keyName)) key->SetString(L"");
        return true;
    }
    CURLString address;
    if (!address.Split(m_manager.GetServerConfig().GetUpdateUri())) return false;
    int port = address.GetPort();
    // An address without a port uses its scheme's.
    if (port == 0) port = EqualsNoCase(address.GetScheme(), L"https") ? 443 : 80;
    config.AddChild(L"gux.communication")->AddChild(L"http_server_port", Num2Str(port));
    return true;
}

void CKvSession::SetStaticConfig(uint32_t kind, const CConfigTree& config) {
    CheckAdministrator();
    CStaticSoftwareConfigs* configs = m_manager.GetStaticSoftwareConfigs();
    if (!configs) CKvSession::ThrowNotAvailableYet(L"The static configuration of the system's services");
    // A secret sent back empty (as GetStaticConfig hands it out) keeps its
    // stored value.
    CConfigTree changes(config);
    for (const auto& [sectionName, section] : config.GetChildren())
        for (const auto& [keyName, key] : section->GetChildren())
            if (IsSecretKeyName(keyName) && key->GetString().empty())
                if (CConfigTree* copy = changes.GetChild(sectionName)) copy->RemoveChild(keyName);
    configs->SetConfig(nullptr, kind, changes);
}
