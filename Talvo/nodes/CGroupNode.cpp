/*
 * Keeps one group of the console's computer tree: it loads the group's children from the server
 * when the group is opened, lists them or another view in the result pane, and answers verbs,
 * pastes and menu commands. Commands that add or delete nodes just send a request; the tree itself
 * changes when the server's change records reach OnNodeInserted, OnNodeChanged, OnNodeErrors and
 * OnNodeRemoved. The chosen view is one value shared by all groups, while the import view is a
 * flag of the single node. Children belong to m_children and pass to m_released when they leave,
 * because a node can still be running its own method at that moment.
 */
#include "CGroupNode.h"

#include "CComputerNode.h"
#include "CErrorStateNode.h"
#include "CErrorStateView.h"
#include "CManagementCenter.h"
#include "CNetworkNode.h"
#include "CPendingOpNode.h"
#include "CProductNode.h"
#include "CRunTime.h"
#include "CServerConnection.h"
#include "CServerTasksView.h"
#include "CSoftwareRepositoryNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "GroupMessageIds.h"
#include "GroupResources.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "MultiSelection.h"
#include "NetworkBrowse.h"
#include "ProductViewSupport.h"
#include "mmc/IConsoleVerb.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/CKvLogger.h"

#include <algorithm>

namespace {

using namespace group_commands;

// Or-ed into a menu entry's flags, so bits set earlier, such as a check mark, stay.
constexpr long kDisabled = MF_GRAYED | MF_DISABLED;

// Any kind that is neither a plain nor a virtual group gets 6; for the groups made here that is
// the virtual groups' container.
int32_t IconKindOf(int32_t groupKind) {
    if (groupKind == NodeKindGroup) return 4;
    if (groupKind == NodeKindVirtualGroup) return 5;
    return 6;
}

// AddChild treats whatever fails this test as a computer, so its callers rule out unknown kinds
// first.
bool IsGroupKind(int32_t kind) {
    return kind == NodeKindGroup || kind == NodeKindVirtualGroup || kind == NodeKindVirtualGroupContainer;
}

bool IsComputerKind(int32_t kind) { return kind == NodeKindComputer || kind == NodeKindComputerPull; }

// Error levels 0 and 3 leave a new child's icon as it is.
bool ShowsErrorLevel(uint32_t level) { return level != 0 && level != 3; }

// One set of dialogs for all groups, built at the first call. An entry may be empty, so the
// commands test it before they call it.
console::GroupNodeDialogs& Dialogs() {
    static console::GroupNodeDialogs dialogs;
    return dialogs;
}

// Hands out a reference, so the same function reads and sets the view. As the value belongs to no
// node, choosing a view in one group changes what the next selected group shows.
uint32_t& SharedView() {
    static uint32_t view = console::CGroupNode::kErrorStatesView;
    return view;
}

void ShowError(uint32_t message) {
    ShowMessageBox(GetDialogParentHwnd(), FormatText(message), FormatText(MSG_ERROR_CAPTION),
                   MB_OK | MB_ICONEXCLAMATION);
}

// Returns the button pressed, to be compared with IDYES or IDNO.
int Ask(uint32_t message) {
    return ShowMessageBox(GetDialogParentHwnd(), FormatText(message), FormatText(MSG_QUESTION_CAPTION),
                          MB_YESNO | MB_ICONQUESTION);
}

// The console keeps ENABLED and HIDDEN as separate states, so both are written. A verb can
// therefore be enabled yet hidden, which OnSelect uses for Copy.
void SetVerb(IConsoleVerb* verbs, MMC_CONSOLE_VERB verb, bool enabled, bool shown) {
    verbs->SetVerbState(verb, ENABLED, enabled ? 1 : 0);
    verbs->SetVerbState(verb, HIDDEN, shown ? 0 : 1);
}

}  // namespace

namespace console {

// RegisterViews comes last because it hands this node and its id to the views, which needs the
// base part to be complete.
CGroupNode::CGroupNode(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name, int32_t groupKind)
    : CComputerGroupBase(snapIn, nodeId, IconKindOf(groupKind), false), m_groupKind(groupKind) {
    m_viewer.SetNodeKind(groupKind);
    SetUpItem(name, 1);
    RegisterViews();
}

// Both lists are emptied while the node's other members still exist, rather than whenever the
// order of member destruction would reach them.
CGroupNode::~CGroupNode() {
    m_released.Clear();
    m_children.clear();
}

// kMembersView gets no entry: OnShow fills that list itself from m_children.
void CGroupNode::RegisterViews() {
    // The members' error states, the group's command tasks (with those it
    // inherits), the members' pending operations and the server's import
    // tasks.
    m_viewManager.Register(kErrorStatesView, std::make_unique<CErrorStateView>(m_snapIn, GetNodeId(), this, 0xFFFFFFFF,
                                                                               GetNodeViewMakers().errorStateItems));
    m_viewManager.Register(kServerTasksView, std::make_unique<CServerTasksView>(m_snapIn, GetNodeId(), this,
                                                                                CTaskResultViewer::kCommandTasks));
    m_viewManager.Register(kPendingOpsView, std::make_unique<CPendingOpsView>(m_snapIn, GetNodeId(), this,
                                                                              CPendingOpsView::kAllProducts));
    // The same class as the server tasks view, told apart by the task kind. OnViewUpdate relies on
    // this when it casts either view to CServerTasksView.
    m_viewManager.Register(kImportView, std::make_unique<CServerTasksView>(m_snapIn, GetNodeId(), this,
                                                                           CTaskResultViewer::kImportTasks));
}

// Replaces the whole set for all groups; entries left empty in the new set are missing afterwards,
// even if they were installed before.
void CGroupNode::SetDialogs(GroupNodeDialogs dialogs) { Dialogs() = std::move(dialogs); }
uint32_t CGroupNode::CurrentView() { return SharedView(); }
void CGroupNode::SetCurrentView(uint32_t view) { SharedView() = view; }

std::vector<int> CGroupNode::GetToolbarInfo() const { return {IsRootGroup() ? 510 : 453}; }

// A snapshot of the direct children. The pointers stay owned by this group, so they must not be
// kept beyond the child's removal.
std::vector<CComputerGroupBase*> CGroupNode::GetChildren() const {
    std::vector<CComputerGroupBase*> children;
    for (const auto& child : m_children) children.push_back(child.get());
    return children;
}

// Searches depth first by address and never reads through the given pointer. A removed child group
// is still found itself, but its own children are not searched.
CComputerGroupBase* CGroupNode::FindChild(const CBaseNodeItem* node) const {
    for (const auto& child : m_children) {
        if (child.get() == node) return child.get();
        auto* group = dynamic_cast<CGroupNode*>(child.get());
        if (!group || group->IsRemoved()) continue;
        if (CComputerGroupBase* found = group->FindChild(node)) return found;
    }
    return nullptr;
}

// Looks at direct children only; a computer inside a child group is not found.
CComputerNode* CGroupNode::FindChildComputer(uint32_t nodeId) const {
    for (const auto& child : m_children)
        if (auto* computer = dynamic_cast<CComputerNode*>(child.get()); computer && computer->GetNodeId() == nodeId)
            return computer;
    return nullptr;
}

// User rights hang on the root node and are the same for every group, unlike HasPermission, which
// the node is asked directly. Without a snap-in or root node the answer is no.
bool CGroupNode::HasUserRight(const wchar_t* right) const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    return root && root->GetCurrentUserPermissions().HasPermission(right);
}

