/*
 * Keeps the scope tree as a map from id to item, in which parent and children refer to each other
 * by id, and passes calls between the snap-in and the views. Start creates the root and a view and
 * initialises the snap-in. From then on the snap-in can shape the tree through InsertItem, SetItem
 * and DeleteItem, typically while Expand notifies it. Names marked as callback names and data
 * objects are not stored here but asked of the snap-in when needed. Ids count up from 1 and are
 * not reused, so 0 can stand for no item.
 */
#include "mmc/CHeadlessHost.h"

#include "mmc/CHeadlessView.h"

#include <algorithm>

CHeadlessHost::CHeadlessHost(IComponentData* snapIn) : m_snapIn(snapIn) {}

CHeadlessHost::~CHeadlessHost() { Stop(); }

// The root and the view must exist before Initialize, because the snap-in gets the host and that
// view there and may insert items under the root at once. A call on a started host changes nothing
// and gives S_FALSE.
HRESULT CHeadlessHost::Start() {
    if (m_started) return S_FALSE;
    ScopeItem root;
    root.id = m_root = m_nextId++;
    root.cookie = 0;
    root.callbackName = true;
    root.cChildren = 1;
    // The root is stored directly, since InsertItem demands an existing parent.
    m_items.emplace(root.id, root);
    m_views.push_back(std::make_unique<CHeadlessView>(*this));
    const HRESULT hr = m_snapIn->Initialize(this, m_views.front().get());
    if (FAILED(hr)) return hr;
    // Set only after Initialize succeeded, so Stop calls Destroy only on a snap-in that was
    // initialised.
    m_started = true;
    return m_views.front()->CreateComponent();
}

void CHeadlessHost::Stop() {
    if (!m_started) return;
    // Cleared first, so that a second Stop, such as the destructor's, returns at once. The
    // components go before the snap-in that they belong to.
    m_started = false;
    for (auto& view : m_views) view->DestroyComponent();
    m_snapIn->Destroy();
}

// The pointer stays valid until that item is deleted, as a map does not move its entries when
// others come or go.
const CHeadlessHost::ScopeItem* CHeadlessHost::Item(HSCOPEITEM id) const {
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : &found->second;
}

std::vector<HSCOPEITEM> CHeadlessHost::Children(HSCOPEITEM id) const {
    const ScopeItem* item = Item(id);
    return item ? item->children : std::vector<HSCOPEITEM>();
}

std::wstring CHeadlessHost::DisplayName(HSCOPEITEM id) const {
    const ScopeItem* item = Item(id);
    if (!item) return std::wstring();
    if (!item->callbackName) return item->name;
    SCOPEDATAITEM data;
    data.mask = SDI_STR | SDI_PARAM;
    data.lParam = item->cookie;
    data.ID = id;
    if (FAILED(m_snapIn->GetDisplayInfo(&data)) || data.displayname == nullptr) return std::wstring();
    return data.displayname;
}

// Compares in sibling order and returns the first match; each child with a callback name costs a
// GetDisplayInfo call.
HSCOPEITEM CHeadlessHost::FindChild(HSCOPEITEM parent, const std::wstring& name) const {
    for (HSCOPEITEM child : Children(parent))
        if (DisplayName(child) == name) return child;
    return 0;
}

HSCOPEITEM CHeadlessHost::FindByCookie(LPARAM cookie) const {
    // Runs in id order, so among equal cookies the oldest item wins. Items inserted without
    // SDI_PARAM also have cookie 0, but the root comes before them.
    for (const auto& [id, item] : m_items)
        if (item.cookie == cookie) return id;
    return 0;
}

size_t CHeadlessHost::OpenView() {
    m_views.push_back(std::make_unique<CHeadlessView>(*this));
    if (m_started) m_views.back()->CreateComponent();
    // Views are only ever appended, so an index stays valid for the life of the host.
    return m_views.size() - 1;
}

// The caller owns the returned reference and must release it, as Expand does.
IDataObject* CHeadlessHost::ScopeDataObject(HSCOPEITEM id) {
    const ScopeItem* item = Item(id);
    if (!item) return nullptr;
    IDataObject* object = nullptr;
    if (FAILED(m_snapIn->QueryDataObject(item->cookie, CCT_SCOPE, &object))) return nullptr;
    return object;
}

