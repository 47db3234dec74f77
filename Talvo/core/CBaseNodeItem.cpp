/*
 * Turns the management console's calls on a tree or list item into virtual handlers that derived
 * nodes override, with neutral answers as the fallback. Notify is the entry for events; paste and
 * query-paste first resolve the data object to a single item or a multi-selection. Menus and
 * toolbars are built from resources, and a click on either ends in ProcessCommand. Texts given to
 * the host as raw pointers are kept in members of the item, so a later request of the same kind
 * overwrites them. ControlbarNotify relies on SetControlbar having filled the view's toolbar map,
 * and calls it first.
 */
#include "CBaseNodeItem.h"

#include "CSnapInDataObject.h"
#include "corlibw/StringConv.h"
#include "mmc/IDataObject.h"

#include <cstring>

// Must name the same node type as kNodeTypeText in the header, since FillData hands out one or the
// other depending on the format asked for.
const uint8_t CBaseNodeItem::kNodeTypeGuid[16] = {0xE1, 0x03, 0x43, 0x27, 0x22, 0x7E, 0x8c, 0x49,
                                                  0x83, 0x4A, 0xF1, 0xE2, 0x0D, 0xDA, 0x1F, 0x6E};
const uint8_t CBaseNodeItem::kSnapInClassId[16] = {0x75, 0x99, 0x0E, 0x02, 0xF9, 0xF2, 0x47, 0x4B,
                                                   0xA6, 0x29, 0x25, 0x20, 0x93, 0x7B, 0x22, 0x13};

namespace {

// Menu entry texts are read into 128 characters, status texts into 256,
// each with its terminating zero.
constexpr size_t kMenuTextChars = 127;
constexpr size_t kStatusTextChars = 255;
constexpr uint32_t kToolbarMask = 0x00C0C0C0;  // RGB(192, 192, 192)

// Replaces whatever data held, then adds a two-byte terminator: "AB" becomes 41 00 42 00 00 00,
// six bytes.
void AppendUtf16(const std::wstring& text, std::vector<uint8_t>& data) {
    const std::string bytes = WideToUtf16LE(text);
    data.assign(bytes.begin(), bytes.end());
    data.push_back(0);
    data.push_back(0);
}

// The entry only borrows the two texts through c_str, so they have to live until AddItem returns.
// The callback is not tested here; callers do that.
HRESULT AddMenuEntry(IContextMenuCallback* callback, long id, const std::wstring& name, const std::wstring& status,
                     long insertionPoint, long flags, long special) {
    CONTEXTMENUITEM item;
    item.strName = name.c_str();
    item.strStatusBarText = status.c_str();
    item.lCommandID = id;
    item.lInsertionPointID = insertionPoint;
    item.fFlags = flags;
    item.fSpecialFlags = special;
    return callback->AddItem(&item);
}

// The multi-selection behind a data object of this snap-in, else null.
const CSnapInDataObject* MultiSelection(IDataObject* object) {
    // The console passes small marker values in place of some data objects. They are no real
    // pointers, so this test has to come before the dynamic_cast, which would read through them.
    if (IS_SPECIAL_DATAOBJECT(object)) return nullptr;
    auto* own = dynamic_cast<CSnapInDataObject*>(object);
    return own && own->IsMultiSelection() ? own : nullptr;
}

}  // namespace

// Rows behind the end row do not count: indexes 0, 1, -1, 5 give 2.
int32_t ResultColumnCount(const ResultColumnTable& table) {
    int32_t count = 0;
    for (const auto& row : table) {
        if (row.index == -1) break;
        ++count;
    }
    return count;
}

bool InsertResultColumns(IHeaderCtrl* header, const ResultColumnTable& table) {
    if (!header) return false;
    for (const auto& row : table) {
        if (row.index == -1) break;
        const int width = row.width > 0 ? row.width : MMCLV_AUTO;
        // Columns inserted before the refused one stay in the header; a false answer does not mean
        // the header is unchanged.
        if (FAILED(header->InsertColumn(row.index, row.title.c_str(), LVCFMT_LEFT, width))) return false;
    }
    return true;
}

HRESULT CMenuPlaceholder::AddItem(long commandId, const std::wstring& name, const std::wstring& statusText,
                                  long flags) {
    if (!m_callback) return E_UNEXPECTED;
    return AddMenuEntry(m_callback, commandId, name, statusText, m_insertionPoint, flags, 0);
}