bool CGroupNode::MayBrowseVirtualGroups() const { return HasUserRight(L"VIRTGROUPS_BROWSE"); }

void CGroupNode::PurgeReleased() { m_released.Purge(); }

// Takes a direct child out of m_children without destroying it here. On a removal the call comes
// from the child's own OnNodeRemoved, so the object has to outlive the return; PurgeReleased deals
// with it at a later load or insertion.
void CGroupNode::ReleaseChild(CComputerGroupBase* child) {
    const auto found =
        std::find_if(m_children.begin(), m_children.end(), [&](const auto& owned) { return owned.get() == child; });
    // A child that OnRemoveChildren has already moved away is no longer in the list, and there is
    // nothing to do.
    if (found == m_children.end()) return;
    // Ownership is taken out before the erase, which would otherwise destroy the child together
    // with its list entry.
    std::unique_ptr<CComputerGroupBase> released = std::move(*found);
    m_children.erase(found);
    m_released.Retire(std::move(released));
}

// Builds the node for a record, gives it its state and icon, inserts it into the console's tree
// and only then keeps it. The caller has checked that the kind is known and the id is not listed
// yet. False means that nothing was added.
bool CGroupNode::AddChild(const ConsoleNodeRecord& record, const CConfigTree* data) {
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    // An id of 0 means that the group has no item in the console's tree, so there is no parent to
    // insert below.
    if (!nameSpace || m_scopeData.ID == 0) return false;
    std::unique_ptr<CComputerGroupBase> child;
    // Groups are announced with children whatever the record says, since their content is first
    // asked for when they are opened. For computers the record decides.
    bool announceChildren = true;
    if (IsGroupKind(record.kind)) {
        // Plain groups need no right; virtual groups and their container are left out for users
        // who may not browse them.
        if (record.kind != NodeKindGroup && !MayBrowseVirtualGroups()) return false;
        child = std::make_unique<CGroupNode>(m_snapIn, record.nodeId, record.displayName, record.kind);
    } else {
        // The last argument is true only below a virtual group; below the virtual groups'
        // container it is false.
        auto computer =
            std::make_unique<CComputerNode>(m_snapIn, record.nodeId, record.displayName, record.netName,
                                            record.kind == NodeKindComputerPull, m_groupKind == NodeKindVirtualGroup);
        // The state is kept twice, in the icon and in the viewer's columns, and both must get the
        // same value.
        computer->StateIcon().SetState(static_cast<int32_t>(record.nodeStatus));
        computer->GetResultViewerPart().SetAgentState(static_cast<int32_t>(record.nodeStatus));
        announceChildren = record.hasChildren;
        child = std::move(computer);
    }
    if (data) child->GetResultViewerPart().Update(*data);
    if (ShowsErrorLevel(record.error)) child->StateIcon().SetErrorLevel(static_cast<int32_t>(record.error));
    // SetImages carries the icon over to the scope and result data. State and error level must be
    // set before it, and the insertion must follow it, or the node would appear with the wrong
    // image.
    child->StateIcon().SetImages(child->ScopeData(), child->ResultData());
    // On failure the local pointer destroys the child, so m_children holds no node that the
    // console has refused.
    if (child->InsertInto(nameSpace, m_scopeData.ID, announceChildren) != S_OK) {
        KVLOG(KvLogInfo, L"Node " << record.nodeId << L" could not be shown below group " << GetNodeId());
        return false;
    }
    // Moving the pointer leaves the object at its address, so what the console holds for the item
    // stays valid.
    m_children.push_back(std::move(child));
    return true;
}

// Adds what is missing and does no more: children already listed keep their data, and those the
// server no longer names are not taken out. Without a connection, or when the request fails, the
// list stays as it was and the result is false.
bool CGroupNode::LoadChildren(IConsole2*) {
    PurgeReleased();
    CServerConnection* connection = Connection();
    if (!connection) return false;
    CConfigTree tree;
    {
        // The block ends the wait cursor as soon as the server has answered, before the nodes are
        // built.
        CWaitCursor wait;
        if (!connection->GetGroupNodeChildren(GetNodeId(), tree)) return false;
    }
    CNodeInfoTree reader(&tree);
    for (bool more = reader.First(); more; more = reader.Next()) {
        if (reader.IsEndMarker()) continue;
        ConsoleNodeRecord record;
        if (!reader.FillNodeInfo(record)) continue;
        // An item that names no node below a group (no id, the root's id, or
        // a kind that is neither computer nor group) is passed over.
        if (record.nodeId == 0 || record.nodeId == 0xFFFFFFFF ||
            (!IsComputerKind(record.kind) && !IsGroupKind(record.kind))) {
            KVLOG(KvLogInfo, L"An unreadable child of group " << GetNodeId() << L" is skipped: \"" << record.displayName
                                                              << L"\" of kind " << record.kind);
            continue;
        }
        // The check runs against the growing list, so it also catches repeats within one answer:
        // with 7 listed and 7, 9, 9 received, 7 is passed over, the first 9 is added and the
        // second is passed over.
        const bool known = std::any_of(m_children.begin(), m_children.end(),
                                       [&](const auto& child) { return child->GetNodeId() == record.nodeId; });
        // The result is ignored on purpose of the loop: a child that may not or cannot be shown
        // does not keep the rest from loading.
        if (!known) AddChild(record, reader.GetCurrentItem());
    }
    if (m_children.empty() && m_snapIn) RefreshHasChildren(m_snapIn->NameSpace());
    return true;
}

