// The console session's part of the imports into the tree.

#include "sessions/CKvSession.h"

#include "sessions/ConsoleOperationFrame.h"

#include "nodes/CNodeContainer.h"
#include "nodes/PermissionNames.h"

std::wstring CKvSession::PrepareImportHostList(const std::wstring& fileName) {
    // The name comes from the request: it may only name a file of the
    // session's upload folder.
    RequirePlainFileName(fileName);
    CheckNodePermission(CNodeContainer::kRootId, gCreateGroups);
    CheckNodePermission(CNodeContainer::kRootId, gInsertComputers);
    return GetUploadFilePath(fileName);
}
