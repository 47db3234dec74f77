/*
 * Drives one console view without any window: calls that stand for user actions become
 * notifications to the snap-in's component, and the component calls back into the same object to
 * fill rows, columns, verbs and toolbars. Both directions share the result list, the verb table
 * and the selected scope item, so much of this state can change in the middle of a Notify call.
 * CreateComponent has to succeed before the driving methods are used, and a scope item is selected
 * before its rows are worked on. Data objects are fetched afresh for nearly every action and
 * released when it ends; only the clipboard keeps one longer.
 */
#include "mmc/CHeadlessView.h"

#include "mmc/CHeadlessHost.h"
#include "mmc/IExtendContextMenu.h"
#include "mmc/IExtendControlbar.h"
#include "mmc/IExtendPropertySheet.h"
#include "mmc/IResultDataCompare.h"

#include <algorithm>

namespace {

// Releases a data object at the end of a scope.
struct DataObjectHold {
    IDataObject* object;
    // Null is allowed, so callers can wrap a query result first and test it afterwards. A copy
    // would release the same object twice, so keep each hold in the scope that made it.
    ~DataObjectHold() {
        if (object) object->Release();
    }
};

}  // namespace

CHeadlessView::CHeadlessView(CHeadlessHost& host) : m_host(host) {}

// The members are still alive while this body runs, so the component may call back into the view
// during its own teardown.
CHeadlessView::~CHeadlessView() {
    ReleaseClipboard();
    DestroyComponent();
}

// Returns S_FALSE when a component already exists. A failing Initialize is reported to the caller,
// but the component stays in place until DestroyComponent.
HRESULT CHeadlessView::CreateComponent() {
    if (m_component) return S_FALSE;
    const HRESULT hr = m_host.SnapIn()->CreateComponent(&m_component);
    if (FAILED(hr) || !m_component) return FAILED(hr) ? hr : E_UNEXPECTED;
    const HRESULT init = m_component->Initialize(this);
    // The control bar is handed over only after Initialize, so the component already knows its
    // console when it starts to create toolbars. The cast result points into the component and
    // holds no reference of its own.
    if (auto* controlbar = dynamic_cast<IExtendControlbar*>(m_component)) {
        m_controlbarOwner = controlbar;
        controlbar->SetControlbar(this);
    }
    return init;
}

void CHeadlessView::DestroyComponent() {
    if (!m_component) return;
    // The clipboard object came from this component, so it goes first, while the component still
    // exists.
    ReleaseClipboard();
    // The component lets go of the control bar before Destroy. The owner pointer is cleared but
    // not released, since it is only another view of m_component.
    if (m_controlbarOwner) m_controlbarOwner->SetControlbar(nullptr);
    m_controlbarOwner = nullptr;
    m_component->Destroy(0);
    m_component->Release();
    m_component = nullptr;
}

// Drops the traces of a scope item from the view: the selection with its rows if it was the
// selected one, and any row that stands for it in another item's list.
void CHeadlessView::ForgetScopeItem(HSCOPEITEM id) {
    if (m_selectedScope == id) {
        m_selectedScope = 0;
        m_results.clear();
    }
    m_results.erase(std::remove_if(m_results.begin(), m_results.end(),
                                   [&](const ResultItem& item) {
                                       // Rows carry only the cookie, so the host must still know
                                       // the item at this point; once Item(id) gives null, no row
                                       // matches and nothing is removed.
                                       return item.scopeItem && m_host.Item(id) &&
                                              item.cookie == m_host.Item(id)->cookie;
                                   }),
                    m_results.end());
}

// The change is recorded before the component is told, and it is counted even when there is no
// component.
void CHeadlessView::NotifyViewChange(IDataObject* dataObject, LPARAM data, LONG_PTR hint) {
    m_lastViewChange.data = data;
    m_lastViewChange.hint = hint;
    ++m_lastViewChange.count;
    if (m_component) m_component->Notify(dataObject, MMCN_VIEW_CHANGE, data, hint);
}

// Verbs belong to the current selection. They are emptied before each select notification so that
// the component's answer starts from nothing and no state leaks over from the item selected
// before.
void CHeadlessView::ResetVerbs() {
    m_verbs.clear();
    m_defaultVerb = MMC_VERB_NONE;
}

