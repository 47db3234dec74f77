#include "sessions/CNodeTreeOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/WireConversions.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/Exception.h"
#include "service/CKvNodeException.h"

#include <cstdint>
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

[[noreturn]] void ThrowNetworkBrowserMissing() {
    CKvSession::ThrowNotAvailableYet(L"The network browser");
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
    ulErrorCode =
        session ? RunForNodeErrorCode([&] { return session->MoveNodes(ids, ulNewParentID); }) : kNoSession;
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

int CNodeTreeOperations::GetNetworkNodeChildrenSync(struct soap* soap, unsigned int /*ulID*/,
                                                    CSoapDynamicByteArray& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    result.ulError = kNoSession;
    if (session) ThrowNetworkBrowserMissing();
    return SOAP_OK;
}

int CNodeTreeOperations::GetNetworkNodeChildrenSyncDime(struct soap* soap, unsigned int /*ulID*/,
                                                        CBinaryRet& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    result.mulError = kNoSession;
    if (session) ThrowNetworkBrowserMissing();
    return SOAP_OK;
}

int CNodeTreeOperations::GetNetworkNodeChildrenAsync(struct soap* soap, unsigned int /*ulID*/,
                                                     unsigned int& ulErrorCode) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    ulErrorCode = kNoSession;
    if (session) ThrowNetworkBrowserMissing();
    return SOAP_OK;
}

int CNodeTreeOperations::ChangeNetworkSettings(struct soap* soap, bool bDisplayIps, struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (session) session->ChangeNetworkSettings(bDisplayIps);
    return SOAP_OK;
}

int CNodeTreeOperations::DragDropNetworkNode(struct soap* soap, unsigned int /*ulDestinationGroupID*/,
                                             unsigned int /*ulSourceNetworkID*/, CSoapNodeIDAndError& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    result.ulNewNodeID = kNoNode;
    result.ulErrorCode = kNoSession;
    if (session) ThrowNetworkBrowserMissing();
    return SOAP_OK;
}

int CNodeTreeOperations::DragDropNetworkNodes(struct soap* soap, unsigned int /*ulDestinationGroupID*/,
                                              CSoapNodeIDs /*cNetworkNodeIDs*/, CSoapNodeIDs& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    result.__sizepulNodeIDs = 0;
    result.pulNodeIDs = nullptr;
    result.ulError = kNoSession;
    if (session) ThrowNetworkBrowserMissing();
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