HRESULT CGroupNode::GetResultViewType(std::wstring& viewType, long* options) {
    viewType.clear();
    // The options are optional; with a null pointer the call just clears the view type.
    if (!options) return S_OK;
    const uint32_t view = SharedView();
    if (m_groupKind == NodeKindVirtualGroup) {
        *options = view <= kMembersView ? MMC_VIEW_OPTIONS_MULTISELECT : MMC_VIEW_OPTIONS_NONE;
    } else if (view == kMembersView && !m_importView) {
        *options = MMC_VIEW_OPTIONS_MULTISELECT;
    } else if (m_importView && view == kImportView) {
        *options = MMC_VIEW_OPTIONS_EXCLUDE_SCOPE_ITEMS_FROM_LIST;
    } else {
        *options = MMC_VIEW_OPTIONS_EXCLUDE_SCOPE_ITEMS_FROM_LIST | MMC_VIEW_OPTIONS_MULTISELECT;
    }
    return S_OK;
}

// Collapsing needs no work, as the children stay loaded. A failed load is not reported to the
// console: the group simply opens without new children.
HRESULT CGroupNode::OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    // Must precede the load, because AddChild inserts below this id and refuses while it is 0.
    if (item != 0) m_scopeData.ID = item;
    LoadChildren(console);
    return S_OK;
}

// Picks the view in three steps: the shared choice, then the members for virtual groups and their
// container, then the import view if this node's flag is set. The shared choice is not altered, so
// the next plain group still shows it.
HRESULT CGroupNode::OnShow(IConsole2* console, bool selecting) {
    CHelperNode::OnShow(console, selecting);
    if (!selecting || !console) return S_OK;
    uint32_t view = SharedView();
    if (m_groupKind == NodeKindVirtualGroup || m_groupKind == NodeKindVirtualGroupContainer) view = kMembersView;
    if (m_importView) view = kImportView;
    if (view != kMembersView) {
        // A view that cannot be shown is logged and the console still gets S_OK, leaving the pane
        // without its list.
        if (!m_viewManager.ShowView(view, console))
            KVLOG(KvLogInfo, L"View " << view << L" of group " << GetNodeId() << L" is not shown");
        return S_OK;
    }
    const ResultColumnTable columns = m_groupKind == NodeKindVirtualGroupContainer
                                          ? CComputerInfoResultViewer::LocalizedVirtualGroupColumns()
                                          : CComputerInfoResultViewer::LocalizedComputerColumns();
    // The columns come first, since items need a header to be listed under. If they cannot be
    // inserted, no child is listed.
    if (!InsertResultColumns(console->Header(), columns)) return S_FALSE;
    for (const auto& child : m_children) {
        RESULTDATAITEM item;
        // The rows are the children's own tree nodes, marked by bScopeItem, so opening a row opens
        // the node. MMC_CALLBACK makes the console ask for each text when it draws it, so a
        // changed name needs no new row. The parameter is the child's address, which is why
        // children are retired rather than destroyed at once.
        item.mask = RDI_STR | RDI_PARAM | RDI_IMAGE;
        item.bScopeItem = 1;
        item.str = MMC_CALLBACK;
        item.nImage = child->ResultData().nImage;
        item.lParam = reinterpret_cast<LPARAM>(child.get());
        console->ResultData()->InsertItem(&item);
    }
    return S_OK;
}

void CGroupNode::OnFirstShow() {
    if (!m_keepViewOnFirstShow) m_viewManager.ClearCurrentView(m_snapIn ? m_snapIn->Console() : nullptr);
}

// Sets the verbs for the kind of group, the user's rights and the size of the selection. On
// deselection no verb is touched, and for the virtual groups' container none is set either.
HRESULT CGroupNode::OnSelect(IConsole2* console, bool selecting, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    if (selecting) {
        const bool multi = IsMultiSelectActive();
        if (m_groupKind == NodeKindVirtualGroup) {
            // One condition drives both states, so without the right, or with several nodes
            // selected, Properties vanishes instead of turning gray.
            const bool properties = HasUserRight(L"VIRTGROUPS_CREATE") && !multi;
            SetVerb(verbs, MMC_VERB_PROPERTIES, properties, properties);
            SetVerb(verbs, MMC_VERB_DELETE, true, true);
            SetVerb(verbs, MMC_VERB_RENAME, true, true);
            // These are only disabled; whether they are hidden is left as it was.
            for (MMC_CONSOLE_VERB verb : {MMC_VERB_PASTE, MMC_VERB_COPY, MMC_VERB_CUT})
                verbs->SetVerbState(verb, ENABLED, 0);
            SetVerb(verbs, MMC_VERB_REFRESH, true, true);
        } else if (m_groupKind != NodeKindVirtualGroupContainer) {
            SetVerb(verbs, MMC_VERB_COPY, true, false);
            SetVerb(verbs, MMC_VERB_PASTE, true, true);
            // With several nodes selected, Properties is not set here and keeps the state the
            // console has for it.
            if (!multi) SetVerb(verbs, MMC_VERB_PROPERTIES, true, true);
            SetVerb(verbs, MMC_VERB_RENAME, true, true);
            SetVerb(verbs, MMC_VERB_REFRESH, true, true);
            // Cutting takes a group out of its place, so it hangs on the same permission as
            // deleting. Without the permission neither verb is set.
            const bool mayDelete = HasPermission(L"DELETE_GROUPS");
            if (!IsRootGroup()) {
                if (mayDelete) {
                    SetVerb(verbs, MMC_VERB_CUT, true, true);
                    SetVerb(verbs, MMC_VERB_DELETE, true, true);
                }
            } else {
                SetVerb(verbs, MMC_VERB_DELETE, true, false);
                // The root group can never be moved.
                SetVerb(verbs, MMC_VERB_CUT, false, false);
            }
        }
    }
    // QueryConsoleVerb returned a counted reference; every path that got one comes through here.
    verbs->Release();
    return S_OK;
}

// Child groups do the same for their own children, so the call reaches the whole subtree.
void CGroupNode::LeaveTree() {
    CComputerGroupBase::LeaveTree();
    for (auto& child : m_children) child->LeaveTree();
}

// Lets go of all children at once. The console's items are not touched here; DeleteChildNodes
// removes those first when the console has not done it itself.
HRESULT CGroupNode::OnRemoveChildren(IConsole2*) {
    // The list is moved to a local first, so while the children leave the tree this group already
    // counts as empty.
    std::vector<std::unique_ptr<CComputerGroupBase>> children = std::move(m_children);
    m_children.clear();
    for (auto& child : children) {
        child->LeaveTree();
        m_released.Retire(std::move(child));
    }
    return S_OK;
}

// The 0 tells the console to delete the items below the group and keep the group's own. The
// children are let go only after that succeeded, so no item in the tree refers to a child that has
// been retired; if it fails, everything stays.
bool CGroupNode::DeleteChildNodes() {
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    if (!nameSpace || m_scopeData.ID == 0 || nameSpace->DeleteItem(m_scopeData.ID, 0) != S_OK) return false;
    OnRemoveChildren(nullptr);
    return true;
}