int CHeadlessHost::ShowMessageBox(const MessageBoxCall& call) {
    // Recorded before the service runs, so the service already finds this box in MessageBoxes.
    m_messageBoxes.push_back(call);
    return m_messageBoxService ? m_messageBoxService(call) : IDOK;
}

HRESULT CHeadlessHost::NotifyAllViews(IDataObject* dataObject, LPARAM data, LONG_PTR hint) {
    for (auto& view : m_views) view->NotifyViewChange(dataObject, data, hint);
    return S_OK;
}

HRESULT CHeadlessHost::InsertItem(SCOPEDATAITEM* data) {
    if (!data) return E_POINTER;
    const HSCOPEITEM relative = data->relativeID;
    HSCOPEITEM parent = relative;
    // With SDI_PREVIOUS or SDI_NEXT relativeID names a sibling, otherwise the parent itself.
    if (data->mask & (SDI_PREVIOUS | SDI_NEXT)) {
        const ScopeItem* sibling = Item(relative);
        if (!sibling) return E_INVALIDARG;
        parent = sibling->parent;
    }
    auto parentItem = m_items.find(parent);
    if (parentItem == m_items.end()) return E_INVALIDARG;
    ScopeItem item;
    item.id = m_nextId++;
    item.parent = parent;
    item.cookie = (data->mask & SDI_PARAM) ? data->lParam : 0;
    if (data->mask & SDI_STR) {
        item.callbackName = data->displayname == MMC_CALLBACK;
        if (!item.callbackName && data->displayname) item.name = data->displayname;
    }
    if (data->mask & SDI_IMAGE) item.image = data->nImage;
    if (data->mask & SDI_OPENIMAGE) item.openImage = data->nOpenImage;
    if (data->mask & SDI_STATE) item.state = data->nState;
    if (data->mask & SDI_CHILDREN) item.cChildren = data->cChildren;
    auto& siblings = parentItem->second.children;
    auto position = siblings.end();
    if (data->mask & (SDI_PREVIOUS | SDI_NEXT)) {
        // SDI_PREVIOUS means that the relative item precedes the new one. With children 2, 3 and
        // new id 4, relative 2 gives 2, 4, 3 under SDI_PREVIOUS and 4, 2, 3 under SDI_NEXT.
        // Without a position flag the item goes last.
        position = std::find(siblings.begin(), siblings.end(), relative);
        if (data->mask & SDI_PREVIOUS) ++position;
    } else if (data->mask & SDI_FIRST) {
        position = siblings.begin();
    }
    siblings.insert(position, item.id);
    // The id goes back to the snap-in in its own record; it needs it for later calls on the item.
    data->ID = item.id;
    m_items.emplace(item.id, std::move(item));
    return S_OK;
}

// Removes children before their parent and lets every view forget an id before it leaves the map.
// The id stays in its parent's child list, which the caller has to correct.
void CHeadlessHost::RemoveSubtree(HSCOPEITEM id) {
    const auto found = m_items.find(id);
    if (found == m_items.end()) return;
    for (HSCOPEITEM child : std::vector<HSCOPEITEM>(found->second.children)) RemoveSubtree(child);
    for (auto& view : m_views) view->ForgetScopeItem(id);
    m_items.erase(id);
}

// Empties the item and, with fDeleteThis, removes it too. The root is never removed, only emptied.
// An emptied item keeps expandedOnce, so Expand does not notify the snap-in for it again.
HRESULT CHeadlessHost::DeleteItem(HSCOPEITEM id, long fDeleteThis) {
    const auto found = m_items.find(id);
    if (found == m_items.end()) return E_INVALIDARG;
    for (HSCOPEITEM child : std::vector<HSCOPEITEM>(found->second.children)) RemoveSubtree(child);
    found->second.children.clear();
    if (fDeleteThis && id != m_root) {
        auto& siblings = m_items[found->second.parent].children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
        RemoveSubtree(id);
    }
    return S_OK;
}