// Leaves the old scope item, empties the view, then shows the new one. The result is that of
// MMCN_SHOW; the answers to the select notifications are not passed on.
HRESULT CHeadlessView::SelectScope(HSCOPEITEM id) {
    const CHeadlessHost::ScopeItem* item = m_host.Item(id);
    if (!item || !m_component) return E_INVALIDARG;
    // The old item may have left the tree since it was selected, so it is told goodbye only if the
    // host still finds it.
    if (m_selectedScope != 0 && m_host.Item(m_selectedScope)) {
        DataObjectHold old{m_host.ScopeDataObject(m_selectedScope)};
        if (old.object) {
            // The low word says that a scope item is meant and the high word whether it is being
            // selected: MAKELONG(1, 0) is 0x00000001 for deselect, MAKELONG(1, 1) is 0x00010001
            // for select. The old item is deselected before it is hidden.
            m_component->Notify(old.object, MMCN_SELECT, MAKELONG(1, 0), 0);
            m_component->Notify(old.object, MMCN_SHOW, 0, m_selectedScope);
        }
    }
    m_selectedScope = id;
    // This must come before MMCN_SHOW below, because the component inserts its columns and rows
    // while handling that call; clearing later would throw them away.
    m_results.clear();
    m_columns.clear();
    ResetVerbs();
    std::wstring viewType;
    long options = 0;
    // Any answer other than S_OK counts as no special view and gives the plain list.
    if (m_component->GetResultViewType(item->cookie, viewType, &options) != S_OK) viewType.clear();
    m_viewType = viewType;
    // An empty type is a list, a type whose first character is a brace is a control, and
    // everything else is a URL. The rfind with position 0 tests only the start, so a brace further
    // along does not make a control.
    if (viewType.empty())
        m_paneKind = EResultPaneKind::List;
    else if (viewType.rfind(L'{', 0) == 0)
        m_paneKind = EResultPaneKind::Control;
    else
        m_paneKind = EResultPaneKind::Url;
    DataObjectHold object{m_host.ScopeDataObject(id)};
    // By now the selection has already moved to the new item, with an empty pane.
    if (!object.object) return E_UNEXPECTED;
    const HRESULT hr = m_component->Notify(object.object, MMCN_SHOW, 1, id);
    // Sent after MMCN_SHOW, so the rows exist when the component decides about its verbs. The
    // control bar owner hears of it last.
    m_component->Notify(object.object, MMCN_SELECT, MAKELONG(1, 1), 0);
    if (m_controlbarOwner)
        m_controlbarOwner->ControlbarNotify(MMCN_SELECT, MAKELONG(1, 1), reinterpret_cast<LPARAM>(object.object));
    return hr;
}

// Column 0 of a scope row comes from the host's tree, and column 0 of a row with fixed text from
// the row itself. Everything else is asked of the component on each call, so column 2 of a row
// with fixed text still goes through GetDisplayInfo. A bad index or a failed query gives an empty
// string.
std::wstring CHeadlessView::ResultText(size_t index, int column) const {
    if (index >= m_results.size()) return std::wstring();
    const ResultItem& item = m_results[index];
    if (item.scopeItem && column == 0) {
        const HSCOPEITEM scope = m_host.FindByCookie(item.cookie);
        if (scope) return m_host.DisplayName(scope);
    }
    if (!item.callbackText && column == 0) return item.text;
    RESULTDATAITEM data;
    data.mask = RDI_STR | RDI_PARAM;
    data.bScopeItem = item.scopeItem ? 1 : 0;
    data.itemID = item.id;
    data.lParam = item.cookie;
    data.nCol = column;
    if (FAILED(m_component->GetDisplayInfo(&data)) || data.str == nullptr) return std::wstring();
    // The text is copied into the returned string here, so the component's buffer is not needed
    // afterwards.
    return data.str;
}

// Compares the displayed text, so callback rows cost one component call each. With duplicates the
// first row wins.
int CHeadlessView::FindResult(const std::wstring& text) const {
    for (size_t i = 0; i < m_results.size(); ++i)
        if (ResultText(i, 0) == text) return static_cast<int>(i);
    return -1;
}

// The context type tells the component how to read the cookie: as one of its scope items or as one
// of its result items.
IDataObject* CHeadlessView::ResultDataObject(const ResultItem& item) {
    IDataObject* object = nullptr;
    if (FAILED(m_component->QueryDataObject(item.cookie, item.scopeItem ? CCT_SCOPE : CCT_RESULT, &object)))
        return nullptr;
    return object;
}