// A list view is simply filled again. The members view instead asks the server for computer
// information and does so group by group down the tree. A failing child group ends the round, yet
// this group still answers S_OK.
HRESULT CGroupNode::OnRefresh(IConsole2* console) {
    CServerConnection* connection = Connection();
    if (!connection) return S_OK;
    if (SharedView() != kMembersView || m_importView) {
        UpdateAllViews(console, 2, 0);
        return S_OK;
    }
    if (m_children.empty()) return S_OK;
    // The request is only started here; the new values arrive later and are not waited for.
    if (!connection->GetComputerInfoAsync(GetNodeId(), false)) return E_UNEXPECTED;
    // The child groups refresh in turn; the first failure ends the round.
    std::vector<CGroupNode*> groups;
    // The groups are collected before any of them refreshes, so the refreshes do not run inside a
    // loop over m_children.
    for (const auto& child : m_children)
        if (auto* group = dynamic_cast<CGroupNode*>(child.get()); group && !group->IsRemoved()) groups.push_back(group);
    for (CGroupNode* group : groups)
        if (group->OnRefresh(console) != S_OK) break;
    return S_OK;
}

// Asks the user, then the server. S_FALSE covers the root group, a missing connection, a declined
// question and a refused request, and in all four cases the tree is unchanged.
HRESULT CGroupNode::OnDelete(IConsole2*) {
    if (IsRootGroup()) return S_FALSE;
    CServerConnection* connection = Connection();
    if (!connection) return S_FALSE;
    const bool withSoftware = m_contextMenuManager.CheckNode({GetNodeId()}, 0, -1);
    // A virtual group gets the plain question even if the check for software succeeds.
    if (!withSoftware || m_groupKind == NodeKindVirtualGroup) {
        if (Ask(MSG_DELETE_GROUP_QUESTION) != IDYES) return S_FALSE;
    } else if (Ask(MSG_DELETE_QUESTION) == IDNO) {
        return S_FALSE;
    }
    CWaitCursor wait;
    // The node goes when the server's removal arrives.
    if (!connection->DeleteNode(GetNodeId())) return S_FALSE;
    // Browsed network entries show which computers are managed, and deleting a group can change
    // that.
    NetworkBrowse::RefreshNetworkEntries(m_snapIn);
    return S_OK;
}

// Deletes the selection with a single request. Selected items that are neither computers nor
// groups are skipped.
HRESULT CGroupNode::OnDeleteMulti(IConsole2*, const std::vector<CBaseNodeItem*>& selection) {
    CServerConnection* connection = Connection();
    if (!connection) return S_FALSE;
    std::vector<uint32_t> ids;
    for (CBaseNodeItem* item : selection)
        if (auto* node = dynamic_cast<CComputerGroupBase*>(item)) ids.push_back(node->GetNodeId());
    if (m_contextMenuManager.CheckNode({GetNodeId()}, 0, -1)) {
        if (Ask(MSG_DELETE_QUESTION) == IDNO) return S_FALSE;
    } else if (Ask(MSG_DELETE_MULTI_QUESTION) != IDYES) {
        return S_FALSE;
    }
    // Nothing deletable was selected, so no request goes out and the console is told that all is
    // well.
    if (ids.empty()) return S_OK;
    CWaitCursor wait;
    if (!connection->DeleteNodes(ids)) return S_FALSE;
    NetworkBrowse::RefreshNetworkEntries(m_snapIn);
    return S_OK;
}

// Sorts the selection into tree nodes and network entries, whose ids come from different number
// ranges and go to different server calls. Items of other types are skipped.
HRESULT CGroupNode::OnPasteMulti(IConsole2*, const std::vector<CBaseNodeItem*>& selection) {
    CServerConnection* connection = Connection();
    if (!connection) return S_FALSE;
    CWaitCursor wait;
    // Computers and groups move; network entries are dropped into the
    // group. The last item taken decides which.
    std::vector<uint32_t> ids;
    std::vector<uint32_t> networkIds;
    bool nodes = false;
    for (CBaseNodeItem* item : selection)
        if (auto* node = dynamic_cast<CComputerGroupBase*>(item)) {
            ids.push_back(node->GetNodeId());
            nodes = true;
        } else if (auto* entry = dynamic_cast<CNetworkNode*>(item)) {
            networkIds.push_back(entry->GetNodeId());
            nodes = false;
        }
    // With computer 5 selected before entry 9, nodes ends as false: entry 9 is dropped and the
    // computer is counted as left out. In the reverse order nodes ends as true, so computer 5 is
    // moved and the entry is left out.
    if (!networkIds.empty() && !nodes) return DropNetworkEntries(*connection, networkIds, ids.size());
    // Reached with no ids when the selection held neither nodes nor entries: there is nothing to
    // do.
    if (ids.empty()) return S_OK;
    if (!nodes) return E_UNEXPECTED;
    uint32_t result = 0;
    // After the move the console leaves the sources alone: the server's
    // removal and insertion move them.
    return connection->MoveNodes(ids, GetNodeId(), result) ? E_UNEXPECTED : S_FALSE;
}

// The count of left-out nodes serves the log entry alone; the caller has already withheld their
// ids.
HRESULT CGroupNode::DropNetworkEntries(CServerConnection& connection, const std::vector<uint32_t>& entryIds,
                                       size_t nodesLeftOut) {
    // Browse entries and tree nodes are numbered apart: the nodes of a
    // mixed selection are not sent as entries.
    if (nodesLeftOut > 0) {
        KVLOG(KvLogInfo, L"Network entries dropped on group " << GetNodeId() << L": " << nodesLeftOut
                                                              << L" selected tree nodes left out");
    }
    std::vector<uint32_t> added;
    const bool dropped = connection.DragDropNetworkNodes(GetNodeId(), entryIds, added);
    // The new computers come into the group by the server's changes; the
    // browsed entries show that they are managed now. A refused walk keeps
    // what went in before the refusal.
    const bool anyAdded = std::any_of(added.begin(), added.end(), [](uint32_t id) { return id != 0xFFFFFFFF; });
    if (dropped || anyAdded) NetworkBrowse::RefreshNetworkEntries(m_snapIn);
    return dropped ? S_OK : E_UNEXPECTED;
}

// A single paste is a selection of one. The null check is needed here because the casts in
// OnPasteMulti would skip a null item and report success.
HRESULT CGroupNode::OnPaste(IConsole2* console, CBaseNodeItem* source) {
    if (!source) return E_UNEXPECTED;
    return OnPasteMulti(console, {source});
}

