// Records of nodes, computers, agents, pending operations and accounts
// between the wire and the server's records.

#include "sessions/WireConversions.h"

#include "sessions/CUserAccount.h"
#include "sessions/WireConversionLists.h"

// ---- log files --------------------------------------------------------------------------

void LogFileToWire(const CLogFileRecord& from, LogFile& to) {
    to.owner = TextToWire(from.owner);
    to.name = TextToWire(from.name);
    to.size = from.size;
    to.date = from.date;
    to.productid = from.productid;
}

void LogFileFromWire(const LogFile& from, CLogFileRecord& to) {
    to.owner = WireToText(from.owner);
    to.name = WireToText(from.name);
    to.size = from.size;
    to.date = from.date;
    to.productid = from.productid;
}

void LogFileArrayToWire(struct soap* soap, const std::vector<CLogFileRecord>& from, LogFileArray& to) {
    AppendToWire(from, WireListIn(soap, to.array, soap_new_std__vectorTemplateOfLogFile, L"LogFileArrayToWire"),
                 [](const CLogFileRecord& r, LogFile& w) { LogFileToWire(r, w); });
}

void LogFileArrayFromWire(const LogFileArray& from, std::vector<CLogFileRecord>& to) {
    if (!from.array) return;
    AppendFromWire(*from.array, to, [](const LogFile& w, CLogFileRecord& r) { LogFileFromWire(w, r); });
}

// ---- versions ---------------------------------------------------------------------------

void VersionInfoToWire(const NodeVersionInfo& from, VersionInfo& to) {
    to.componentName = TextToWire(from.component);
    to.version = TextToWire(from.version);
    to.details = TextToWire(from.details);
    to.progid = static_cast<uint32_t>(from.productId);
}

void VersionInfoToWire(const CModuleVersionRecord& from, VersionInfo& to) {
    to.componentName = TextToWire(from.componentName);
    to.version = TextToWire(from.version);
    to.details = TextToWire(from.details);
    to.progid = from.progid;
}

void VersionInfoItemFromWire(const VersionInfo& from, NodeVersionInfo& to) {
    to.component = WireToText(from.componentName);
    to.version = WireToText(from.version);
    to.details = WireToText(from.details);
    to.productId = static_cast<int32_t>(from.progid);
}

void VersionInfoFromWire(const std::vector<VersionInfo>& from, std::vector<NodeVersionInfo>& to) {
    AppendFromWire(from, to, [](const VersionInfo& w, NodeVersionInfo& r) { VersionInfoItemFromWire(w, r); });
}

void VersionInfoListToWire(const std::vector<NodeVersionInfo>& from, std::vector<VersionInfo>& to) {
    AppendToWire(from, to, [](const NodeVersionInfo& r, VersionInfo& w) { VersionInfoToWire(r, w); });
}

void VersionInfoListToWire(const std::vector<CModuleVersionRecord>& from, std::vector<VersionInfo>& to) {
    AppendToWire(from, to, [](const CModuleVersionRecord& r, VersionInfo& w) { VersionInfoToWire(r, w); });
}

// ---- module and product states ----------------------------------------------------------

void ModuleStatusToWire(const NodeModuleStatus& from, ModuleStatus& to) {
    to.module_name = TextToWire(from.name);
    to.error_status = static_cast<int32_t>(from.errorState);
    to.execution_status = static_cast<int32_t>(from.execState);
    to.details = TextToWire(from.details);
    to.product_id = static_cast<int32_t>(from.productId);
}

void ModuleStatusFromWire(const ModuleStatus& from, NodeModuleStatus& to) {
    to.name = WireToText(from.module_name);
    to.errorState = static_cast<uint32_t>(from.error_status);
    to.execState = static_cast<uint32_t>(from.execution_status);
    to.details = WireToText(from.details);
    to.productId = static_cast<uint32_t>(from.product_id);
}

