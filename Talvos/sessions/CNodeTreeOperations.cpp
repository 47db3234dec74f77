#include "sessions/CNodeTreeOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/CSessionData.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/WireConversions.h"

#include "jobs/NetworkManager.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CNodeManager.h"
#include "nodes/PermissionNames.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/Exception.h"
#include "service/CKvNodeException.h"
#include "service/CXmlStorage.h"
#include "service/NetTools.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNoNode = 0xFFFFFFFFu;
constexpr uint32_t kNoSession = 5;
constexpr uint32_t kFailed = 1208;
constexpr const char* kChildrenOption = "Children";

// The tree changes that let only the node tree's own exception become their
// error code: 0, 1208 when refused, the exception's code; any other
// exception leaves the operation and becomes a fault.
template <class Work>
uint32_t RunForNodeErrorCode(Work&& work) {
    try {
        return work() ? 0u : kFailed;
    } catch (const CKvNodeException& e) {
        return e.code;
    }
}

std::vector<uint32_t> IdsOf(const CSoapNodeIDs& ids) {
    if (!ids.pulNodeIDs || ids.__sizepulNodeIDs <= 0) return {};
    return std::vector<uint32_t>(ids.pulNodeIDs, ids.pulNodeIDs + ids.__sizepulNodeIDs);
}

int DocumentReplyFailed(struct soap* soap) {
    return WireHandlers::Fault(soap, "The node description could not be written.", 12);
}

}  // namespace

// ---- Changes of the tree ------------------------------------------------------

int CNodeTreeOperations::InsertGroupNode(struct soap* soap, unsigned int ulParentNodeID, char* szNewNodeName,
                                         CSoapNodeIDAndError& result) {
    result.ulNewNodeID = kNoNode;
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring name = WireText(szNewNodeName);
    ReleaseRequest(soap);
    if (!session) {
        result.ulErrorCode = kNoSession;
        return SOAP_OK;
    }
    uint32_t newId = kNoNode;
    result.ulErrorCode = RunForErrorCode([&] { return session->InsertGroupNode(ulParentNodeID, name, newId); });
    if (result.ulErrorCode == 0) result.ulNewNodeID = newId;
    return SOAP_OK;
}

int CNodeTreeOperations::InsertComputerNode(struct soap* soap, unsigned int ulParentNodeID, char* szNewNodeName,
                                            char* szNewNodeNetName, CSoapNodeIDAndError& result) {
    result.ulNewNodeID = kNoNode;
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring name = WireText(szNewNodeName);
    const std::wstring netName = WireText(szNewNodeNetName);
    ReleaseRequest(soap);
    if (!session) {
        result.ulErrorCode = kNoSession;
        return SOAP_OK;
    }
    uint32_t newId = kNoNode;
    result.ulErrorCode =
        RunForNodeErrorCode([&] { return session->InsertComputerNode(ulParentNodeID, name, netName, newId); });
    if (result.ulErrorCode == 0) result.ulNewNodeID = newId;
    return SOAP_OK;
}

int CNodeTreeOperations::CheckInsertComputerNode(struct soap* soap, unsigned int ulParentNodeID, char* szNewNodeName,
                                                 char* szNewNodeNetName, struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring name = WireText(szNewNodeName);
    const std::wstring netName = WireText(szNewNodeNetName);
    ReleaseRequest(soap);
    if (!session) return Fault(soap, "No session was found for the request.", 12);
    session->CheckInsertComputerNode(ulParentNodeID, name, netName);
    return SOAP_OK;
}

int CNodeTreeOperations::DeleteNode(struct soap* soap, unsigned int ulID, unsigned int& ulErrorCode) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    ulErrorCode = session ? RunForNodeErrorCode([&] { return session->DeleteNode(ulID); }) : kNoSession;
    return SOAP_OK;
}

int CNodeTreeOperations::DeleteNodes(struct soap* soap, CSoapNodeIDs cNodeIDs, unsigned int& ulErrorCode) {
    CKvSession* session = LookupConsoleSession(soap);
    const std::vector<uint32_t> ids = IdsOf(cNodeIDs);
    ReleaseRequest(soap);
    ulErrorCode = session ? RunForNodeErrorCode([&] { return session->DeleteNodes(ids); }) : kNoSession;
    return SOAP_OK;
}

int CNodeTreeOperations::MoveNode(struct soap* soap, unsigned int ulNodeID, unsigned int ulNewParentID,
                                  unsigned int& ulErrorCode) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    ulErrorCode =
        session ? RunForNodeErrorCode([&] { return session->MoveNode(ulNodeID, ulNewParentID); }) : kNoSession;
    return SOAP_OK;
}