// Climbs the console's own tree from this group's parent upwards and compares the stored cookies,
// which are node addresses, with the item. The item is not read through.
bool CGroupNode::IsAncestor(const CBaseNodeItem* item) const {
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    if (!nameSpace || m_scopeData.ID == 0) return false;
    HSCOPEITEM current = m_scopeData.ID;
    while (true) {
        HSCOPEITEM parent = 0;
        MMC_COOKIE cookie = 0;
        // The climb ends at the top, where there is no parent, or when the console cannot answer;
        // in both cases the item was not met on the way.
        if (nameSpace->GetParentItem(current, &parent, &cookie) != S_OK || parent == 0) return false;
        if (reinterpret_cast<const CBaseNodeItem*>(cookie) == item) return true;
        current = parent;
    }
}

// One unsuitable item refuses the whole selection. An ancestor of this group is unsuitable because
// moving it here would hang it below itself. Network entries are not part of the tree, so they
// need no such check.
HRESULT CGroupNode::OnQueryPasteMulti(IConsole2*, const std::vector<CBaseNodeItem*>& selection) {
    for (CBaseNodeItem* item : selection) {
        if (dynamic_cast<CNetworkNode*>(item)) continue;
        if (!dynamic_cast<CComputerGroupBase*>(item) || IsAncestor(item)) return S_FALSE;
    }
    return S_OK;
}

// Tells an item that is refused here (S_FALSE) from one of a type that a group does not know at
// all (E_UNEXPECTED).
HRESULT CGroupNode::OnQueryPaste(IConsole2*, CBaseNodeItem* source) {
    if (!HasPermission(L"BROWSE_NODES")) return S_FALSE;
    if (dynamic_cast<CNetworkNode*>(source)) return S_OK;
    if (!dynamic_cast<CComputerGroupBase*>(source)) return E_UNEXPECTED;
    return IsAncestor(source) ? S_FALSE : S_OK;
}

// S_OK makes the console offer Properties and call CreatePropertyPages, where the group opens its
// own window.
HRESULT CGroupNode::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }

HRESULT CGroupNode::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR, IUnknown*, DATA_OBJECT_TYPES) {
    // Lasts until the return, so for a virtual group it spans the whole time that the settings
    // wizard is open.
    NodeBusyScope busy(*this);
    // No page: a virtual group opens its settings, any other group its
    // information window (or brings it forward).
    if (m_groupKind == NodeKindVirtualGroup) {
        EditVirtualGroup();
        return S_FALSE;
    }
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CGroupInformationManager* windows = root ? root->GetGroupInformationManager() : nullptr;
    if (windows) windows->Show(GetNodeId());
    return S_FALSE;
}

// Starts from the flags the caller passes in. Hiding replaces them and ends the method; everything
// else adds to them, so an entry that the base class has disabled is not enabled again here.
void CGroupNode::UpdateMenuState(long commandId, const std::wstring& text, long& flags) {
    if (m_groupKind == NodeKindVirtualGroupContainer) {
        // The base class is not asked for the container: every entry is disabled, whatever the
        // command.
        flags |= kDisabled;
        return;
    }
    if (m_groupKind == NodeKindVirtualGroup) {
        static const long kHidden[] = {kNewGroup,
                                       kInsertComputer,
                                       kVirtualGroup,
                                       32769,
                                       32912,
                                       kServerTasksViewCommand,
                                       kMembersViewCommand,
                                       kErrorStatesViewCommand,
                                       kPendingOpsViewCommand,
                                       32905,
                                       kImportWizard,
                                       kIpFilter,
                                       32982,
                                       32983};
        // Assigned, not or-ed, so no earlier bit survives on a hidden entry.
        if (std::find(std::begin(kHidden), std::end(kHidden), commandId) != std::end(kHidden)) {
            flags = kMenuItemHidden;
            return;
        }
    }
    CComputerGroupProductBase::UpdateMenuState(commandId, text, flags);
    const bool multi = IsMultiSelectActive();
    bool enabled = true;
    switch (commandId) {
    case 32769:
    case 32912: enabled = IsRootGroup(); break;
    case kNewGroup: enabled = !multi && HasPermission(L"CREATE_GROUPS"); break;
    case kInsertComputer:
    case kIpFilter: enabled = !multi && HasPermission(L"INSERT_COMPUTERS"); break;
    // The entry is useful only if the server has report templates for this node, so the server is
    // asked while the menu is being built. The order of the tests spares that call when several
    // nodes are selected or no connection exists. An empty answer disables the entry just as a
    // failed one does.
    case 32858: {
        enabled = !multi;
        CServerConnection* connection = Connection();
        std::vector<ReportTemplateInfoRecord> types;
        if (enabled &&
            (!connection || !connection->GetReportTemplateInfo(GetNodeId(), 0xFFFFFFFF, false, types) || types.empty()))
            enabled = false;
        break;
    }
    case kMembersViewCommand:
    case kServerTasksViewCommand:
    case kPendingOpsViewCommand:
    case 32905: enabled = !multi; break;
    case kVirtualGroup: enabled = HasUserRight(L"VIRTGROUPS_CREATE") && HasPermission(L"BROWSE_NODES"); break;
    case kSearch: enabled = HasPermission(L"BROWSE_NODES"); break;
    case 32959: enabled = HasUserRight(L"CONFIGURE_GUX"); break;
    // The import view belongs to the root group; other groups do not see the entry. Its check mark
    // follows the node's flag, not the shared view.
    case kImportViewCommand:
        if (!IsRootGroup()) {
            flags = kMenuItemHidden;
            return;
        }
        if (m_importView) flags |= MF_CHECKED;
        break;
    default: break;
    }
    if (!enabled) flags |= kDisabled;
    // The view entries show which view is current.
    const uint32_t view = SharedView();
    // While the import view is on, its own entry carries the mark. With pending operations as the
    // shared view and the flag set on the root, the root's menu marks the import entry alone,
    // while another group still marks pending operations.
    if (!m_importView && ((commandId == kErrorStatesViewCommand && view == kErrorStatesView) ||
                          (commandId == kServerTasksViewCommand && view == kServerTasksView) ||
                          (commandId == kPendingOpsViewCommand && view == kPendingOpsView) ||
                          (commandId == kMembersViewCommand && view == kMembersView)))
        flags |= MF_CHECKED;
}