void ModuleStatusArrayFromWire(const std::vector<ModuleStatus>& from, std::vector<NodeModuleStatus>& to) {
    AppendFromWire(from, to, [](const ModuleStatus& w, NodeModuleStatus& r) { ModuleStatusFromWire(w, r); });
}

void ModuleStatusListToWire(const std::vector<NodeModuleStatus>& from, std::vector<ModuleStatus>& to) {
    AppendToWire(from, to, [](const NodeModuleStatus& r, ModuleStatus& w) { ModuleStatusToWire(r, w); });
}

void ProductStatusToWire(const NodeProductStatus& from, ProductStatus& to) {
    to.product_id = static_cast<int32_t>(from.productId);
    to.error_status = static_cast<int32_t>(from.errorState);
    to.details = TextToWire(from.details);
}

void ProductStatusFromWire(const ProductStatus& from, NodeProductStatus& to) {
    to.productId = static_cast<uint32_t>(from.product_id);
    to.errorState = static_cast<uint32_t>(from.error_status);
    to.details = WireToText(from.details);
}

void ProductStatusArrayFromWire(const std::vector<ProductStatus>& from, std::vector<NodeProductStatus>& to) {
    AppendFromWire(from, to, [](const ProductStatus& w, NodeProductStatus& r) { ProductStatusFromWire(w, r); });
}

void ProductStatusListToWire(const std::vector<NodeProductStatus>& from, std::vector<ProductStatus>& to) {
    AppendToWire(from, to, [](const NodeProductStatus& r, ProductStatus& w) { ProductStatusToWire(r, w); });
}

// ---- products and registration ----------------------------------------------------------

void BasicProductFromWire(const BasicProduct& from, BasicProductRecord& to) {
    to.productId = from.product_id;
    to.productName = WireToText(from.product_name);
    to.pluginName = WireToText(from.plugin_name);
    to.setupName = WireToText(from.setup_name);
}

void BasicProductArrayFromWire(const BasicProductArray& from, std::vector<BasicProductRecord>& to) {
    if (!from.array) return;
    AppendFromWire(*from.array, to, [](const BasicProduct& w, BasicProductRecord& r) { BasicProductFromWire(w, r); });
}

void NodeInfoToWire(const RegisteredNodeInfo& from, NodeInfo& to) {
    to.id = from.id;
    to.guid = TextToWire(from.guid);
    to.display_name = TextToWire(from.displayName);
}

// ---- pending operations -----------------------------------------------------------------

void ServerPendingOpDataToWire(const PendingOperationRecord& from, CSoapServerPendingOpData& to) {
    to.mulPendingOpID = from.id;
    to.mulProductID = from.productId;
    to.mcComputerName = TextToWire(from.netName);
    to.mcAction = TextToWire(from.kindText);
    to.mcProductName = TextToWire(from.productName);
    to.mcRemarks = TextToWire(from.detailsText);
    to.mcComputerDisplayName = TextToWire(from.computerDisplayName);
    to.mulNodeID = from.nodeId;
    to.mulCreationTime = from.created;
}

void ServerPendingOpDataListToWire(const std::vector<PendingOperationRecord>& from, CSoapServerPendingOpDatas& to) {
    if (!to.array) return;
    AppendToWire(from, *to.array,
                 [](const PendingOperationRecord& r, CSoapServerPendingOpData& w) { ServerPendingOpDataToWire(r, w); });
}

// ---- accounts and rights ----------------------------------------------------------------

void UserAccountToWire(const CUserAccount& from, CSoapUserAccount& to) {
    to.muiAccountID = from.GetUserId();
    to.mcName = TextToWire(from.m_userName);
    to.mcRealName = TextToWire(from.m_realName);
    to.mcDescription = TextToWire(from.m_description);
    to.mcEmail = TextToWire(from.m_email);
    to.mulLastLogin = from.m_lastLogin;
    to.mbDisabled = from.m_disabled;
    to.mcUserPermissions = TextToWire(from.m_permissions.ToString());
    to.meStatus = static_cast<int32_t>(from.m_status);
}

