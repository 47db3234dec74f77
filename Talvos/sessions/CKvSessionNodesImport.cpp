// The console session's part of the imports into the tree.

#include "sessions/CKvSession.h"

#include "sessions/CKvSessionManager.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/NodeWireRecords.h"

#include "nodes/CNodeContainer.h"
#include "nodes/PermissionNames.h"

#include "scheduler/CHostListProcessor.h"
#include "scheduler/CLdapDirectory.h"
#include "scheduler/CVekImporter.h"

#include "service/CServerServiceConfig.h"

void CKvSession::CheckImportRights() {
    CheckNodePermission(CNodeContainer::kRootId, gCreateGroups);
    CheckNodePermission(CNodeContainer::kRootId, gInsertComputers);
}

std::wstring CKvSession::PrepareImportHostList(const std::wstring& fileName) {
    // The name comes from the request: it may only name a file of the
    // session's upload folder.
    RequirePlainFileName(fileName);
    CheckImportRights();
    return GetUploadFilePath(fileName);
}

namespace {

std::vector<AddRemoveNodeRecord> CompareWithTree(CNodeContainer& container, const std::vector<ImportHostEntry>& hosts) {
    std::vector<ImportHostEntry> compared;
    container.ImportHosts(hosts, compared);
    std::vector<AddRemoveNodeRecord> records;
    records.reserve(compared.size());
    for (const ImportHostEntry& entry : compared) {
        AddRemoveNodeRecord record;
        record.action = entry.state == ImportHostEntry::InTree ? 1 : 0;
        record.nodePath = entry.groupPath;
        record.displayName = entry.displayName;
        record.computerHostName = entry.netName;
        record.nodeId = entry.nodeId;
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

std::vector<AddRemoveNodeRecord> CKvSession::ImportHostList(const std::wstring& fileName) {
    const std::wstring path = PrepareImportHostList(fileName);
    std::vector<ImportHostEntry> hosts;
    ReadHostListFile(path, hosts);
    return CompareWithTree(GetNodeContainer(), hosts);
}

std::vector<AddRemoveNodeRecord> CKvSession::ImportADS(uint32_t setting) {
    CheckImportRights();
    CServerServiceConfig& config = m_manager.GetServerConfig();
    CLdapDirectory directory(&config);
    std::vector<ImportHostEntry> hosts;
    CVekImporter(directory, config).ImportFromDirectory(setting, hosts);
    return CompareWithTree(GetNodeContainer(), hosts);
}

std::vector<std::pair<std::wstring, std::wstring>> CKvSession::GetADSStructureData() {
    CheckImportRights();
    CServerServiceConfig& config = m_manager.GetServerConfig();
    CLdapDirectory directory(&config);
    std::vector<std::pair<std::wstring, std::wstring>> containers;
    CVekImporter(directory, config).GetDirectoryContainers(containers);
    return containers;
}

std::vector<AddRemoveNodeRecord> CKvSession::ImportNetworkNeighbourhood(bool all) {
    CheckImportRights();
    std::vector<ImportHostEntry> hosts;
    CVekImporter::ImportFromNetwork(all, hosts);
    return CompareWithTree(GetNodeContainer(), hosts);
}