void CGroupNode::AddPlaceholderMenuItems(CMenuPlaceholder& placeholder) {
    // The virtual groups' container takes no command: its menu stays all
    // disabled.
    if (m_groupKind == NodeKindVirtualGroupContainer) return;
    // Placeholders other than the import one are filled by the base class.
    if (placeholder.GetId() != kImportPlaceholder) {
        CComputerGroupBase::AddPlaceholderMenuItems(placeholder);
        return;
    }
    if (!IsRootGroup() || m_groupKind == NodeKindVirtualGroupContainer) return;
    const std::wstring title = FormatText(MSG_IMPORT_SUBMENU);
    std::unique_ptr<CMenuPlaceholder> submenu = placeholder.AddSubMenu(kImportWizard, title, title, MF_STRING);
    if (!submenu) return;
    // The first entry repeats the id and title of the submenu that holds it, so it runs the
    // wizard; the second creates the import task.
    submenu->AddItem(kImportWizard, title, title, MF_STRING);
    const std::wstring task = FormatText(MSG_IMPORT_TASK_ENTRY);
    submenu->AddItem(kImportTask, task, task, MF_STRING);
}

// The view goes to the value shared by all groups, the flag to this node only. Turning on the
// import view passes the current shared view back in, so other groups keep theirs, and choosing
// any other view here clears the flag.
void CGroupNode::SwitchView(uint32_t view, bool importView) {
    SharedView() = view;
    m_importView = importView;
    UpdateAllViews(m_snapIn ? m_snapIn->Console() : nullptr, 2, 0);
}

// The commands listed here count as handled even if the user cancels or the server refuses; the
// methods report their own errors.
HRESULT CGroupNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) {
    handled = true;
    switch (commandId) {
    case kErrorStatesViewCommand: SwitchView(kErrorStatesView, false); break;
    case kServerTasksViewCommand: SwitchView(kServerTasksView, false); break;
    case kPendingOpsViewCommand: SwitchView(kPendingOpsView, false); break;
    case kMembersViewCommand: SwitchView(kMembersView, false); break;
    case kImportViewCommand: SwitchView(SharedView(), true); break;
    case kNewGroup: NewGroup(); break;
    case kInsertComputer: NewComputer(); break;
    case kVirtualGroup: NewVirtualGroup(); break;
    case kIpFilter: EditIpFilter(); break;
    case kSearch: Search(); break;
    case kImportWizard: ImportWizard(); break;
    case kImportTask: ImportTask(); break;
    case kTimingRun: RunTimingRun(); break;
    case kResetErrorsCommand: ResetErrorStates(); break;
    case kReportCommand: CreateReportForNode(); break;
    case kPermissionsCommand: EditNodePermissions(); break;
    case kTriggerPullCommand: TriggerPull(); break;
    case kAutoInstallCommand: EditAutomaticProductInstallation(); break;
    default:
        handled = false;
        // Node verbs act on the ids of the whole selection rather than on this group alone, and
        // the menu manager sets handled itself.
        if (CNodeContextMenuManager::IsNodeVerb(commandId)) {
            std::vector<uint32_t> ids;
            GetSelectedNodeIds(ids);
            return m_contextMenuManager.ProcessNodeVerb(commandId, ids, handled);
        }
        return CComputerGroupBase::ProcessCommand(commandId, handled, type);
    }
    return S_OK;
}

void CGroupNode::NewGroup() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    if (!Dialogs().newGroup) {
        ShowError(MSG_GROUP_DIALOG_MISSING);
        return;
    }
    std::wstring name;
    if (!Dialogs().newGroup(name)) return;
    // Expanded before the request: OnNodeInserted adds a node only to a group that has been
    // opened, and otherwise just marks it as having children.
    Expand(nullptr);
    // The new group arrives with the server's insertion.
    uint32_t id = 0;
    connection->InsertGroupNode(GetNodeId(), name, id);
}

// Works like NewGroup, with a host name in addition. The browsed entries are refreshed only if the
// server accepted the computer.
void CGroupNode::NewComputer() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    if (!Dialogs().newComputer) {
        ShowError(MSG_GROUP_DIALOG_MISSING);
        return;
    }
    std::wstring name, hostName;
    if (!Dialogs().newComputer(name, hostName)) return;
    Expand(nullptr);
    uint32_t id = 0;
    if (connection->InsertComputerNode(GetNodeId(), name, hostName, id)) NetworkBrowse::RefreshNetworkEntries(m_snapIn);
}

void CGroupNode::NewVirtualGroup() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    if (!Dialogs().virtualGroups) {
        KVLOG(KvLogWarning, L"No virtual group can be made below group " << GetNodeId() << L": no wizard");
        ShowError(MSG_VIRTUAL_GROUPS_WIZARD_MISSING);
        return;
    }
    // A refused group opens the wizard again with what was entered.
    VirtualGroupFilterInfo settings;
    // The settings live outside the loop, so they survive a refusal. The loop ends when the server
    // accepts the group or the user cancels the wizard.
    while (RunVirtualGroupsWizard(settings, false))
        if (connection->AddVirtualGroup(GetNodeId(), settings)) return;
}

// Calls the wizard without testing that it is installed; NewVirtualGroup and EditVirtualGroup both
// do so beforehand, and a new caller must too.
bool CGroupNode::RunVirtualGroupsWizard(VirtualGroupFilterInfo& settings, bool edit) {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CSoftwareRepositoryNode* repository = root ? root->GetSoftwareRepositoryNode() : nullptr;
    // Stands in when there is no software repository node, so the wizard still opens, with an
    // empty package list.
    const std::vector<CSoftwarePackageInfo> none;
    return Dialogs().virtualGroups(settings, FormatText(MSG_VIRTUAL_GROUPS_TITLE), edit,
                                   repository ? repository->GetPackages() : none);
}

// The current settings are fetched first, so the wizard starts from what the server has. Unlike
// the creation of a virtual group, a refused change is not offered again: the user gets the result
// in a message and the entries are gone.
void CGroupNode::EditVirtualGroup() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    VirtualGroupFilterInfo settings;
    if (!connection->GetVirtualGroup(GetNodeId(), settings)) return;
    if (!Dialogs().virtualGroups) {
        ShowError(MSG_VIRTUAL_GROUPS_WIZARD_MISSING);
        return;
    }
    if (!RunVirtualGroupsWizard(settings, true)) return;
    const bool changed = connection->ModifyVirtualGroup(GetNodeId(), settings);
    ShowMessageBox(GetDialogParentHwnd(),
                   FormatText(changed ? MSG_VIRTUAL_GROUP_CHANGED : MSG_VIRTUAL_GROUP_NOT_CHANGED),
                   FormatText(changed ? MSG_ROOT_NAME : MSG_ERROR_CAPTION),
                   MB_OK | (changed ? MB_ICONINFORMATION : MB_ICONEXCLAMATION));
}

// The dialog gets the connection and the node id; once it closes, nothing more is sent from here.
void CGroupNode::EditIpFilter() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    if (!Dialogs().ipFilter) {
        ShowError(MSG_GROUP_DIALOG_MISSING);
        return;
    }
    Dialogs().ipFilter(*connection, GetNodeId());
}