int CNodeTreeOperations::MoveNodes(struct soap* soap, CSoapNodeIDs cSourceNodeIDs, unsigned int ulNewParentID,
                                   unsigned int& ulErrorCode) {
    CKvSession* session = LookupConsoleSession(soap);
    const std::vector<uint32_t> ids = IdsOf(cSourceNodeIDs);
    ReleaseRequest(soap);
    ulErrorCode = session ? RunForNodeErrorCode([&] { return session->MoveNodes(ids, ulNewParentID); }) : kNoSession;
    return SOAP_OK;
}

int CNodeTreeOperations::RenameNode(struct soap* soap, unsigned int ulID, char* szNewName, unsigned int& ulRet) {
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring name = WireText(szNewName);
    ReleaseRequest(soap);
    ulRet = session ? RunForErrorCode([&] { return session->RenameNode(ulID, name); }) : kNoSession;
    return SOAP_OK;
}

int CNodeTreeOperations::RenameNodeHostName(struct soap* soap, unsigned int ulID, char* szNewHostName,
                                            struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring netName = WireText(szNewHostName);
    ReleaseRequest(soap);
    if (session) session->RenameNodeHostName(ulID, netName);
    return SOAP_OK;
}

int CNodeTreeOperations::AddRemoveComputers(struct soap* soap, std::vector<CAddRemoveNodeInfo>* pcAddRemoveNodeInfo,
                                            bool doMove, struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    std::vector<AddRemoveNodeRecord> entries;
    if (pcAddRemoveNodeInfo) AddRemoveNodeInfoArrayFromWire(*pcAddRemoveNodeInfo, entries);
    ReleaseRequest(soap);
    if (session) session->AddRemoveComputers(entries, doMove);
    return SOAP_OK;
}

// ---- The browsed network ------------------------------------------------------

namespace {

constexpr uint32_t kNoChildrenList = 30000;
constexpr uint32_t kChildrenNotWritten = 30001;
constexpr uint32_t kAlreadyInTree = 30014;
constexpr uint32_t kBrowserNotRunning = 7755;
constexpr const char* kNetworkNodesOption = "NetworkNodes";

NetworkManager& NetworkOf(CKvSession& session) { return session.GetSessionData().GetNetworkManager(); }

// The children of the entry as the document's UTF-8 text; the error code of
// the reply (0, 30000 no children list, 30001 not written).
uint32_t NetworkChildrenText(CKvSession& session, uint32_t id, std::string& text) {
    CNodeInfoTree tree;
    if (!NetworkOf(session).GetChildNodeInfos(id, tree)) return kNoChildrenList;
    if (!CXmlStorage::SaveToString(*tree.GetTree(), text)) return kChildrenNotWritten;
    return 0;
}

// Whether a node of the tree has the entry's network name or display name.
bool BrowseEntryInTree(CKvSession& session, const NetworkBrowseEntry& entry) {
    CNodeContainer& container = session.GetNodeContainer();
    return (!entry.netName.empty() && container.NetNameExists(entry.netName)) ||
           (!entry.displayName.empty() && container.NodeNameExists(entry.displayName));
}

// The rights a drop needs on the destination group.
void CheckDropRights(CKvSession& session, uint32_t groupId) {
    session.CheckNodePermission(groupId, gCreateGroups);
    session.CheckNodePermission(groupId, gInsertComputers);
    session.CheckNodePermission(groupId, gBrowseNodes);
}

// Drops one browsed entry on the group: the node manager's result (0 done,
// 80 a computer was skipped, 2 unknown entry or no group, 1208 failed) and
// the new node (the computer, or the group made for a domain).
uint32_t DropBrowseEntry(CKvSession& session, uint32_t groupId, const NetworkBrowseEntry& entry, uint32_t& newId) {
    newId = kNoNode;
    CNodeManager* nodes = session.GetNodeManager();
    if (!nodes) return CNodeManager::kDropRefused;
    CNodeManager::IdList inserted;
    const uint32_t result = nodes->DragDropNetworkNode(groupId, entry.id, inserted, true);
    if (result != CNodeManager::kDropDone && result != CNodeManager::kDropSkipped) return result;
    if (!entry.isContainer) {
        if (!inserted.empty()) newId = inserted.front();
    } else {
        uint32_t group = kNoNode;
        if (session.GetNodeContainer().FindNodeByName(entry.displayName, group)) newId = group;
    }
    return result;
}

}  // namespace