IDataObject* CHeadlessView::SelectionDataObject() {
    const std::vector<size_t> selected = SelectedResults();
    if (selected.empty()) return nullptr;
    // A single row is represented by its own data object. From two rows on, the special
    // multi-select cookie is sent instead, and the component has to find out itself which rows are
    // selected, for example through GetNextItem.
    if (selected.size() == 1) return ResultDataObject(m_results[selected.front()]);
    IDataObject* object = nullptr;
    if (FAILED(m_component->QueryDataObject(MMC_MULTI_SELECT_COOKIE, CCT_RESULT, &object))) return nullptr;
    return object;
}

HRESULT CHeadlessView::SelectResults(const std::vector<size_t>& indexes) {
    // All indexes are checked before any state changes, so one bad index leaves the earlier
    // selection as it was.
    for (size_t index : indexes)
        if (index >= m_results.size()) return E_INVALIDARG;
    for (ResultItem& item : m_results) item.state &= ~(LVIS_SELECTED | LVIS_FOCUSED);
    for (size_t index : indexes) m_results[index].state |= LVIS_SELECTED;
    // The focus goes to the first index given, not the lowest: {4, 1} selects both rows and
    // focuses row 4.
    if (!indexes.empty()) m_results[indexes.front()].state |= LVIS_FOCUSED;
    ResetVerbs();
    DataObjectHold object{SelectionDataObject()};
    // Selecting nothing is a valid request and ends here with S_OK, without a notification. With
    // indexes given, a missing data object is an error.
    if (!object.object) return indexes.empty() ? S_OK : E_UNEXPECTED;
    // The low word is 0 because result items are meant: MAKELONG(0, 1) is 0x00010000.
    const HRESULT hr = m_component->Notify(object.object, MMCN_SELECT, MAKELONG(0, 1), 0);
    if (m_controlbarOwner)
        m_controlbarOwner->ControlbarNotify(MMCN_SELECT, MAKELONG(0, 1), reinterpret_cast<LPARAM>(object.object));
    return hr;
}

// The indexes come back in row order, whatever order SelectResults was given.
std::vector<size_t> CHeadlessView::SelectedResults() const {
    std::vector<size_t> selected;
    for (size_t i = 0; i < m_results.size(); ++i)
        if (m_results[i].state & LVIS_SELECTED) selected.push_back(i);
    return selected;
}

// The component is preferred; the snap-in object serves the menus only when the component does not
// implement the interface.
IExtendContextMenu* CHeadlessView::MenuExtension() const {
    if (auto* extension = dynamic_cast<IExtendContextMenu*>(m_component)) return extension;
    return dynamic_cast<IExtendContextMenu*>(m_host.SnapIn());
}

// Builds a new menu on each call. It comes back empty when there is no menu extension or no data
// object.
CHeadlessMenu CHeadlessView::ScopeMenu(HSCOPEITEM id) {
    CHeadlessMenu menu;
    IExtendContextMenu* extension = MenuExtension();
    DataObjectHold object{m_host.ScopeDataObject(id)};
    if (!extension || !object.object) return menu;
    long allowed =
        CCM_INSERTIONALLOWED_TOP | CCM_INSERTIONALLOWED_NEW | CCM_INSERTIONALLOWED_TASK | CCM_INSERTIONALLOWED_VIEW;
    extension->AddMenuItems(object.object, &menu, &allowed);
    return menu;
}

CHeadlessMenu CHeadlessView::SelectionMenu() {
    CHeadlessMenu menu;
    IExtendContextMenu* extension = MenuExtension();
    DataObjectHold object{SelectionDataObject()};
    if (!extension || !object.object) return menu;
    long allowed =
        CCM_INSERTIONALLOWED_TOP | CCM_INSERTIONALLOWED_NEW | CCM_INSERTIONALLOWED_TASK | CCM_INSERTIONALLOWED_VIEW;
    extension->AddMenuItems(object.object, &menu, &allowed);
    return menu;
}

// The command goes straight to the extension with a fresh data object; no menu has to be built
// first, and the command is not checked against one.
HRESULT CHeadlessView::RunScopeCommand(HSCOPEITEM id, long command) {
    IExtendContextMenu* extension = MenuExtension();
    DataObjectHold object{m_host.ScopeDataObject(id)};
    if (!extension || !object.object) return E_UNEXPECTED;
    return extension->Command(command, object.object);
}

HRESULT CHeadlessView::RunSelectionCommand(long command) {
    IExtendContextMenu* extension = MenuExtension();
    DataObjectHold object{SelectionDataObject()};
    if (!extension || !object.object) return E_UNEXPECTED;
    return extension->Command(command, object.object);
}

