#include "CHelperNode.h"

#include "CManagementCenter.h"
#include "CSnapInDataObject.h"
#include "IConsoleServices.h"
#include "corlibw/CKvLogger.h"

#include <algorithm>
#include <map>

namespace {

// Which node each view shows at present, and the console of the most
// recent show. All node code runs on the user-interface thread.
struct ShownNodes {
    std::map<IConsole2*, CHelperNode*> byConsole;
    IConsole2* last = nullptr;
};

ShownNodes& Shown() {
    static ShownNodes shown;
    return shown;
}

// How many busy scopes of any node live: the depth of node code on the
// user-interface thread's stack.
int& BusyDepth() {
    static int depth = 0;
    return depth;
}

// The holders of retired nodes that exist.
std::vector<CRetiredNodes*>& Holders() {
    static std::vector<CRetiredNodes*> holders;
    return holders;
}

bool IsHolder(const CRetiredNodes* holder) {
    const auto& holders = Holders();
    return std::find(holders.begin(), holders.end(), holder) != holders.end();
}

}  // namespace

CHelperNode::NodeBusyScope::NodeBusyScope(CHelperNode& node) {
    if (!node.m_busy) node.m_busy = std::make_shared<int>(0);
    m_count = node.m_busy;
    ++*m_count;
    ++BusyDepth();
}

CHelperNode::NodeBusyScope::~NodeBusyScope() {
    --*m_count;
    // The outermost scope ended: the nodes that left the tree meanwhile go
    // now that none of their code runs.
    if (--BusyDepth() == 0 && CRetiredNodes::TotalCount() > 0) CRetiredNodes::SchedulePurge();
}

bool CHelperNode::AnyNodeBusy() { return BusyDepth() > 0; }

CRetiredNodes::CRetiredNodes() { Holders().push_back(this); }

CRetiredNodes::~CRetiredNodes() {
    auto& holders = Holders();
    holders.erase(std::remove(holders.begin(), holders.end(), this), holders.end());
    Clear();
}

void CRetiredNodes::Retire(std::unique_ptr<CHelperNode> node) {
    if (!node) return;
    node->MarkRemoved();
    m_nodes.push_back(std::move(node));
    // Never destroyed inside the call that retires it: that call may be
    // the node's own handler or run on behalf of it.
    if (!CHelperNode::AnyNodeBusy()) SchedulePurge();
}

void CRetiredNodes::Purge() {
    if (CHelperNode::AnyNodeBusy() || m_nodes.empty()) return;
    // A node that goes may hold retired nodes of its own: those go with it.
    std::vector<std::unique_ptr<CHelperNode>> going = std::move(m_nodes);
    m_nodes.clear();
    going.clear();
}

void CRetiredNodes::Clear() {
    std::vector<std::unique_ptr<CHelperNode>> going = std::move(m_nodes);
    m_nodes.clear();
    going.clear();
}

size_t CRetiredNodes::TotalCount() {
    size_t count = 0;
    for (const CRetiredNodes* holder : Holders()) count += holder->Count();
    return count;
}

void CRetiredNodes::SchedulePurge() {
    IConsoleServices* services = GetConsoleServices();
    if (!services) {
        KVLOG(KvLogDebug, L"No console takes the purge of the removed nodes; they stay until their owner goes");
        return;
    }
    // Each queued purge takes what is there when it runs; one that finds
    // nothing costs a look at the holders.
    services->PostToUiThread([] {
        // A handler that runs a modal loop of its own may have taken this
        // task: its scope queues the purge again when it ends.
        if (CHelperNode::AnyNodeBusy()) return;
        // Purging one holder can destroy others (the holders of the nodes
        // going): each is looked up again before it is purged.
        const std::vector<CRetiredNodes*> snapshot = Holders();
        for (CRetiredNodes* holder : snapshot)
            if (IsHolder(holder)) holder->Purge();
    });
}

CHelperNode::CHelperNode(CManagementCenter* snapIn, int32_t iconKind) : m_snapIn(snapIn), m_stateIcon(iconKind) {
    m_scopeData = SCOPEDATAITEM{};
    m_resultData = RESULTDATAITEM{};
    m_stateIcon.SetImages(m_scopeData, m_resultData);
}

CHelperNode::~CHelperNode() {
    // A node that goes must not stay named as shown: a later node at the
    // same address would be taken for it.
    auto& shown = Shown().byConsole;
    for (auto it = shown.begin(); it != shown.end();) it = it->second == this ? shown.erase(it) : std::next(it);
}

CHelperNode* CHelperNode::ShownNode(IConsole2* console) {
    const auto found = Shown().byConsole.find(console);
    return found == Shown().byConsole.end() ? nullptr : found->second;
}

IConsole2* CHelperNode::GetLastShownConsole() { return Shown().last; }

