// The console session's part of the imports into the tree.

#include "sessions/CKvSession.h"

#include "sessions/ConsoleOperationFrame.h"
#include "sessions/NodeWireRecords.h"

#include "nodes/CNodeContainer.h"
#include "nodes/PermissionNames.h"

#include "scheduler/CHostListProcessor.h"

std::wstring CKvSession::PrepareImportHostList(const std::wstring& fileName) {
    // The name comes from the request: it may only name a file of the
    // session's upload folder.
    RequirePlainFileName(fileName);
    CheckNodePermission(CNodeContainer::kRootId, gCreateGroups);
    CheckNodePermission(CNodeContainer::kRootId, gInsertComputers);
    return GetUploadFilePath(fileName);
}

std::vector<AddRemoveNodeRecord> CKvSession::ImportHostList(const std::wstring& fileName) {
    const std::wstring path = PrepareImportHostList(fileName);
    std::vector<ImportHostEntry> hosts;
    ReadHostListFile(path, hosts);
    std::vector<ImportHostEntry> compared;
    GetNodeContainer().ImportHosts(hosts, compared);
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