void CGroupNode::Search() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    if (!Dialogs().search) {
        ShowError(MSG_GROUP_DIALOG_MISSING);
        return;
    }
    Dialogs().search(*connection, *this);
}

// Gets the connection but no node id, as the import is not bound to the group it was started from.
void CGroupNode::ImportWizard() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    if (!Dialogs().importWizard) {
        KVLOG(KvLogWarning, L"The import wizard is not available yet");
        ShowError(MSG_IMPORT_WIZARD_MISSING);
        return;
    }
    Dialogs().importWizard(*connection);
}

// Collects the input in three steps, a question, the settings and a schedule, and sends the task
// after the last one. Leaving at any step sends nothing.
void CGroupNode::ImportTask() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    if (Ask(MSG_IMPORT_TASK_QUESTION) == IDNO) return;
    if (!Dialogs().importTaskWizard) {
        KVLOG(KvLogWarning, L"The import wizard is not available yet");
        ShowError(MSG_IMPORT_WIZARD_MISSING);
        return;
    }
    CImportSettingsRecord settings;
    if (!Dialogs().importTaskWizard(*connection, settings)) return;
    // The schedule sheet names the task for a directory import and gives it
    // the console's time zone.
    const auto& schedule = GetDialogs().importTaskSchedule;
    // This sheet comes from GetDialogs(), a different set from the Dialogs() used for the wizard,
    // so one can be installed without the other.
    if (!schedule) {
        KVLOG(KvLogError, L"No schedule sheet is installed for the import task of group " << GetNodeId());
        return;
    }
    CTaskRecord task;
    // Named before the sheet is called, so the sheet receives the task with its name filled in.
    task.name = FormatText(MSG_IMPORT_TASK_NAME);
    if (!schedule(task)) return;
    connection->AddImportTask(settings, task);
}

// Measures two steps over this group's direct child computers: first icons including the update of
// the tree item, then states including the viewer's column but without the tree. Both loops leave
// the values they set in place.
void CGroupNode::RunTimingRun() {
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    std::vector<CComputerNode*> computers;
    for (const auto& child : m_children)
        if (auto* computer = dynamic_cast<CComputerNode*>(child.get()); computer && !computer->IsRemoved())
            computers.push_back(computer);
    const std::wstring icons = L"Runtime seticon 10000 rechner";
    // The label is fixed text; the number in it does not limit or tell how many computers are run
    // through. Start, Stop and Report use the same label.
    CRunTime iconTimer(icons);
    for (CComputerNode* computer : computers) {
        computer->StateIcon().SetState(19999);
        computer->StateIcon().SetImages(computer->ScopeData(), computer->ResultData());
        if (nameSpace) computer->UpdateScopeItem(nameSpace);
    }
    iconTimer.Stop(icons);
    const std::wstring states = L"vSetComputerState 10000 rechner";
    CRunTime stateTimer(states);
    for (CComputerNode* computer : computers) {
        computer->StateIcon().SetState(20000);
        computer->GetResultViewerPart().SetAgentState(20000);
        computer->StateIcon().SetImages(computer->ScopeData(), computer->ResultData());
    }
    stateTimer.Stop(states);
    // Both reports wait until the second loop is done, so the time a message box stays open is not
    // measured.
    ShowMessageBox(GetDialogParentHwnd(), iconTimer.Report(icons), icons, MB_OK | MB_ICONINFORMATION);
    ShowMessageBox(GetDialogParentHwnd(), stateTimer.Report(states), states, MB_OK | MB_ICONINFORMATION);
}

// The group's own id succeeds at once without any selecting. Other ids are looked up from the
// root, so the target need not lie below this group.
bool CGroupNode::GotoNode(IConsole2* console, uint32_t nodeId) {
    if (nodeId == GetNodeId()) return true;
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CHelperNode* node = root ? root->GotoNode(nodeId) : nullptr;
    if (!node) return false;
    node->Expand(console);
    node->SelectInConsole(console);
    return true;
}

// Goes from a row of this group's lists to the node it concerns and returns what was selected.
// Null means no jump took place: either the row is about this very group, or the node is not in
// the tree.
CHelperNode* CGroupNode::GotoNodeView(IConsole2* console, uint32_t nodeId, uint32_t productId, uint32_t computerView) {
    if (nodeId == GetNodeId()) return nullptr;
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CHelperNode* node = root ? root->GotoNode(nodeId) : nullptr;
    if (!node) {
        KVLOG(KvLogInfo, L"Node " << nodeId << L" of a list of group " << GetNodeId() << L" is not in the tree");
        return nullptr;
    }
    // Set before the selection, because selecting makes the console show the node, and it should
    // open with this view. The setting is not tied to a single product node.
    CProductNode::SetViewMode(computerView);
    node->Expand(console);
    // The node itself is the fallback: it is selected if it is no computer, if the product is not
    // found below it, or if the product node has been removed.
    CHelperNode* target = node;
    if (auto* computer = dynamic_cast<CComputerNode*>(node))
        if (CProductNode* product = computer->FindProduct(productId); product && !product->IsRemovedNode())
            target = product;
    target->SelectInConsole(console);
    return target;
}

// Jumps first and then picks the entry, since the list that holds it is shown by the jump. An
// entry must match in both error id and product id. If none does, the jump stands and the miss is
// logged.
void CGroupNode::JumpToErrorState(const CErrorStateRecord& record) {
    IConsole2* console = m_snapIn ? m_snapIn->Console() : nullptr;
    if (!GotoNodeView(console, record.nodeId, record.productId, 2)) return;
    const bool selected = SelectShownItem(console, [&](CBaseNodeItem* item) {
        const auto* entry = dynamic_cast<CErrorStateNode*>(item);
        return entry && entry->Record().errorId == record.errorId && entry->Record().productId == record.productId;
    });
    if (!selected)
        KVLOG(KvLogInfo, L"The error state " << record.errorId << L" of node " << record.nodeId << L" is not listed");
}

// The same two steps as for an error state, but the id of the operation alone identifies the
// entry.
void CGroupNode::JumpToPendingOp(const CPendingOpRecord& record) {
    IConsole2* console = m_snapIn ? m_snapIn->Console() : nullptr;
    if (!GotoNodeView(console, record.nodeId, record.productId, 5)) return;
    const bool selected = SelectShownItem(console, [&](CBaseNodeItem* item) {
        const auto* entry = dynamic_cast<CPendingOpNode*>(item);
        return entry && entry->Record().pendingOpId == record.pendingOpId;
    });
    if (!selected)
        KVLOG(KvLogInfo,
              L"The pending operation " << record.pendingOpId << L" of node " << record.nodeId << L" is not listed");
}