std::unique_ptr<CMenuPlaceholder> CMenuPlaceholder::AddSubMenu(long commandId, const std::wstring& name,
                                                               const std::wstring& statusText, long flags) {
    // The result of adding the popup is not passed on. Without a callback a placeholder is still
    // returned, and its AddItem answers E_UNEXPECTED, so callers need no null test.
    if (m_callback)
        AddMenuEntry(m_callback, commandId, name, statusText, m_insertionPoint, flags | MF_POPUP, CCM_SPECIAL_SUBMENU);
    // Only the insertion point changes, to the popup's command id. The new placeholder keeps the
    // id and submenu text of this one, not the popup's name.
    return std::make_unique<CMenuPlaceholder>(m_callback, m_id, commandId, m_submenuText);
}

CBaseNodeItem::CBaseNodeItem() = default;
CBaseNodeItem::~CBaseNodeItem() = default;

// Registered once, on the first call; later calls return the stored number.
CLIPFORMAT CBaseNodeItem::ObjectDataFormat() {
    static const CLIPFORMAT format = RegisterClipboardFormat(L"CCF_SNAPIN_OBJECT_DATA");
    return format;
}

HRESULT CBaseNodeItem::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, IComponentData* componentData,
                              IComponent* component, DATA_OBJECT_TYPES, IConsole2* console) {
    // Stored before the dispatch, so that a handler can reach the view through GetLastComponent
    // and GetLastComponentData. Both are overwritten by each notification, also with null.
    m_lastComponent = component;
    m_lastComponentData = componentData;
    switch (event) {
    case MMCN_DELETE:
        // A non-zero arg is taken as a data object and has to be a multi-selection of this
        // snap-in, else the answer is E_NOTIMPL. With arg 0 this item itself is to be deleted.
        if (arg) {
            const CSnapInDataObject* multi = MultiSelection(reinterpret_cast<IDataObject*>(arg));
            return multi ? OnDeleteMulti(console, multi->Selection()) : E_NOTIMPL;
        }
        return OnDelete(console);
    case MMCN_PASTE:
        // param is the address DispatchPaste writes the accepted object to, so a null one is
        // turned away before any paste handler runs.
        if (!param) return E_NOTIMPL;
        return DispatchPaste(reinterpret_cast<IDataObject*>(arg), param, console);
    case MMCN_QUERY_PASTE: return DispatchQueryPaste(reinterpret_cast<IDataObject*>(arg), console);
    case MMCN_ACTIVATE: return OnActivate(console, arg != 0);
    case MMCN_ADD_IMAGES: return OnAddImages(reinterpret_cast<IImageList*>(arg));
    case MMCN_CUTORMOVE: return OnCutOrMove(console);
    case MMCN_DBLCLICK: {
        const HRESULT hr = OnDblClick(console);
        // Only E_NOTIMPL leads to the selection; an override that answers S_FALSE suppresses it.
        // An ID of 0 means that no scope node is known for the item.
        if (hr == E_NOTIMPL && m_scopeData.ID != 0 && console) return console->SelectScopeItem(m_scopeData.ID);
        return hr;
    }
    case MMCN_EXPAND:
        // Stored before OnExpand, so the handler, later selections and the double-click fallback
        // find the ID. Collapsing leaves it as it was.
        if (arg) m_scopeData.ID = static_cast<HSCOPEITEM>(param);
        return OnExpand(arg != 0, console, static_cast<HSCOPEITEM>(param));
    case MMCN_REFRESH: return OnRefresh(console);
    case MMCN_REMOVE_CHILDREN: return OnRemoveChildren(console);
    case MMCN_RENAME:
        // The host asks first whether renaming is allowed (arg 0).
        if (arg == 0) return S_OK;
        return OnRename(console, reinterpret_cast<const wchar_t*>(param));
    case MMCN_SELECT:
        m_selectedScopeItem = m_scopeData.ID;
        // The high word of arg tells selecting from deselecting, the low word scope from result
        // item: 0x00010000 is a result item being selected, 0x00000001 a scope item being
        // deselected.
        return OnSelect(console, HIWORD(arg) != 0, LOWORD(arg) != 0);
    case MMCN_SHOW: return OnShow(console, arg != 0);
    case MMCN_VIEW_CHANGE: return OnViewChange(console, arg, param);
    case MMCN_SNAPINHELP: return S_FALSE;
    case MMCN_CONTEXTHELP: return OnContextHelp();
    case MMCN_INITOCX: return OnInitOcx(reinterpret_cast<IUnknown*>(param));
    case MMCN_LISTPAD: return OnListpad(console, arg);
    default: return E_NOTIMPL;
    }
}