MMC_CONSOLE_VERB CHeadlessView::DoubleClick(size_t index, HRESULT* result) {
    // Preset so that the early exits below report an error; it is overwritten once the component
    // has answered.
    if (result) *result = E_INVALIDARG;
    if (index >= m_results.size()) return MMC_VERB_NONE;
    // A double-click selects first, as in a real list. This also resets the default verb, so the
    // one read below was set by the component for this row.
    SelectResults({index});
    // A copy, since the component may insert or delete rows during the notification and a
    // reference into the list would then dangle.
    const ResultItem item = m_results[index];
    DataObjectHold object{ResultDataObject(item)};
    if (!object.object) return MMC_VERB_NONE;
    const HRESULT hr = m_component->Notify(object.object, MMCN_DBLCLICK, 0, 0);
    if (result) *result = hr;
    // S_OK means the component dealt with the click itself. Any other answer, failures included,
    // lets the default verb run.
    if (hr == S_OK) return MMC_VERB_NONE;
    // The default verb: a scope item without one opens (is selected).
    MMC_CONSOLE_VERB verb = m_defaultVerb;
    if (verb == MMC_VERB_NONE && item.scopeItem) verb = MMC_VERB_OPEN;
    if (verb == MMC_VERB_OPEN && item.scopeItem) {
        const HSCOPEITEM scope = m_host.FindByCookie(item.cookie);
        if (scope) {
            // Expanded before it is selected. The verb is returned as MMC_VERB_OPEN even if the
            // scope item is not found or selecting it fails.
            m_host.Expand(scope);
            SelectScope(scope);
        }
    } else if (verb == MMC_VERB_PROPERTIES) {
        // The properties of the item: the snap-in shows its sheet through
        // its own command; the host only tells that the verb ran.
    }
    return verb;
}

