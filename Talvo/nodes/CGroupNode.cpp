#include "CGroupNode.h"

#include "CComputerNode.h"
#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CWaitCursor.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/CKvLogger.h"

#include <algorithm>

namespace {

int32_t IconKindOf(int32_t groupKind) {
    if (groupKind == NodeKindGroup) return 4;
    if (groupKind == NodeKindVirtualGroup) return 5;
    return 6;
}

bool IsGroupKind(int32_t kind) {
    return kind == NodeKindGroup || kind == NodeKindVirtualGroup || kind == NodeKindVirtualGroupContainer;
}

// Error levels 0 and 3 leave a new child's icon as it is.
bool ShowsErrorLevel(uint32_t level) { return level != 0 && level != 3; }

}  // namespace

namespace console {

CGroupNode::CGroupNode(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name, int32_t groupKind)
    : CComputerGroupBase(snapIn, nodeId, IconKindOf(groupKind), false), m_groupKind(groupKind) {
    m_viewer.SetNodeKind(groupKind);
    SetUpItem(name, 1);
}

CGroupNode::~CGroupNode() {
    m_released.clear();
    m_children.clear();
}

std::vector<int> CGroupNode::GetToolbarInfo() const { return {GetNodeId() == 0 ? 510 : 453}; }

std::vector<CComputerGroupBase*> CGroupNode::GetChildren() const {
    std::vector<CComputerGroupBase*> children;
    for (const auto& child : m_children) children.push_back(child.get());
    return children;
}

bool CGroupNode::MayBrowseVirtualGroups() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    return root && root->GetCurrentUserPermissions().HasPermission(L"VIRTGROUPS_BROWSE");
}

void CGroupNode::PurgeReleased() {
    std::erase_if(m_released, [](const auto& child) { return !child->IsRunningCommand(); });
}

void CGroupNode::ReleaseChild(CComputerGroupBase* child) {
    const auto found =
        std::find_if(m_children.begin(), m_children.end(), [&](const auto& owned) { return owned.get() == child; });
    if (found == m_children.end()) return;
    m_released.push_back(std::move(*found));
    m_children.erase(found);
}

bool CGroupNode::AddChild(const ConsoleNodeRecord& record, const CConfigTree* data) {
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    if (!nameSpace || m_scopeData.ID == 0) return false;
    std::unique_ptr<CComputerGroupBase> child;
    bool announceChildren = true;
    if (IsGroupKind(record.kind)) {
        if (record.kind != NodeKindGroup && !MayBrowseVirtualGroups()) return false;
        child = std::make_unique<CGroupNode>(m_snapIn, record.nodeId, record.displayName, record.kind);
    } else {
        auto computer =
            std::make_unique<CComputerNode>(m_snapIn, record.nodeId, record.displayName, record.netName,
                                            record.kind == NodeKindComputerPull, m_groupKind == NodeKindVirtualGroup);
        computer->StateIcon().SetState(static_cast<int32_t>(record.nodeStatus));
        computer->GetResultViewerPart().SetAgentState(static_cast<int32_t>(record.nodeStatus));
        announceChildren = record.hasChildren;
        child = std::move(computer);
    }
    if (data) child->GetResultViewerPart().Update(*data);
    if (ShowsErrorLevel(record.error)) child->StateIcon().SetErrorLevel(static_cast<int32_t>(record.error));
    child->StateIcon().SetImages(child->ScopeData(), child->ResultData());
    if (child->InsertInto(nameSpace, m_scopeData.ID, announceChildren) != S_OK) {
        KVLOG(KvLogInfo, L"Node " << record.nodeId << L" could not be shown below group " << GetNodeId());
        return false;
    }
    m_children.push_back(std::move(child));
    return true;
}

bool CGroupNode::LoadChildren(IConsole2*) {
    PurgeReleased();
    CServerConnection* connection = Connection();
    if (!connection) return false;
    CConfigTree tree;
    {
        CWaitCursor wait;
        if (!connection->GetGroupNodeChildren(GetNodeId(), tree)) return false;
    }
    CNodeInfoTree reader(&tree);
    for (bool more = reader.First(); more; more = reader.Next()) {
        if (reader.IsEndMarker()) continue;
        ConsoleNodeRecord record;
        if (!reader.FillNodeInfo(record)) continue;
        const bool known = std::any_of(m_children.begin(), m_children.end(),
                                       [&](const auto& child) { return child->GetNodeId() == record.nodeId; });
        if (!known) AddChild(record, reader.GetCurrentItem());
    }
    if (m_children.empty() && m_snapIn) RefreshHasChildren(m_snapIn->NameSpace());
    return true;
}