HRESULT CBaseNodeItem::DispatchPaste(IDataObject* pasted, LPARAM param, IConsole2* console) {
    if (!pasted) return E_UNEXPECTED;
    HRESULT hr;
    if (const CSnapInDataObject* multi = MultiSelection(pasted)) {
        hr = OnPasteMulti(console, multi->Selection());
    } else {
        CBaseNodeItem* source = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        const HRESULT resolved = CSnapInDataObject::GetDataClass(pasted, &source, &type);
        // A success code other than S_OK, or S_OK without an item, becomes E_UNEXPECTED, so that
        // the host does not take a paste without a source for a success.
        if (resolved != S_OK || !source) return FAILED(resolved) ? resolved : E_UNEXPECTED;
        hr = OnPaste(console, source);
    }
    // Only S_OK hands the object back through param. With S_FALSE or a failure the host's variable
    // stays untouched and no reference is added.
    if (hr == S_OK) {
        // By COM rules a pointer handed out carries its own reference, which the receiver
        // releases.
        pasted->AddRef();
        *reinterpret_cast<IDataObject**>(param) = pasted;
    }
    return hr;
}

HRESULT CBaseNodeItem::DispatchQueryPaste(IDataObject* offered, IConsole2* console) {
    if (!offered) return E_UNEXPECTED;
    if (const CSnapInDataObject* multi = MultiSelection(offered)) {
        // A selection that contains this item is refused as a whole before the node is asked, so a
        // node cannot be pasted into itself.
        for (const CBaseNodeItem* item : multi->Selection())
            if (item == this) return S_FALSE;
        return OnQueryPasteMulti(console, multi->Selection());
    }
    CBaseNodeItem* source = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    const HRESULT resolved = CSnapInDataObject::GetDataClass(offered, &source, &type);
    // Unlike in DispatchPaste, any answer but S_OK goes back unchanged, which includes S_FALSE.
    if (resolved != S_OK) return resolved;
    if (!source || source == this) return S_FALSE;
    return OnQueryPaste(console, source);
}

HRESULT CBaseNodeItem::GetScopePaneInfo(SCOPEDATAITEM* item) {
    if (!item) return E_POINTER;
    if (item->mask & SDI_STR) {
        // The host gets a pointer, not a copy. Pointing into a separate string keeps that text
        // intact when SetDisplayName changes the name later.
        m_handedOutName = m_displayName;
        item->displayname = m_handedOutName.data();
    }
    if (item->mask & SDI_IMAGE) item->nImage = m_scopeData.nImage;
    if (item->mask & SDI_OPENIMAGE) item->nOpenImage = m_scopeData.nOpenImage;
    if (item->mask & SDI_STATE) item->nState = m_scopeData.nState;
    if (item->mask & SDI_PARAM) item->lParam = m_scopeData.lParam;
    return S_OK;
}

// S_FALSE with an empty view type makes the console show its standard list view.
HRESULT CBaseNodeItem::GetResultViewType(std::wstring& viewType, long* options) {
    viewType.clear();
    if (options) *options = 0;
    return S_FALSE;
}

HRESULT CBaseNodeItem::GetResultPaneInfo(RESULTDATAITEM* item) {
    if (!item) return E_POINTER;
    if (item->mask & RDI_STR) {
        // The column text comes back by value; storing it in the member keeps the pointer valid
        // after the return, until the next text request to this item.
        m_columnText = GetResultPaneColInfo(item->nCol);
        item->str = m_columnText.data();
    }
    // The same item can appear as a scope node or as a list row, each with its own image and
    // parameter. An index exists only for the row.
    if (item->bScopeItem) {
        if (item->mask & RDI_IMAGE) item->nImage = m_scopeData.nImage;
        if (item->mask & RDI_PARAM) item->lParam = m_scopeData.lParam;
    } else {
        if (item->mask & RDI_IMAGE) item->nImage = m_resultData.nImage;
        if (item->mask & RDI_PARAM) item->lParam = m_resultData.lParam;
        if (item->mask & RDI_INDEX) item->nIndex = m_resultData.nIndex;
    }
    return S_OK;
}