// Works for plain groups only, as virtual groups and their container show their members whatever
// the shared view is.
bool CGroupNode::ShowTask(uint32_t taskId, IConsole2* console) {
    if (m_removed || m_groupKind != NodeKindGroup) return false;
    // Both are set before anything is shown: with the import flag left on, OnShow would pick the
    // import list instead. The change of the shared view remains even if the task is not found.
    SharedView() = kServerTasksView;
    m_importView = false;
    // A console that shows the group already lists it again.
    if (console && IsShownIn(console))
        UpdateAllViews(console, 2, 0);
    else
        SelectInConsole(console);
    // The entry can be selected only after the list has been filled above. False means that the
    // view or the entry is missing.
    auto* tasks = dynamic_cast<CServerTasksView*>(m_viewManager.GetView(kServerTasksView));
    return tasks && tasks->SelectEntry(taskId, console);
}

// Passes updates 1 and 4 on to the task list on display. The shown view is worked out as in
// OnShow: for a virtual group with server tasks as the shared view the result is the members list,
// and nothing is passed on.
void CGroupNode::OnViewUpdate(IConsole2* console, LPARAM data, LONG_PTR hint) {
    CComputerGroupBase::OnViewUpdate(console, data, hint);
    if ((data != 1 && data != 4) || !console || !IsShownIn(console)) return;
    uint32_t shown = SharedView();
    if (m_groupKind == NodeKindVirtualGroup || m_groupKind == NodeKindVirtualGroupContainer) shown = kMembersView;
    if (m_importView) shown = kImportView;
    if (shown != kServerTasksView && shown != kImportView) return;
    if (auto* tasks = dynamic_cast<CServerTasksView*>(m_viewManager.GetView(shown)))
        tasks->OnViewUpdate(console, data, hint);
}

// Returns true when the insertion is taken care of, which includes a node already listed and a
// group not opened yet. False means that the record was unreadable, not permitted or could not be
// shown.
bool CGroupNode::OnNodeInserted(const CAsyncChangeRecord& change) {
    if (m_removed) return false;
    PurgeReleased();
    // The change is one item of a node-information tree.
    CConfigTree tree;
    // The reader walks over children of a tree, so the bare change is wrapped in a tree with one
    // child named by the node id. OnNodeErrors does the same.
    tree.AddChild(std::to_wstring(change.nodeId))->CopyFrom(change.data);
    CNodeInfoTree reader(&tree);
    ConsoleNodeRecord record;
    if (!reader.First() || !reader.FillNodeInfo(record)) return false;
    if (!IsComputerKind(record.kind) && !IsGroupKind(record.kind)) return false;
    // AddChild checks this right too, but a group that has not been opened never gets that far and
    // would be marked as having children the user may not see.
    if (record.kind != NodeKindGroup && IsGroupKind(record.kind) && !MayBrowseVirtualGroups()) return false;
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    // An unopened group creates no node: it is marked as having children, and LoadChildren fetches
    // the new one with the rest when the group is opened.
    if (!HasBeenExpanded(nameSpace)) {
        SetHasChildren(nameSpace, true);
        if (IsComputerKind(record.kind)) NetworkBrowse::RefreshNetworkEntries(m_snapIn);
        return true;
    }
    for (const auto& child : m_children)
        if (child->GetNodeId() == record.nodeId && !child->IsRemoved()) return true;  // already listed
    if (!AddChild(record, reader.GetCurrentItem())) return false;
    // AddChild succeeds only with a snap-in, so m_snapIn is not null here.
    UpdateAllViews(m_snapIn->Console(), 2, 0);
    if (IsComputerKind(record.kind)) NetworkBrowse::RefreshNetworkEntries(m_snapIn);
    return true;
}

bool CGroupNode::OnNodeChanged(const CAsyncChangeRecord& change) {
    if (m_removed) return false;
    if (change.kind == 7) {
        UpdateAllViews(m_snapIn->Console(), 2, 0);
        return true;
    }
    if (change.kind != 2) return false;
    // The new data goes to this node's own viewer, but its row stands in the parent's list, so the
    // parent's views are the ones to update.
    m_viewer.Update(change.data);
    if (auto* parent = dynamic_cast<CHelperNode*>(GetParentNode())) parent->UpdateAllViews(m_snapIn->Console(), 2, 0);
    return true;
}

bool CGroupNode::OnNodeErrors(const CConfigTree& errors) {
    if (m_removed) return false;
    CConfigTree tree;
    tree.AddChild(std::to_wstring(GetNodeId()))->CopyFrom(errors);
    CNodeInfoTree reader(&tree);
    ConsoleNodeRecord record;
    if (!reader.First() || !reader.FillNodeInfo(record)) return false;
    // Not filtered by ShowsErrorLevel as for a new child: the icon may carry an earlier level, and
    // a 0 has to get through to replace it.
    m_stateIcon.SetErrorLevel(static_cast<int32_t>(record.error));
    UpdateStateIcon(m_snapIn ? m_snapIn->Console() : nullptr);
    // Of the shared views only the error states depend on this data, so other lists are not filled
    // again.
    if (SharedView() == kErrorStatesView) UpdateAllViews(m_snapIn ? m_snapIn->Console() : nullptr, 2, 0);
    return true;
}

// A node without an item in the console's tree has nothing to remove.
bool CGroupNode::OnNodeRemoved(const CAsyncChangeRecord&) {
    if (m_removed || m_scopeData.ID == 0) return false;
    NetworkBrowse::RefreshNetworkEntries(m_snapIn);
    // Comes last on purpose: afterwards a parent group has moved this node to its retired
    // children, so no member should be used after the call.
    RemoveNodeFromGroup(*this);
    return true;
}

// Takes a computer or group out of the console's tree and out of its parent. Parent and snap-in
// are read at the start, while the node is still in place. If the parent is not a group, the node
// leaves the tree but its ownership is not touched.
void RemoveNodeFromGroup(CComputerGroupBase& node) {
    auto* parent = dynamic_cast<CGroupNode*>(node.GetParentNode());
    CManagementCenter* snapIn = node.GetSnapIn();
    IConsoleNameSpace2* nameSpace = snapIn ? snapIn->NameSpace() : nullptr;
    if (nameSpace) node.RemoveFromTree(nameSpace);
    node.LeaveTree();
    if (parent) {
        // The parent's views list the node no more.
        if (snapIn) parent->UpdateAllViews(snapIn->Console(), 2, 0);
        // The last step, since the node is used up to here; from now on the parent may free it at
        // its next purge.
        parent->ReleaseChild(&node);
    }
}

}  // namespace console