void UserAccountFromWire(const CSoapUserAccount& from, CUserAccount& to, uint32_t& accountId) {
    accountId = from.muiAccountID;
    to.m_userName = WireToText(from.mcName);
    to.m_realName = WireToText(from.mcRealName);
    to.m_description = WireToText(from.mcDescription);
    to.m_email = WireToText(from.mcEmail);
    to.m_lastLogin = from.mulLastLogin;
    to.m_disabled = from.mbDisabled;
    to.m_permissions.FromString(WireToText(from.mcUserPermissions));
    to.m_status = static_cast<uint32_t>(from.meStatus);
}

void UserAccountListToWire(const std::vector<CUserAccount>& from, CSoapUserAccountList& to) {
    if (!to.list) return;
    AppendToWire(from, *to.list, [](const CUserAccount& r, CSoapUserAccount& w) { UserAccountToWire(r, w); });
}

void NodeUserPermissionListToWire(struct soap* soap, const CNodeUserPermissions::Entries& from,
                                  CSoapNodeUserPermissionList& to) {
    std::vector<CSoapNodeUserPermission>& list = WireListIn(
        soap, to.list, soap_new_std__vectorTemplateOfCSoapNodeUserPermission, L"NodeUserPermissionListToWire");
    for (const auto& [userId, rights] : from) {
        CSoapNodeUserPermission wire;
        wire.muiAccountID = userId;
        wire.mcNodeUserPermissions = TextToWire(rights.ToString());
        list.push_back(std::move(wire));
    }
}

void NodeUserPermissionListFromWire(const std::vector<CSoapNodeUserPermission>& from,
                                    CNodeUserPermissions::Entries& to) {
    for (const CSoapNodeUserPermission& wire : from) {
        CUserPermissions rights;
        rights.FromString(WireToText(wire.mcNodeUserPermissions));
        to[wire.muiAccountID] = rights;
    }
}

// ---- node tree records ------------------------------------------------------------------

void NodeErrorStateInfoToWire(const NodeErrorStateInfo& from, CSoapNodeErrorStateInfo& to) {
    to.mcNodeName = TextToWire(from.nodeName);
    to.muiErrorID = from.entry.errorId;
    to.muiProductID = from.entry.productId;
    to.mcErrorString = TextToWire(from.entry.text);
    to.meErrorLevel = static_cast<int32_t>(from.entry.level);
    to.muiNodeID = from.nodeId;
    to.mulErrorCreation = static_cast<int32_t>(from.entry.creationTime);
}

void NodeErrorStateInfoListToWire(struct soap* soap, const std::vector<NodeErrorStateInfo>& from,
                                  CSoapNodeErrorStateInfoList& to) {
    AppendToWire(from,
                 WireListIn(soap, to.list, soap_new_std__vectorTemplateOfCSoapNodeErrorStateInfo,
                            L"NodeErrorStateInfoListToWire"),
                 [](const NodeErrorStateInfo& r, CSoapNodeErrorStateInfo& w) { NodeErrorStateInfoToWire(r, w); });
}

void NodeCommandInfoToWire(const NodeCommandRecord& from, CNodeCommandInfo& to) {
    to.mulCommandSoftwareID = from.softwareId;
    to.mcCommandName = TextToWire(from.name);
    to.mcCommandLabel = TextToWire(from.label);
    to.mcCommandHelp = TextToWire(from.help);
    to.mulCommandID = from.commandId;
}

void NodeCommandInfoToWire(const AddRemoveNodeRecord& from, CAddRemoveNodeInfo& to) {
    to.action = from.action;
    to.nodePath = TextToWire(from.nodePath);
    to.displayName = TextToWire(from.displayName);
    to.computerHostName = TextToWire(from.computerHostName);
    to.nodeID = from.nodeId;
}