// The column number is ignored, so a node that does not override this shows its name in every
// column.
std::wstring CBaseNodeItem::GetResultPaneColInfo(int) {
    m_handedOutName = m_displayName;
    return m_handedOutName;
}

HRESULT CBaseNodeItem::AddMenuItems(IContextMenuCallback* callback, long* insertionAllowed, DATA_OBJECT_TYPES) {
    const int menuId = GetMenuID();
    if (menuId == 0 || !callback) return S_OK;
    const MenuResource* menu = CConsoleResources::Instance().FindMenu(menuId);
    if (!menu) return S_OK;
    // The position of a top-level popup in the menu resource decides where its entries go: first
    // top, second new, third task, fourth view. Reordering the resource's popups therefore moves
    // their entries to another section.
    static constexpr struct {
        long point;
        long allowed;
    } kPoints[] = {{CCM_INSERTIONPOINTID_PRIMARY_TOP, CCM_INSERTIONALLOWED_TOP},
                   {CCM_INSERTIONPOINTID_PRIMARY_NEW, CCM_INSERTIONALLOWED_NEW},
                   {CCM_INSERTIONPOINTID_PRIMARY_TASK, CCM_INSERTIONALLOWED_TASK},
                   {CCM_INSERTIONPOINTID_PRIMARY_VIEW, CCM_INSERTIONALLOWED_VIEW}};
    // Without insertion flags nothing is allowed, so no entry is added.
    const long allowed = insertionAllowed ? *insertionAllowed : 0;
    for (size_t i = 0; i < 4 && i < menu->topLevel.size(); ++i) {
        const MenuResourceEntry& popup = menu->topLevel[i];
        if (popup.kind != MenuResourceEntry::Kind::Popup || !(allowed & kPoints[i].allowed)) continue;
        // The top-level popup only groups entries and is not shown itself; its children go
        // straight to the insertion point, with an empty submenu text.
        WalkMenu(callback, popup.children, kPoints[i].point, {});
    }
    return S_OK;
}

void CBaseNodeItem::WalkMenu(IContextMenuCallback* callback, const std::vector<MenuResourceEntry>& entries,
                             long insertionPoint, const std::wstring& submenuText) {
    const CConsoleResources& resources = CConsoleResources::Instance();
    for (const MenuResourceEntry& entry : entries) {
        std::wstring text = entry.text.substr(0, kMenuTextChars);
        switch (entry.kind) {
        case MenuResourceEntry::Kind::Other: break;
        case MenuResourceEntry::Kind::Separator:
            AddMenuEntry(callback, 0, L"", L"", insertionPoint, MF_SEPARATOR, CCM_SPECIAL_SEPARATOR);
            break;
        case MenuResourceEntry::Kind::String: {
            // The placeholder lives on the stack and ends with this case, so a node must not keep
            // its address.
            if (text == kMenuPlaceholderText) {
                CMenuPlaceholder placeholder(callback, entry.commandId, insertionPoint, submenuText);
                AddPlaceholderMenuItems(placeholder);
                break;
            }
            // A copy, because the resource entry is shared and has to keep its own flags for the
            // next menu.
            long flags = entry.flags;
            UpdateMenuState(entry.commandId, text, flags);
            // Compared as a whole value, not as a bit: 0x1000 leaves the entry out, while 0x1001
            // adds it with these flags.
            if (flags == kMenuItemHidden) break;
            const std::wstring status = resources.LoadString(static_cast<int>(entry.commandId), kStatusTextChars);
            AddMenuEntry(callback, entry.commandId, text, status, insertionPoint, flags, 0);
            break;
        }
        case MenuResourceEntry::Kind::Popup: {
            // Only the low 16 bits are kept, so 0x12345 gives 0x2345. The one id serves as the
            // popup's command id and as the insertion point of its children; the two must match
            // for the children to land inside it.
            const long id = static_cast<long>(static_cast<uint16_t>(entry.commandId));
            const std::wstring status = resources.LoadString(static_cast<int>(id), kStatusTextChars);
            AddMenuEntry(callback, id, text, status, insertionPoint, entry.flags | MF_POPUP, CCM_SPECIAL_SUBMENU);
            WalkMenu(callback, entry.children, id, text);
            break;
        }
        }
    }
}

// Whether the command was handled is not reported; the host sees only the result of
// ProcessCommand.
HRESULT CBaseNodeItem::Command(long commandId, DATA_OBJECT_TYPES type) {
    bool handled = false;
    return ProcessCommand(commandId, handled, type);
}