int CNodeTreeOperations::GetNetworkNodeChildrenSync(struct soap* soap, unsigned int ulID,
                                                    CSoapDynamicByteArray& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    result.pchData = nullptr;
    result.__sizepchData = 0;
    result.ulError = kNoSession;
    if (!session) return SOAP_OK;
    std::string text;
    result.ulError = NetworkChildrenText(*session, ulID, text);
    if (result.ulError == kChildrenNotWritten) return DocumentReplyFailed(soap);
    if (result.ulError != 0) return SOAP_OK;
    auto* bytes = static_cast<unsigned char*>(soap_malloc(soap, text.size() + 1));
    if (!bytes) return DocumentReplyFailed(soap);
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    result.pchData = bytes;
    result.__sizepchData = static_cast<int>(text.size());
    return SOAP_OK;
}

int CNodeTreeOperations::GetNetworkNodeChildrenSyncDime(struct soap* soap, unsigned int ulID, CBinaryRet& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    result.mulError = kNoSession;
    if (!session) return SOAP_OK;
    std::string text;
    result.mulError = NetworkChildrenText(*session, ulID, text);
    if (result.mulError == kChildrenNotWritten) return DocumentReplyFailed(soap);
    if (result.mulError != 0) return SOAP_OK;
    if (!AttachBytesToReply(soap, result.mcData, text, kNetworkNodesOption)) return DocumentReplyFailed(soap);
    return SOAP_OK;
}

int CNodeTreeOperations::GetNetworkNodeChildrenAsync(struct soap* soap, unsigned int ulID, unsigned int& ulErrorCode) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    ulErrorCode = kNoSession;
    if (!session) return SOAP_OK;
    // The browse list comes from the network's browse master, which this
    // server reaches through its own NetBIOS service.
    if (!IsServiceRunning(L"Browser")) ThrowServerMessage(-1, kBrowserNotRunning);
    ulErrorCode = NetworkOf(*session).StartBrowseJob(ulID) ? 0 : kFailed;
    return SOAP_OK;
}

int CNodeTreeOperations::ChangeNetworkSettings(struct soap* soap, bool bDisplayIps, struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    session->ChangeNetworkSettings(bDisplayIps);
    NetworkOf(*session).ChangeNetworkSettings(bDisplayIps);
    return SOAP_OK;
}

int CNodeTreeOperations::DragDropNetworkNode(struct soap* soap, unsigned int ulDestinationGroupID,
                                             unsigned int ulSourceNetworkID, CSoapNodeIDAndError& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    result.ulNewNodeID = kNoNode;
    result.ulErrorCode = kNoSession;
    if (!session) return SOAP_OK;
    try {
        NetworkBrowseEntry entry;
        if (!session->GetSessionData().FindBrowseEntry(ulSourceNetworkID, entry)) {
            result.ulErrorCode = CNodeManager::kDropRefused;
            return SOAP_OK;
        }
        if (BrowseEntryInTree(*session, entry)) {
            result.ulErrorCode = kAlreadyInTree;
            return SOAP_OK;
        }
        CheckDropRights(*session, ulDestinationGroupID);
        uint32_t newId = kNoNode;
        const uint32_t dropped = DropBrowseEntry(*session, ulDestinationGroupID, entry, newId);
        if (dropped == CNodeManager::kDropDone || dropped == CNodeManager::kDropSkipped) {
            result.ulErrorCode = 0;
            result.ulNewNodeID = newId;
        } else {
            result.ulErrorCode = dropped;
        }
    } catch (const CKvExceptionBase& e) {
        result.ulErrorCode = e.code;
        result.ulNewNodeID = kNoNode;
    }
    return SOAP_OK;
}

int CNodeTreeOperations::DragDropNetworkNodes(struct soap* soap, unsigned int ulDestinationGroupID,
                                              CSoapNodeIDs cNetworkNodeIDs, CSoapNodeIDs& result) {
    CKvSession* session = LookupConsoleSession(soap);
    const std::vector<uint32_t> entryIds = IdsOf(cNetworkNodeIDs);
    ReleaseRequest(soap);
    result.__sizepulNodeIDs = 0;
    result.pulNodeIDs = nullptr;
    result.ulError = kNoSession;
    if (!session) return SOAP_OK;
    std::vector<uint32_t> newIds(entryIds.size(), kNoNode);
    uint32_t error = 0;
    try {
        CheckDropRights(*session, ulDestinationGroupID);
        for (size_t i = 0; i < entryIds.size() && (error == 0 || error == CNodeManager::kDropSkipped); ++i) {
            NetworkBrowseEntry entry;
            if (!session->GetSessionData().FindBrowseEntry(entryIds[i], entry)) {
                error = CNodeManager::kDropRefused;
                break;
            }
            if (BrowseEntryInTree(*session, entry)) {
                error = CNodeManager::kDropSkipped;
                continue;
            }
            const uint32_t dropped = DropBrowseEntry(*session, ulDestinationGroupID, entry, newIds[i]);
            if (dropped != CNodeManager::kDropDone) error = dropped;
        }
    } catch (const CKvExceptionBase& e) {
        error = e.code;
    }
    result.ulError = error;
    if (!newIds.empty()) {
        auto* ids = static_cast<unsigned int*>(soap_malloc(soap, newIds.size() * sizeof(unsigned int)));
        if (ids) {
            std::copy(newIds.begin(), newIds.end(), ids);
            result.pulNodeIDs = ids;
            result.__sizepulNodeIDs = static_cast<int>(newIds.size());
        }
    }
    return SOAP_OK;
}