HRESULT CHeadlessView::RenameResult(size_t index, const std::wstring& name) {
    if (index >= m_results.size()) return E_INVALIDARG;
    const ResultItem item = m_results[index];
    DataObjectHold object{ResultDataObject(item)};
    if (!object.object) return E_UNEXPECTED;
    // Asked first (arg 0), then committed (arg 1).
    const HRESULT query = m_component->Notify(object.object, MMCN_RENAME, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // Only S_OK permits the rename; S_FALSE is a success code too but means no, so SUCCEEDED would
    // be the wrong test.
    if (query != S_OK) return query;
    const HRESULT hr = m_component->Notify(object.object, MMCN_RENAME, 1, reinterpret_cast<LPARAM>(name.c_str()));
    if (hr == S_OK && !item.callbackText) {
        // Looked up again by id because the row may have moved or gone during the notification.
        // Callback rows store nothing, as their new name is asked of the component anyway.
        if (ResultItem* stored = FindResultItem(item.id)) stored->text = name;
    }
    return hr;
}

// Only sends the request. The rows disappear when the component removes them through DeleteItem or
// fills the list anew.
HRESULT CHeadlessView::DeleteSelection() {
    DataObjectHold object{SelectionDataObject()};
    if (!object.object) return E_UNEXPECTED;
    return m_component->Notify(object.object, MMCN_DELETE, 0, 0);
}

HRESULT CHeadlessView::Refresh(HSCOPEITEM id) {
    DataObjectHold object{m_host.ScopeDataObject(id)};
    if (!object.object) return E_UNEXPECTED;
    return m_component->Notify(object.object, MMCN_REFRESH, 0, 0);
}

void CHeadlessView::ReleaseClipboard() {
    if (m_clipboard) m_clipboard->Release();
    m_clipboard = nullptr;
}

// The clipboard takes over the reference from SelectionDataObject. With nothing selected it ends
// up empty, and the earlier content is gone as well.
void CHeadlessView::Remember(bool cut) {
    ReleaseClipboard();
    m_clipboard = SelectionDataObject();
    m_clipboardCut = cut;
}

HRESULT CHeadlessView::QueryPaste(HSCOPEITEM target) {
    if (!m_clipboard) return S_FALSE;
    DataObjectHold object{m_host.ScopeDataObject(target)};
    if (!object.object) return E_UNEXPECTED;
    return m_component->Notify(object.object, MMCN_QUERY_PASTE, reinterpret_cast<LPARAM>(m_clipboard), 0);
}

HRESULT CHeadlessView::Paste(HSCOPEITEM target) {
    // This also covers the empty clipboard, which answers S_FALSE, so m_clipboard is not null
    // below.
    const HRESULT query = QueryPaste(target);
    if (query != S_OK) return query;
    DataObjectHold object{m_host.ScopeDataObject(target)};
    IDataObject* moved = nullptr;
    // The address of moved is passed only for a cut. A zero there tells the component that the
    // source stays, and moved then remains null.
    const HRESULT hr = m_component->Notify(object.object, MMCN_PASTE, reinterpret_cast<LPARAM>(m_clipboard),
                                           m_clipboardCut ? reinterpret_cast<LPARAM>(&moved) : 0);
    // After a completed move the source is told which object was taken, and the clipboard is
    // emptied so that a cut is pasted only once. A copy stays and can be pasted again.
    if (hr == S_OK && m_clipboardCut && moved) {
        m_component->Notify(m_clipboard, MMCN_CUTORMOVE, reinterpret_cast<LPARAM>(moved), 0);
        moved->Release();
        ReleaseClipboard();
    } else if (moved) {
        moved->Release();
    }
    return hr;
}

int CHeadlessView::VerbStates(MMC_CONSOLE_VERB verb) const {
    // Uses find rather than the index operator, so asking about an unknown verb does not add an
    // entry. Such a verb has no state bits.
    const auto found = m_verbs.find(verb);
    return found == m_verbs.end() ? 0 : found->second.states;
}

std::vector<CHeadlessToolbar*> CHeadlessView::AttachedToolbars() const { return m_attached; }

// The gate reads the verbs set for the latest selection, which may be a result row, while the
// pages are always made for the selected scope item.
HRESULT CHeadlessView::RunProperties() {
    if (!(VerbStates(MMC_VERB_PROPERTIES) & ENABLED)) return S_FALSE;
    auto* sheets = dynamic_cast<IExtendPropertySheet*>(m_component);
    if (!sheets || m_selectedScope == 0) return E_UNEXPECTED;
    DataObjectHold object{m_host.ScopeDataObject(m_selectedScope)};
    if (!object.object) return E_UNEXPECTED;
    const HRESULT query = sheets->QueryPagesFor(object.object);
    if (query != S_OK) return query;
    return sheets->CreatePropertyPages(nullptr, 0, object.object);
}

HRESULT CHeadlessView::ClickToolbarButton(int command) {
    if (!m_controlbarOwner) return E_UNEXPECTED;
    // One attached toolbar with the button both enabled and visible is enough; toolbars that were
    // created but not attached do not count.
    const bool enabled = std::any_of(m_attached.begin(), m_attached.end(), [&](const CHeadlessToolbar* toolbar) {
        return toolbar->HasState(command, ENABLED) && !toolbar->HasState(command, HIDDEN);
    });
    if (!enabled) return S_FALSE;
    DataObjectHold object{SelectedResults().empty() ? m_host.ScopeDataObject(m_selectedScope) : SelectionDataObject()};
    if (!object.object) return E_UNEXPECTED;
    return m_controlbarOwner->ControlbarNotify(MMCN_BTN_CLICK, reinterpret_cast<LPARAM>(object.object), command);
}

// The pointer leads into m_results and is valid only until a row is inserted or removed.
CHeadlessView::ResultItem* CHeadlessView::FindResultItem(HRESULTITEM id) {
    for (ResultItem& item : m_results)
        if (item.id == id) return &item;
    return nullptr;
}

// IConsole2

HRESULT CHeadlessView::SetHeader(IHeaderCtrl*) { return S_OK; }
HRESULT CHeadlessView::SetToolbar(IToolbar*) { return S_OK; }

// The cast fixes which of the view's interfaces is handed out. No reference is added here: the
// view is owned elsewhere and must outlive the pointer.
HRESULT CHeadlessView::QueryResultView(IUnknown** unknown) {
    if (!unknown) return E_POINTER;
    *unknown = static_cast<IResultData*>(this);
    return S_OK;
}

HRESULT CHeadlessView::QueryScopeImageList(IImageList** imageList) {
    if (!imageList) return E_POINTER;
    *imageList = nullptr;
    return E_NOTIMPL;
}

HRESULT CHeadlessView::QueryResultImageList(IImageList** imageList) { return QueryScopeImageList(imageList); }

HRESULT CHeadlessView::UpdateAllViews(IDataObject* dataObject, LPARAM data, LONG_PTR hint) {
    return m_host.NotifyAllViews(dataObject, data, hint);
}

// Shows nothing itself: the call is recorded in a structure and the host supplies the answer. Null
// text or title leaves that field at its default.
HRESULT CHeadlessView::MessageBox(const wchar_t* text, const wchar_t* title, unsigned fuStyle, int* piRetval) {
    CHeadlessHost::MessageBoxCall call;
    if (text) call.text = text;
    if (title) call.title = title;
    call.style = fuStyle;
    const int answer = m_host.ShowMessageBox(call);
    if (piRetval) *piRetval = answer;
    return S_OK;
}

HRESULT CHeadlessView::QueryConsoleVerb(IConsoleVerb** consoleVerb) {
    if (!consoleVerb) return E_POINTER;
    *consoleVerb = this;
    return S_OK;
}

HRESULT CHeadlessView::SelectScopeItem(HSCOPEITEM item) { return SelectScope(item); }

HRESULT CHeadlessView::GetMainWindow(intptr_t* window) {
    if (!window) return E_POINTER;
    *window = 0;
    return S_OK;
}

HRESULT CHeadlessView::NewWindow(HSCOPEITEM, unsigned long) {
    m_host.OpenView();
    return S_OK;
}

// Collapsing has no effect and still succeeds.
HRESULT CHeadlessView::Expand(HSCOPEITEM item, int bExpand) {
    if (!bExpand) return S_OK;
    return m_host.Expand(item);
}

HRESULT CHeadlessView::IsTaskpadViewPreferred() { return S_FALSE; }

HRESULT CHeadlessView::SetStatusText(const wchar_t* text) {
    m_statusText = text ? text : L"";
    return S_OK;
}

// IResultData

HRESULT CHeadlessView::InsertItem(RESULTDATAITEM* data) {
    if (!data) return E_POINTER;
    ResultItem item;
    // Ids only count up and are not reset when the list is cleared, so an id kept from an earlier
    // list does not hit a new row. They start at 1, which leaves 0 free to mean no item.
    item.id = m_nextResultId++;
    item.scopeItem = data->bScopeItem != 0;
    item.cookie = (data->mask & RDI_PARAM) ? data->lParam : 0;
    if (data->mask & RDI_STR) {
        // MMC_CALLBACK is a marker pointer, not a string, so it is compared by address and must be
        // ruled out before the text is read.
        item.callbackText = data->str == MMC_CALLBACK;
        if (!item.callbackText && data->str) item.text = data->str;
    }
    if (data->mask & RDI_IMAGE) item.image = data->nImage;
    if (data->mask & RDI_STATE) item.state = data->nState;
    size_t position = m_results.size();
    // With three rows, index 1 inserts before the second row, while index 7, a negative index or
    // no RDI_INDEX appends at the end.
    if ((data->mask & RDI_INDEX) && data->nIndex >= 0 && static_cast<size_t>(data->nIndex) < position)
        position = static_cast<size_t>(data->nIndex);
    m_results.insert(m_results.begin() + static_cast<long>(position), item);
    data->itemID = item.id;
    return S_OK;
}

HRESULT CHeadlessView::DeleteItem(HRESULTITEM itemID, int) {
    const auto size = m_results.size();
    m_results.erase(std::remove_if(m_results.begin(), m_results.end(),
                                   [&](const ResultItem& item) { return item.id == itemID; }),
                    m_results.end());
    // An unchanged size means that no row had the id.
    return m_results.size() == size ? E_INVALIDARG : S_OK;
}

HRESULT CHeadlessView::FindItemByLParam(LPARAM lParam, HRESULTITEM* pItemID) {
    if (!pItemID) return E_POINTER;
    for (const ResultItem& item : m_results)
        if (!item.scopeItem && item.cookie == lParam) {
            *pItemID = item.id;
            return S_OK;
        }
    *pItemID = 0;
    return E_FAIL;
}

HRESULT CHeadlessView::DeleteAllRsltItems() {
    m_results.clear();
    return S_OK;
}

HRESULT CHeadlessView::SetItem(RESULTDATAITEM* data) {
    if (!data) return E_POINTER;
    ResultItem* item = FindResultItem(data->itemID);
    if (!item) return E_INVALIDARG;
    // Only column 0 has stored text. A text for another column is accepted without being kept,
    // since those columns are asked of the component when read.
    if ((data->mask & RDI_STR) && data->nCol == 0) {
        item->callbackText = data->str == MMC_CALLBACK;
        item->text = (!item->callbackText && data->str) ? data->str : L"";
    }
    if (data->mask & RDI_IMAGE) item->image = data->nImage;
    if (data->mask & RDI_STATE) item->state = data->nState;
    if (data->mask & RDI_PARAM) item->cookie = data->lParam;
    return S_OK;
}

HRESULT CHeadlessView::GetItem(RESULTDATAITEM* data) {
    if (!data) return E_POINTER;
    const ResultItem* item = nullptr;
    // With RDI_INDEX the row is found by position, otherwise by id. The fields are then filled
    // regardless of the other mask bits, and str is left as it came.
    if (data->mask & RDI_INDEX) {
        if (data->nIndex < 0 || static_cast<size_t>(data->nIndex) >= m_results.size()) return E_INVALIDARG;
        item = &m_results[static_cast<size_t>(data->nIndex)];
    } else {
        item = FindResultItem(data->itemID);
    }
    if (!item) return E_INVALIDARG;
    data->itemID = item->id;
    data->lParam = item->cookie;
    data->nState = item->state;
    data->nImage = item->image;
    data->bScopeItem = item->scopeItem ? 1 : 0;
    return S_OK;
}

HRESULT CHeadlessView::GetNextItem(RESULTDATAITEM* data) {
    if (!data) return E_POINTER;
    // The search begins after nIndex, so -1 starts at the top: with five rows and nIndex 2, rows 3
    // and 4 are tried.
    for (size_t i = static_cast<size_t>(std::max(data->nIndex + 1, 0)); i < m_results.size(); ++i) {
        const ResultItem& item = m_results[i];
        // Every requested bit must be set in the row; a request of 0 matches any row.
        if ((item.state & data->nState) == data->nState) {
            data->nIndex = static_cast<int32_t>(i);
            data->itemID = item.id;
            data->lParam = item.cookie;
            data->bScopeItem = item.scopeItem ? 1 : 0;
            return S_OK;
        }
    }
    // The end of the search also puts nIndex back to -1, so reusing the structure starts over from
    // the top.
    data->nIndex = -1;
    return S_FALSE;
}

HRESULT CHeadlessView::ModifyItemState(int nIndex, HRESULTITEM itemID, uint32_t uAdd, uint32_t uRemove) {
    ResultItem* item = nullptr;
    // A nonzero id takes precedence and the index is then ignored, even if the id is unknown.
    if (itemID != 0)
        item = FindResultItem(itemID);
    else if (nIndex >= 0 && static_cast<size_t>(nIndex) < m_results.size())
        item = &m_results[static_cast<size_t>(nIndex)];
    if (!item) return E_INVALIDARG;
    // Removal comes last, so a bit in both masks ends up cleared: state 1 with add 2 and remove 3
    // gives 0.
    item->state = (item->state | uAdd) & ~uRemove;
    return S_OK;
}

HRESULT CHeadlessView::ModifyViewStyle(long, long) { return S_OK; }

HRESULT CHeadlessView::SetViewMode(long lViewMode) {
    m_viewMode = lViewMode;
    return S_OK;
}

HRESULT CHeadlessView::GetViewMode(long* lViewMode) {
    if (!lViewMode) return E_POINTER;
    *lViewMode = m_viewMode;
    return S_OK;
}

// There is nothing to redraw, as text is read on demand; only the id is checked.
HRESULT CHeadlessView::UpdateItem(HRESULTITEM itemID) { return FindResultItem(itemID) ? S_OK : E_INVALIDARG; }

HRESULT CHeadlessView::Sort(int nColumn, uint32_t dwSortOptions, LPARAM lUserParam) {
    auto* compare = dynamic_cast<IResultDataCompare*>(m_component);
    std::vector<std::pair<ResultItem, std::wstring>> rows;
    // The texts are fetched once, before sorting, so that comparisons need no further
    // GetDisplayInfo calls and the rows still match their indexes.
    for (size_t i = 0; i < m_results.size(); ++i) rows.emplace_back(m_results[i], ResultText(i, nColumn));
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        // Goes in as the column to compare and comes back as the order of the two cookies:
        // negative, zero or positive.
        int result = nColumn;
        // If the component has no comparison, or does not answer S_OK for a pair, the displayed
        // texts decide. Both directions use strict comparisons, which stable_sort requires, so
        // equal rows keep their order even when descending.
        if (compare && compare->Compare(lUserParam, a.first.cookie, b.first.cookie, &result) == S_OK)
            return (dwSortOptions & RSI_DESCENDING) ? result > 0 : result < 0;
        return (dwSortOptions & RSI_DESCENDING) ? a.second > b.second : a.second < b.second;
    });
    for (size_t i = 0; i < rows.size(); ++i) m_results[i] = rows[i].first;
    return S_OK;
}