// S_FALSE tells the console that the item has no property pages.
HRESULT CBaseNodeItem::QueryPagesFor(DATA_OBJECT_TYPES) { return S_FALSE; }
HRESULT CBaseNodeItem::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR, IUnknown*, DATA_OBJECT_TYPES) {
    return S_FALSE;
}

HRESULT CBaseNodeItem::SetControlbar(IControlbar* controlbar, IExtendControlbar* owner, ToolbarMap& toolbars) {
    if (!controlbar) return S_OK;
    const CConsoleResources& resources = CConsoleResources::Instance();
    for (const int id : GetToolbarInfo()) {
        // Makes repeated calls cheap and keeps one toolbar per id in the view, shared by the items
        // that name this id.
        if (toolbars.count(id)) continue;
        const ToolbarResource* resource = resources.FindToolbar(id);
        // Ends the whole call, not just this id: toolbars later in the list are not made in this
        // call, though the answer is still S_OK.
        if (!resource || resource->bitmap.pixels.empty()) return S_OK;
        std::vector<std::wstring> texts, tips;
        texts.reserve(resource->commands.size());
        tips.reserve(resource->commands.size());
        std::vector<MMCBUTTON> buttons;
        int image = 0;
        for (const int32_t command : resource->commands) {
            MMCBUTTON button;
            if (command == 0) {
                button.fsType = TBSTYLE_SEP;
                // Separators get empty texts so that texts, tips and buttons keep the same index.
                texts.emplace_back();
                tips.emplace_back();
            } else {
                const std::wstring text = resources.LoadString(command);
                // Text before the line break labels the button, the rest is its tip: "Open\nOpen a
                // file" gives "Open" and "Open a file". Without a break both get the whole text.
                const size_t split = text.find(L'\n');
                texts.push_back(text.substr(0, split));
                tips.push_back(split == std::wstring::npos ? text : text.substr(split + 1));
                // Separators use up no picture: commands 101, 0, 102 get pictures 0 and 1, and
                // image ends at 2, the count passed to AddBitmap.
                button.nBitmap = image++;
                button.idCommand = command;
                uint8_t state = TBSTATE_ENABLED, style = TBSTYLE_BUTTON;
                SetToolbarButtonInfo(command, state, style);
                button.fsState = state;
                button.fsType = style;
            }
            buttons.push_back(button);
        }
        // The pointers are taken only after both text vectors are complete, as growth could move
        // the strings. The vectors live until AddButtons has returned.
        for (size_t i = 0; i < buttons.size(); ++i) {
            buttons[i].lpButtonText = texts[i].c_str();
            buttons[i].lpTooltipText = tips[i].c_str();
        }
        IToolbar* toolbar = nullptr;
        if (FAILED(controlbar->Create(TOOLBAR, owner, &toolbar)) || !toolbar) return S_OK;
        toolbar->AddBitmap(image, resource->bitmap, 16, 16, kToolbarMask);
        toolbar->AddButtons(static_cast<int>(buttons.size()), buttons.data());
        toolbars[id] = toolbar;
    }
    return S_OK;
}

HRESULT CBaseNodeItem::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* owner, ToolbarMap& toolbars,
                                        MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, DATA_OBJECT_TYPES type) {
    SetControlbar(controlbar, owner, toolbars);
    if (event == MMCN_SELECT && controlbar) {
        const bool selecting = HIWORD(arg) != 0;
        const CConsoleResources& resources = CConsoleResources::Instance();
        for (const int id : GetToolbarInfo()) {
            const auto found = toolbars.find(id);
            const ToolbarResource* resource = resources.FindToolbar(id);
            if (found == toolbars.end() || !resource) continue;
            IToolbar* toolbar = found->second;
            if (selecting) controlbar->Attach(TOOLBAR, toolbar);
            for (const int32_t command : resource->commands) {
                if (command == 0) continue;
                // On deselection the buttons are disabled without asking the node, while the other
                // states are still asked for. The toolbar stays attached.
                toolbar->SetButtonState(command, ENABLED, selecting && UpdateToolbarButton(command, ENABLED));
                for (const MMC_BUTTON_STATE state : {CHECKED, HIDDEN, INDETERMINATE, BUTTONPRESSED})
                    toolbar->SetButtonState(command, state, UpdateToolbarButton(command, state));
            }
        }
    } else if (event == MMCN_BTN_CLICK) {
        bool handled = false;
        ProcessCommand(static_cast<long>(param), handled, type);
    }
    return S_OK;
}