// ---- Queries --------------------------------------------------------------------

int CNodeTreeOperations::GetNodeInfo(struct soap* soap, unsigned int ulID, struct GetNodeInfoResponse& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    CNodeInfoTree tree;
    session->GetNodeInfo(ulID, tree);
    if (!AttachDocumentToReply(soap, result.cSoapArray, *tree.GetTree(), kChildrenOption))
        return DocumentReplyFailed(soap);
    return SOAP_OK;
}

int CNodeTreeOperations::GetGroupNodeChildren(struct soap* soap, unsigned int ulID,
                                              struct GetGroupNodeChildrenResponse& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    CNodeInfoTree tree;
    session->GetGroupNodeChildren(ulID, tree);
    if (!AttachDocumentToReply(soap, result.cSoapArray, *tree.GetTree(), kChildrenOption))
        return DocumentReplyFailed(soap);
    return SOAP_OK;
}

int CNodeTreeOperations::GetNodeName(struct soap* soap, unsigned int ulID, char*& szName) {
    szName = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    std::wstring name;
    if (session && session->GetNodeName(ulID, name)) szName = ReplyText(soap, name);
    return SOAP_OK;
}

int CNodeTreeOperations::GetNodeHostName(struct soap* soap, unsigned int ulID, char*& szName) {
    szName = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    std::wstring netName;
    if (session && session->GetNodeHostName(ulID, netName)) szName = ReplyText(soap, netName);
    return SOAP_OK;
}

int CNodeTreeOperations::GetNodePath(struct soap* soap, unsigned int ulID, std::vector<unsigned int>& cNodeIds) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    cNodeIds.clear();
    if (!session) return SOAP_OK;
    std::vector<uint32_t> path;
    session->GetNodePath(ulID, path);
    cNodeIds.assign(path.begin(), path.end());
    return SOAP_OK;
}

int CNodeTreeOperations::GetNodeIDFromDisplayName(struct soap* soap, std::string displayName, unsigned int& nodeID) {
    nodeID = kNoNode;
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring name = WireText(displayName);
    ReleaseRequest(soap);
    if (session) nodeID = session->GetNodeIDFromDisplayName(name);
    return SOAP_OK;
}

int CNodeTreeOperations::FindNodeByName(struct soap* soap, std::string nodeName, std::vector<unsigned int>*& ret) {
    ret = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring name = WireText(nodeName);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    std::vector<uint32_t> path;
    try {
        session->FindNodeByName(name, path);
    } catch (const CKvLocalizedException&) {
        // Not a display name: perhaps a computer's network name.
        path.clear();
        session->FindNodeByNetName(name, path);
    }
    WireListIn(soap, ret, soap_new_std__vectorTemplateOfxsd__uint, L"FindNodeByName").assign(path.begin(), path.end());
    return SOAP_OK;
}

int CNodeTreeOperations::FindNodeByPattern(struct soap* soap, unsigned int ulGroupID, std::string pattern,
                                           unsigned int ulLastFoundNodeID, int searchDirection,
                                           std::vector<unsigned int>*& ret) {
    ret = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring text = WireText(pattern);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    std::vector<uint32_t> path;
    session->FindNodeByPattern(ulGroupID, text, ulLastFoundNodeID, searchDirection, path);
    WireListIn(soap, ret, soap_new_std__vectorTemplateOfxsd__uint, L"FindNodeByPattern")
        .assign(path.begin(), path.end());
    return SOAP_OK;
}

int CNodeTreeOperations::GetGroupComputerInfo(struct soap* soap, std::vector<unsigned int> cNodeIds,
                                              CGroupComputerInfo& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    result.miComputerCount = 0;
    result.miComputerOnlineCount = 0;
    result.mcGroupProductsInfo.clear();
    if (!session) return SOAP_OK;
    GroupComputerInfo info;
    session->GetGroupComputerInfo(std::vector<uint32_t>(cNodeIds.begin(), cNodeIds.end()), info);
    GroupComputerInfoToWire(info, result);
    return SOAP_OK;
}