HRESULT CHeadlessView::SetDescBarText(const wchar_t* text) {
    m_descriptionText = text ? text : L"";
    return S_OK;
}

HRESULT CHeadlessView::SetItemCount(int, uint32_t) { return S_OK; }

// IHeaderCtrl

HRESULT CHeadlessView::InsertColumn(int nCol, const wchar_t* title, int nFormat, int nWidth) {
    // The position just past the end is valid here and appends: with two columns, 0 to 2 are
    // accepted, while the other column methods accept 0 and 1.
    if (nCol < 0 || static_cast<size_t>(nCol) > m_columns.size()) return E_INVALIDARG;
    m_columns.insert(m_columns.begin() + nCol, Column{title ? title : L"", nFormat, nWidth});
    return S_OK;
}

HRESULT CHeadlessView::DeleteColumn(int nCol) {
    if (nCol < 0 || static_cast<size_t>(nCol) >= m_columns.size()) return E_INVALIDARG;
    m_columns.erase(m_columns.begin() + nCol);
    return S_OK;
}

HRESULT CHeadlessView::SetColumnText(int nCol, const wchar_t* title) {
    if (nCol < 0 || static_cast<size_t>(nCol) >= m_columns.size()) return E_INVALIDARG;
    m_columns[static_cast<size_t>(nCol)].title = title ? title : L"";
    return S_OK;
}