// Changes only the fields named in the mask; the position in the tree stays.
HRESULT CHeadlessHost::SetItem(SCOPEDATAITEM* data) {
    if (!data) return E_POINTER;
    const auto found = m_items.find(data->ID);
    if (found == m_items.end()) return E_INVALIDARG;
    ScopeItem& item = found->second;
    if (data->mask & SDI_STR) {
        item.callbackName = data->displayname == MMC_CALLBACK;
        item.name = (!item.callbackName && data->displayname) ? data->displayname : L"";
    }
    if (data->mask & SDI_PARAM) item.cookie = data->lParam;
    if (data->mask & SDI_IMAGE) item.image = data->nImage;
    if (data->mask & SDI_OPENIMAGE) item.openImage = data->nOpenImage;
    if (data->mask & SDI_STATE) item.state = data->nState;
    if (data->mask & SDI_CHILDREN) item.cChildren = data->cChildren;
    return S_OK;
}

HRESULT CHeadlessHost::GetItem(SCOPEDATAITEM* data) {
    if (!data) return E_POINTER;
    const ScopeItem* item = Item(data->ID);
    if (!item) return E_INVALIDARG;
    data->lParam = item->cookie;
    data->nImage = item->image;
    data->nOpenImage = item->openImage;
    // The expanded bit is derived from expandedOnce rather than stored, so a SetItem with
    // SDI_STATE cannot clear it.
    data->nState = item->expandedOnce ? (item->state | MMC_SCOPE_ITEM_STATE_EXPANDEDONCE) : item->state;
    data->cChildren = item->cChildren;
    return S_OK;
}

HRESULT CHeadlessHost::GetChildItem(HSCOPEITEM id, HSCOPEITEM* pChild, MMC_COOKIE* pCookie) {
    if (!pChild || !pCookie) return E_POINTER;
    *pChild = 0;
    *pCookie = 0;
    const ScopeItem* item = Item(id);
    if (!item) return E_INVALIDARG;
    // S_FALSE means no child; both outputs are already 0 then.
    if (item->children.empty()) return S_FALSE;
    *pChild = item->children.front();
    *pCookie = Item(*pChild)->cookie;
    return S_OK;
}

HRESULT CHeadlessHost::GetNextItem(HSCOPEITEM id, HSCOPEITEM* pNext, MMC_COOKIE* pCookie) {
    if (!pNext || !pCookie) return E_POINTER;
    *pNext = 0;
    *pCookie = 0;
    const ScopeItem* item = Item(id);
    if (!item) return E_INVALIDARG;
    const ScopeItem* parent = Item(item->parent);
    // The root's parent is 0, which is no item, so the root has no next sibling.
    if (!parent) return S_FALSE;
    auto position = std::find(parent->children.begin(), parent->children.end(), id);
    if (position == parent->children.end() || ++position == parent->children.end()) return S_FALSE;
    *pNext = *position;
    *pCookie = Item(*pNext)->cookie;
    return S_OK;
}

HRESULT CHeadlessHost::GetParentItem(HSCOPEITEM id, HSCOPEITEM* pParent, MMC_COOKIE* pCookie) {
    if (!pParent || !pCookie) return E_POINTER;
    const ScopeItem* item = Item(id);
    if (!item) return E_INVALIDARG;
    if (id == m_root) return S_FALSE;
    *pParent = item->parent;
    *pCookie = Item(item->parent)->cookie;
    return S_OK;
}

HRESULT CHeadlessHost::Expand(HSCOPEITEM id) {
    auto found = m_items.find(id);
    if (found == m_items.end()) return E_INVALIDARG;
    if (found->second.expandedOnce) return S_OK;
    // Marked before the notification, so that an Expand of the same item from inside Notify
    // returns at once instead of recursing.
    found->second.expandedOnce = true;
    IDataObject* object = ScopeDataObject(id);
    if (!object) return E_UNEXPECTED;
    const HRESULT hr = m_snapIn->Notify(object, MMCN_EXPAND, 1, id);
    object->Release();
    return hr;
}