// Gives the address of the item's own record: writes through it change the item, and it is valid
// only as long as the item lives.
HRESULT CBaseNodeItem::GetScopeData(SCOPEDATAITEM** item) {
    if (!item) return E_FAIL;
    *item = &m_scopeData;
    return S_OK;
}

HRESULT CBaseNodeItem::GetResultData(RESULTDATAITEM** item) {
    if (!item) return E_FAIL;
    *item = &m_resultData;
    return S_OK;
}

HRESULT CBaseNodeItem::FillData(CLIPFORMAT format, std::vector<uint8_t>& data) {
    // Registering a name again returns the same number, so the comparison works without stored
    // formats. For an unknown format data is left as it was.
    if (format == RegisterClipboardFormat(CCF_NODETYPE)) {
        data.assign(kNodeTypeGuid, kNodeTypeGuid + 16);
    } else if (format == RegisterClipboardFormat(CCF_SZNODETYPE)) {
        AppendUtf16(kNodeTypeText, data);
    } else if (format == RegisterClipboardFormat(CCF_DISPLAY_NAME)) {
        AppendUtf16(GetDisplayName(), data);
    } else if (format == RegisterClipboardFormat(CCF_SNAPIN_CLASSID)) {
        data.assign(kSnapInClassId, kSnapInClassId + 16);
    } else {
        return DV_E_CLIPFORMAT;
    }
    return S_OK;
}

HRESULT CBaseNodeItem::GetDataObject(IDataObject** object, DATA_OBJECT_TYPES type) {
    if (!object) return E_POINTER;
    *object = new CSnapInDataObject(this, type);
    return S_OK;
}

// Leaves the flags from the menu resource in force.
void CBaseNodeItem::UpdateMenuState(long, const std::wstring&, long&) {}
void CBaseNodeItem::SetToolbarButtonInfo(long, uint8_t& state, uint8_t& style) {
    state = TBSTATE_ENABLED;
    style = TBSTYLE_BUTTON;
}
// By default each button is enabled and neither checked, hidden, indeterminate nor pressed.
bool CBaseNodeItem::UpdateToolbarButton(long, MMC_BUTTON_STATE state) { return state == ENABLED; }
HRESULT CBaseNodeItem::ProcessCommand(long, bool&, DATA_OBJECT_TYPES) { return S_OK; }

HRESULT CBaseNodeItem::OnAddImages(IImageList*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnContextHelp() { return S_FALSE; }
HRESULT CBaseNodeItem::OnExpand(bool, IConsole2*, HSCOPEITEM) { return S_FALSE; }
HRESULT CBaseNodeItem::OnShow(IConsole2*, bool) { return S_FALSE; }
HRESULT CBaseNodeItem::OnSelect(IConsole2*, bool, bool) { return S_FALSE; }
HRESULT CBaseNodeItem::OnRename(IConsole2*, const wchar_t*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnCutOrMove(IConsole2*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnDelete(IConsole2*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnViewChange(IConsole2*, LPARAM, LONG_PTR) { return S_FALSE; }
HRESULT CBaseNodeItem::OnRemoveChildren(IConsole2*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnRefresh(IConsole2*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnInitOcx(IUnknown*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnActivate(IConsole2*, bool) { return S_FALSE; }
HRESULT CBaseNodeItem::OnDblClick(IConsole2*) { return E_NOTIMPL; }
HRESULT CBaseNodeItem::OnListpad(IConsole2*, LPARAM) { return S_FALSE; }
void CBaseNodeItem::AddPlaceholderMenuItems(CMenuPlaceholder&) {}
// S_FALSE also keeps DispatchPaste from handing the pasted object back to the host.
HRESULT CBaseNodeItem::OnPaste(IConsole2*, CBaseNodeItem*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnPasteMulti(IConsole2*, const std::vector<CBaseNodeItem*>&) { return S_FALSE; }
HRESULT CBaseNodeItem::OnDeleteMulti(IConsole2*, const std::vector<CBaseNodeItem*>&) { return S_FALSE; }
// S_FALSE refuses the offered item, so a node has to override this to become a paste target.
HRESULT CBaseNodeItem::OnQueryPaste(IConsole2*, CBaseNodeItem*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnQueryPasteMulti(IConsole2*, const std::vector<CBaseNodeItem*>&) { return S_FALSE; }