HRESULT CGroupNode::OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    if (item != 0) m_scopeData.ID = item;
    LoadChildren(console);
    return S_OK;
}

HRESULT CGroupNode::OnShow(IConsole2* console, bool selecting) {
    CHelperNode::OnShow(console, selecting);
    if (!selecting || !console) return S_OK;
    const ResultColumnTable columns = m_groupKind == NodeKindVirtualGroupContainer
                                          ? CComputerInfoResultViewer::LocalizedVirtualGroupColumns()
                                          : CComputerInfoResultViewer::LocalizedComputerColumns();
    if (!InsertResultColumns(console->Header(), columns)) return S_FALSE;
    for (const auto& child : m_children) {
        RESULTDATAITEM item;
        item.mask = RDI_STR | RDI_PARAM | RDI_IMAGE;
        item.bScopeItem = 1;
        item.str = MMC_CALLBACK;
        item.nImage = child->ResultData().nImage;
        item.lParam = reinterpret_cast<LPARAM>(child.get());
        console->ResultData()->InsertItem(&item);
    }
    return S_OK;
}

void CGroupNode::LeaveTree() {
    CComputerGroupBase::LeaveTree();
    for (auto& child : m_children) child->LeaveTree();
}

HRESULT CGroupNode::OnRemoveChildren(IConsole2*) {
    for (auto& child : m_children) {
        child->LeaveTree();
        m_released.push_back(std::move(child));
    }
    m_children.clear();
    PurgeReleased();
    return S_OK;
}

bool CGroupNode::DeleteChildNodes() {
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    if (!nameSpace || m_scopeData.ID == 0 || nameSpace->DeleteItem(m_scopeData.ID, 0) != S_OK) return false;
    OnRemoveChildren(nullptr);
    return true;
}

HRESULT CGroupNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) {
    switch (commandId) {
    case kResetErrorsCommand: ResetErrorStates(); break;
    case kReportCommand: CreateReportForNode(); break;
    case kPermissionsCommand: EditNodePermissions(); break;
    case kTriggerPullCommand: TriggerPull(); break;
    case kAutoInstallCommand: EditAutomaticProductInstallation(); break;
    default: return CComputerGroupBase::ProcessCommand(commandId, handled, type);
    }
    handled = true;
    return S_OK;
}

bool CGroupNode::OnNodeInserted(const CAsyncChangeRecord& change) {
    if (m_removed) return false;
    PurgeReleased();
    // The change is one item of a node-information tree.
    CConfigTree tree;
    tree.AddChild(std::to_wstring(change.nodeId))->CopyFrom(change.data);
    CNodeInfoTree reader(&tree);
    ConsoleNodeRecord record;
    if (!reader.First() || !reader.FillNodeInfo(record)) return false;
    const bool computer = record.kind == NodeKindComputer || record.kind == NodeKindComputerPull;
    if (!computer && !IsGroupKind(record.kind)) return false;
    if (record.kind != NodeKindGroup && IsGroupKind(record.kind) && !MayBrowseVirtualGroups()) return false;
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    if (!HasBeenExpanded(nameSpace)) {
        SetHasChildren(nameSpace, true);
        return true;
    }
    for (const auto& child : m_children)
        if (child->GetNodeId() == record.nodeId) return true;  // already listed
    if (!AddChild(record, reader.GetCurrentItem())) return false;
    UpdateAllViews(m_snapIn->Console(), 2, 0);
    return true;
}

bool CGroupNode::OnNodeChanged(const CAsyncChangeRecord& change) {
    if (m_removed) return false;
    if (change.kind == 7) {
        UpdateAllViews(m_snapIn->Console(), 2, 0);
        return true;
    }
    if (change.kind != 2) return false;
    m_viewer.Update(change.data);
    if (auto* parent = dynamic_cast<CHelperNode*>(GetParentNode())) parent->UpdateAllViews(m_snapIn->Console(), 2, 0);
    return true;
}

bool CGroupNode::OnNodeRemoved(const CAsyncChangeRecord&) {
    if (m_removed || m_scopeData.ID == 0) return false;
    RemoveNodeFromGroup(*this);
    return true;
}

void RemoveNodeFromGroup(CComputerGroupBase& node) {
    auto* parent = dynamic_cast<CGroupNode*>(node.GetParentNode());
    CManagementCenter* snapIn = node.GetSnapIn();
    IConsoleNameSpace2* nameSpace = snapIn ? snapIn->NameSpace() : nullptr;
    if (nameSpace) node.RemoveFromTree(nameSpace);
    node.LeaveTree();
    if (parent) {
        // The parent's views list the node no more.
        if (snapIn) parent->UpdateAllViews(snapIn->Console(), 2, 0);
        parent->ReleaseChild(&node);
    }
}

}  // namespace console