void CHelperNode::OnViewUpdate(IConsole2* console, LPARAM data, LONG_PTR) {
    if (data == 2 && console && IsShownIn(console) && m_scopeData.ID != 0) console->SelectScopeItem(m_scopeData.ID);
}

bool CHelperNode::HandleViewChange(IConsole2* console, LPARAM data, LONG_PTR hint) {
    if (data != 0) {
        OnViewUpdate(console, data, hint);
        return false;
    }
    IResultData* results = console ? console->ResultData() : nullptr;
    HRESULTITEM id = 0;
    if (results && results->FindItemByLParam(reinterpret_cast<LPARAM>(this), &id) == S_OK) {
        RESULTDATAITEM item;
        item.mask = RDI_IMAGE;
        item.itemID = id;
        item.nImage = m_resultData.nImage;
        results->SetItem(&item);
    }
    return true;
}

HRESULT CHelperNode::GetResultPaneInfo(RESULTDATAITEM* item) {
    if (!item) return E_POINTER;
    const int32_t scopeItem = item->bScopeItem;
    item->bScopeItem = 0;
    const HRESULT hr = CBaseNodeItem::GetResultPaneInfo(item);
    item->bScopeItem = scopeItem;
    if (scopeItem && (item->mask & RDI_PARAM)) item->lParam = m_scopeData.lParam;
    return hr;
}

HRESULT CHelperNode::OnShow(IConsole2* console, bool selecting) {
    if (selecting) {
        if (m_showCount == 0) OnFirstShow();
        Shown().byConsole[console] = this;
        Shown().last = console;
        ++m_showCount;
    } else {
        --m_showCount;
    }
    return S_OK;
}

HRESULT CHelperNode::OnViewChange(IConsole2* console, LPARAM data, LONG_PTR hint) {
    return HandleViewChange(console, data, hint) ? S_OK : S_FALSE;
}

HRESULT CHelperNode::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, IComponentData* componentData,
                            IComponent* component, DATA_OBJECT_TYPES type, IConsole2* console) {
    NodeBusyScope busy(*this);
    return CBaseNodeItem::Notify(event, arg, param, componentData, component, type, console);
}

HRESULT CHelperNode::Command(long commandId, DATA_OBJECT_TYPES type) {
    NodeBusyScope busy(*this);
    return CBaseNodeItem::Command(commandId, type);
}

HRESULT CHelperNode::AddMenuItems(IContextMenuCallback* callback, long* insertionAllowed, DATA_OBJECT_TYPES type) {
    NodeBusyScope busy(*this);
    return CBaseNodeItem::AddMenuItems(callback, insertionAllowed, type);
}

HRESULT CHelperNode::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* owner, ToolbarMap& toolbars,
                                      MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, DATA_OBJECT_TYPES type) {
    NodeBusyScope busy(*this);
    return CBaseNodeItem::ControlbarNotify(controlbar, owner, toolbars, event, arg, param, type);
}

HRESULT CHelperNode::InsertInto(IConsoleNameSpace2* nameSpace, HSCOPEITEM parent, bool hasChildren) {
    if (!nameSpace) return E_POINTER;
    SCOPEDATAITEM item;
    item.mask = SDI_STR | SDI_PARAM | SDI_IMAGE | SDI_OPENIMAGE | SDI_CHILDREN | SDI_PARENT;
    item.displayname = MMC_CALLBACK;
    item.lParam = reinterpret_cast<LPARAM>(this);
    item.nImage = m_scopeData.nImage;
    item.nOpenImage = m_scopeData.nOpenImage;
    item.cChildren = hasChildren ? 1 : 0;
    item.relativeID = parent;
    const HRESULT hr = nameSpace->InsertItem(&item);
    if (hr == S_OK) {
        m_scopeData = item;
        m_removed = false;
    }
    return hr;
}

HRESULT CHelperNode::RemoveFromTree(IConsoleNameSpace2* nameSpace) {
    if (!nameSpace || m_scopeData.ID == 0) return E_UNEXPECTED;
    HSCOPEITEM parent = 0;
    MMC_COOKIE cookie = 0;
    if (nameSpace->GetParentItem(m_scopeData.ID, &parent, &cookie) != S_OK) parent = 0;
    const HRESULT hr = nameSpace->DeleteItem(m_scopeData.ID, 1);
    if (hr == S_OK) {
        if (parent != 0) RefreshHasChildren(nameSpace, parent);
        m_removed = true;
        m_scopeData.ID = 0;
    }
    return hr;
}

HRESULT CHelperNode::UpdateAllViews(IConsole2* console, LPARAM data, LONG_PTR hint) {
    if (!console) return E_POINTER;
    auto* object = new CSnapInDataObject(this, CCT_SCOPE);
    const HRESULT hr = console->UpdateAllViews(object, data, hint);
    object->Release();
    return hr;
}