HRESULT CHeadlessView::GetColumnText(int nCol, std::wstring& title) {
    if (nCol < 0 || static_cast<size_t>(nCol) >= m_columns.size()) return E_INVALIDARG;
    title = m_columns[static_cast<size_t>(nCol)].title;
    return S_OK;
}

HRESULT CHeadlessView::SetColumnWidth(int nCol, int nWidth) {
    if (nCol < 0 || static_cast<size_t>(nCol) >= m_columns.size()) return E_INVALIDARG;
    m_columns[static_cast<size_t>(nCol)].width = nWidth;
    return S_OK;
}

HRESULT CHeadlessView::GetColumnWidth(int nCol, int* pWidth) {
    if (!pWidth) return E_POINTER;
    if (nCol < 0 || static_cast<size_t>(nCol) >= m_columns.size()) return E_INVALIDARG;
    *pWidth = m_columns[static_cast<size_t>(nCol)].width;
    return S_OK;
}

// IConsoleVerb

HRESULT CHeadlessView::GetVerbState(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state, int* pState) {
    // Answers 1 if any of the asked bits is set.
    if (!pState) return E_POINTER;
    *pState = (VerbStates(verb) & state) ? 1 : 0;
    return S_OK;
}

HRESULT CHeadlessView::SetVerbState(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state, int bState) {
    // A verb seen for the first time starts with no bits. Each call changes only the given bits,
    // so enabled and hidden can be set independently.
    int& states = m_verbs[verb].states;
    states = bState ? (states | state) : (states & ~state);
    return S_OK;
}