void AddRemoveNodeInfoFromWire(const CAddRemoveNodeInfo& from, AddRemoveNodeRecord& to) {
    to.action = from.action;
    to.nodePath = WireToText(from.nodePath);
    to.displayName = WireToText(from.displayName);
    to.computerHostName = WireToText(from.computerHostName);
    to.nodeId = from.nodeID;
}

void NodeCommandInfoListToWire(const std::vector<NodeCommandRecord>& from, std::vector<CNodeCommandInfo>& to) {
    AppendToWire(from, to, [](const NodeCommandRecord& r, CNodeCommandInfo& w) { NodeCommandInfoToWire(r, w); });
}

void AddRemoveNodeInfoArrayFromWire(const std::vector<CAddRemoveNodeInfo>& from, std::vector<AddRemoveNodeRecord>& to) {
    AppendFromWire(from, to,
                   [](const CAddRemoveNodeInfo& w, AddRemoveNodeRecord& r) { AddRemoveNodeInfoFromWire(w, r); });
}

void AddRemoveNodeInfoListToWire(const std::vector<AddRemoveNodeRecord>& from, std::vector<CAddRemoveNodeInfo>& to) {
    AppendToWire(from, to, [](const AddRemoveNodeRecord& r, CAddRemoveNodeInfo& w) { NodeCommandInfoToWire(r, w); });
}

void GroupComputerInfoToWire(const GroupComputerInfo& from, CGroupComputerInfo& to) {
    to.miComputerCount = static_cast<int32_t>(from.computers);
    to.miComputerOnlineCount = static_cast<int32_t>(from.agentsAvailable);
    for (const auto& [softwareId, count] : from.computersPerSoftware) {
        CGroupProductsInfo product;
        product.mulProductID = softwareId;
        product.miInstallationCount = static_cast<int32_t>(count);
        to.mcGroupProductsInfo.push_back(product);
    }
}

void VirtualGroupFilterToWire(const VirtualGroupFilterInfo& from, CSoapVirtualGroupFilter& to) {
    to.meFilterType = from.meFilterType;
    to.mulProductID = from.mulProductID;
    to.mbFilterInstalledProduct = from.mbFilterInstalledProduct;
    to.meModuleErrorFilterType = static_cast<int32_t>(from.meModuleErrorFilterType);
    to.mcSearchCriteria = TextToWire(from.mcSearchCriteria);
    to.mulLastNotificationPeriod = from.mulLastNotificationPeriod;
    to.mcFilterName = TextToWire(from.mcFilterName);
}

void VirtualGroupFilterFromWire(const CSoapVirtualGroupFilter& from, VirtualGroupFilterInfo& to) {
    to.meFilterType = from.meFilterType;
    to.mulProductID = from.mulProductID;
    to.mbFilterInstalledProduct = from.mbFilterInstalledProduct;
    to.meModuleErrorFilterType = static_cast<uint32_t>(from.meModuleErrorFilterType);
    to.mcSearchCriteria = WireToText(from.mcSearchCriteria);
    to.mulLastNotificationPeriod = from.mulLastNotificationPeriod;
    to.mcFilterName = WireToText(from.mcFilterName);
}

void CopyAutomaticInstallationConfig(const ProductInstallSettings& from, NodeProductInstallationConfig& to) {
    to.installedSoftware.assign(from.productIds.begin(), from.productIds.end());
    to.featureEnabled = from.enabled;
    to.inheritFromParent = from.inherited;
    to.automaticAgentInstall = from.agent;
    to.automaticProductUninstallation = from.uninstall;
}

void CopyAutomaticInstallationConfig(const NodeProductInstallationConfig& from, ProductInstallSettings& to) {
    to.productIds.assign(from.installedSoftware.begin(), from.installedSoftware.end());
    to.enabled = from.featureEnabled;
    to.inherited = from.inheritFromParent;
    to.agent = from.automaticAgentInstall;
    to.uninstall = from.automaticProductUninstallation;
}