bool CHelperNode::UpdateAllViewsOfResult(IConsole2* console) {
    if (!console) return false;
    auto* object = new CSnapInDataObject(this, CCT_RESULT);
    console->UpdateAllViews(object, 0, 0);
    object->Release();
    return true;
}

void CHelperNode::SelectInConsole(IConsole2* console) {
    if (console && m_scopeData.ID != 0) console->SelectScopeItem(m_scopeData.ID);
}

void CHelperNode::ClearResultList(IConsole2* console) {
    if (console && console->ResultData()) console->ResultData()->DeleteAllRsltItems();
}

bool CHelperNode::HasBeenExpanded(IConsoleNameSpace2* nameSpace) const {
    if (!nameSpace || m_scopeData.ID == 0) return false;
    SCOPEDATAITEM item;
    item.mask = SDI_STATE;
    item.ID = m_scopeData.ID;
    return nameSpace->GetItem(&item) == S_OK && item.nState == MMC_SCOPE_ITEM_STATE_EXPANDEDONCE;
}

bool CHelperNode::UpdateScopeItem(IConsoleNameSpace2* nameSpace) {
    if (!nameSpace || m_scopeData.ID == 0) return false;
    SCOPEDATAITEM item = m_scopeData;
    return nameSpace->SetItem(&item) == S_OK;
}

void CHelperNode::SetHasChildren(IConsoleNameSpace2* nameSpace, bool hasChildren) {
    const int32_t value = hasChildren ? 1 : 0;
    if (!nameSpace || m_scopeData.ID == 0 || m_scopeData.cChildren == value) return;
    m_scopeData.cChildren = value;
    SCOPEDATAITEM item;
    item.mask = SDI_CHILDREN;
    item.ID = m_scopeData.ID;
    item.cChildren = value;
    nameSpace->SetItem(&item);
}

void CHelperNode::RefreshHasChildren(IConsoleNameSpace2* nameSpace, HSCOPEITEM scopeItem) {
    const HSCOPEITEM id = scopeItem != 0 ? scopeItem : m_scopeData.ID;
    if (!nameSpace || id == 0) return;
    HSCOPEITEM child = 0;
    MMC_COOKIE cookie = 0;
    if (nameSpace->GetChildItem(id, &child, &cookie) == S_OK && child != 0) return;
    SCOPEDATAITEM item;
    item.mask = SDI_CHILDREN;
    item.ID = id;
    item.cChildren = 0;
    nameSpace->SetItem(&item);
    if (id == m_scopeData.ID) m_scopeData.cChildren = 0;
}

void CHelperNode::Expand(IConsole2* console) {
    if (m_scopeData.ID == 0) return;
    if (console) {
        console->Expand(m_scopeData.ID, 1);
    } else if (m_snapIn && m_snapIn->NameSpace()) {
        m_snapIn->NameSpace()->Expand(m_scopeData.ID);
    }
}

void CHelperNode::ExpandSubtree() {
    if (m_scopeData.ID == 0 || !m_snapIn || !m_snapIn->NameSpace()) return;
    ExpandBelow(m_snapIn->NameSpace(), m_scopeData.ID);
}

void CHelperNode::ExpandBelow(IConsoleNameSpace2* nameSpace, HSCOPEITEM item) {
    nameSpace->Expand(item);
    HSCOPEITEM child = 0;
    MMC_COOKIE cookie = 0;
    HRESULT hr = nameSpace->GetChildItem(item, &child, &cookie);
    while (hr == S_OK && child != 0) {
        ExpandBelow(nameSpace, child);
        hr = nameSpace->GetNextItem(child, &child, &cookie);
    }
}

void CHelperNode::SelectResultItem(IConsole2* console, bool select) {
    IResultData* results = console ? console->ResultData() : nullptr;
    HRESULTITEM id = 0;
    if (!results || results->FindItemByLParam(reinterpret_cast<LPARAM>(this), &id) != S_OK) return;
    if (select)
        results->ModifyItemState(0, id, LVIS_SELECTED, 0);
    else
        results->ModifyItemState(0, id, 0, LVIS_SELECTED);
}

CBaseNodeItem* CHelperNode::GetParentNode(HSCOPEITEM* parent) const {
    if (parent) *parent = 0;
    if (!m_snapIn || !m_snapIn->NameSpace() || m_scopeData.ID == 0) return nullptr;
    HSCOPEITEM found = 0;
    MMC_COOKIE cookie = 0;
    if (m_snapIn->NameSpace()->GetParentItem(m_scopeData.ID, &found, &cookie) != S_OK || found == 0) return nullptr;
    if (parent) *parent = found;
    return m_snapIn->ItemOf(cookie);
}