HRESULT CHeadlessView::SetDefaultVerb(MMC_CONSOLE_VERB verb) {
    m_defaultVerb = verb;
    return S_OK;
}

HRESULT CHeadlessView::GetDefaultVerb(MMC_CONSOLE_VERB* pVerb) {
    if (!pVerb) return E_POINTER;
    *pVerb = m_defaultVerb;
    return S_OK;
}

// IControlbar

HRESULT CHeadlessView::Create(MMC_CONTROL_TYPE type, IExtendControlbar*, IToolbar** control) {
    if (!control) return E_POINTER;
    if (type != TOOLBAR) return E_NOTIMPL;
    // The view owns the toolbar and keeps it until the view itself ends. The pointer handed out
    // stays good while the vector grows, because only the unique_ptr moves.
    m_toolbars.push_back(std::make_unique<CHeadlessToolbar>());
    *control = m_toolbars.back().get();
    return S_OK;
}

HRESULT CHeadlessView::Attach(MMC_CONTROL_TYPE, IToolbar* control) {
    // Accepts only this host's own toolbar type, as clicks read the button states from it.
    // Attaching twice keeps one entry.
    auto* toolbar = dynamic_cast<CHeadlessToolbar*>(control);
    if (!toolbar) return E_INVALIDARG;
    if (std::find(m_attached.begin(), m_attached.end(), toolbar) == m_attached.end()) m_attached.push_back(toolbar);
    return S_OK;
}

// Only takes the toolbar off the attached list; it still exists and can be attached again. One
// that was not attached also gives S_OK.
HRESULT CHeadlessView::Detach(IToolbar* control) {
    m_attached.erase(std::remove(m_attached.begin(), m_attached.end(), control), m_attached.end());
    return S_OK;
}
