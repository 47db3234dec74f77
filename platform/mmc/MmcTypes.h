#pragma once
// Types and constants of the management-console snap-in interfaces: result
// codes, cookies and handles, the scope and result item records, the
// notifications with their argument packing, verbs, menus and toolbars.
// The numeric values are those the snap-in side has always been written
// against, so that code ported to this layer keeps its constants.

#include <cstdint>
#include <string>
#include <vector>

using HRESULT = int32_t;
using MMC_COOKIE = intptr_t;
using LPARAM = intptr_t;
using WPARAM = uintptr_t;
using LONG_PTR = intptr_t;
using HSCOPEITEM = intptr_t;
using HRESULTITEM = intptr_t;
using CLIPFORMAT = uint16_t;
using DATA_OBJECT_TYPES = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT DV_E_CLIPFORMAT = static_cast<HRESULT>(0x8004006Au);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

// Data object types.
constexpr DATA_OBJECT_TYPES CCT_SCOPE = 0x8000;
constexpr DATA_OBJECT_TYPES CCT_RESULT = 0x8001;
constexpr DATA_OBJECT_TYPES CCT_SNAPIN_MANAGER = 0x8002;
constexpr DATA_OBJECT_TYPES CCT_UNINITIALIZED = 0xFFFF;

// Special cookies: the multi-selection data object asks for cookie -2.
constexpr MMC_COOKIE MMC_MULTI_SELECT_COOKIE = -2;
constexpr MMC_COOKIE MMC_WINDOW_COOKIE = -3;

// Notifications (event, arg, param as the snap-in side reads them).
enum MMC_NOTIFY_TYPE : int32_t {
    MMCN_ACTIVATE = 0x8001,    // arg: activated (bool)
    MMCN_ADD_IMAGES = 0x8002,  // arg: IImageList*, param: HSCOPEITEM
    MMCN_BTN_CLICK = 0x8003,   // arg: 0, param: verb
    MMCN_CLICK = 0x8004,
    MMCN_COLUMN_CLICK = 0x8005,  // arg: column, param: sort options
    MMCN_CONTEXTMENU = 0x8006,
    MMCN_CUTORMOVE = 0x8007,  // arg: IDataObject* of the moved items
    MMCN_DBLCLICK = 0x8008,
    MMCN_DELETE = 0x8009,
    MMCN_DESELECT_ALL = 0x800A,
    MMCN_EXPAND = 0x800B,  // arg: expanding (bool), param: HSCOPEITEM
    MMCN_HELP = 0x800C,
    MMCN_MENU_BTNCLICK = 0x800D,
    MMCN_MINIMIZED = 0x800E,
    MMCN_PASTE = 0x800F,  // arg: IDataObject* of the source, param: IDataObject** out (move)
    MMCN_PROPERTY_CHANGE = 0x8010,
    MMCN_QUERY_PASTE = 0x8011,  // arg: IDataObject* of the source
    MMCN_REFRESH = 0x8012,
    MMCN_REMOVE_CHILDREN = 0x8013,  // arg: HSCOPEITEM
    MMCN_RENAME = 0x8014,           // arg: 0 query / 1 commit, param: const wchar_t* new name
    MMCN_SELECT = 0x8015,           // arg: LOWORD scope, HIWORD selecting
    MMCN_SHOW = 0x8016,             // arg: showing (bool), param: HSCOPEITEM
    MMCN_VIEW_CHANGE = 0x8017,      // arg: data, param: hint
    MMCN_SNAPINHELP = 0x8018,
    MMCN_CONTEXTHELP = 0x8019,
    MMCN_INITOCX = 0x801A,  // param: the hosted control (IUnknown-like pointer)
    MMCN_FILTER_CHANGE = 0x801B,
    MMCN_FILTERBTN_CLICK = 0x801C,
    MMCN_RESTORE_VIEW = 0x801D,
    MMCN_PRINT = 0x801E,
    MMCN_PRELOAD = 0x801F,
    MMCN_LISTPAD = 0x8020,
    MMCN_EXPANDSYNC = 0x8021,
    MMCN_COLUMNS_CHANGED = 0x8022,
    MMCN_CANPASTE_OUTOFPROC = 0x8023,
};

// The packing of MMCN_SELECT's arg.
inline LPARAM MAKELONG(uint16_t low, uint16_t high) {
    return static_cast<LPARAM>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}
inline uint16_t LOWORD(LPARAM value) { return static_cast<uint16_t>(value & 0xFFFF); }
inline uint16_t HIWORD(LPARAM value) { return static_cast<uint16_t>((value >> 16) & 0xFFFF); }

// SCOPEDATAITEM mask bits.
constexpr uint32_t SDI_STR = 0x2;
constexpr uint32_t SDI_IMAGE = 0x4;
constexpr uint32_t SDI_OPENIMAGE = 0x8;
constexpr uint32_t SDI_STATE = 0x10;
constexpr uint32_t SDI_PARAM = 0x20;
constexpr uint32_t SDI_CHILDREN = 0x40;
constexpr uint32_t SDI_PARENT = 0;
constexpr uint32_t SDI_PREVIOUS = 0x10000000;
constexpr uint32_t SDI_NEXT = 0x20000000;
constexpr uint32_t SDI_FIRST = 0x8000000;

// Scope item states.
constexpr uint32_t MMC_SCOPE_ITEM_STATE_NORMAL = 0x1;
constexpr uint32_t MMC_SCOPE_ITEM_STATE_BOLD = 0x2;
constexpr uint32_t MMC_SCOPE_ITEM_STATE_EXPANDEDONCE = 0x3;

// A text that the host asks the snap-in for (GetDisplayInfo).
inline wchar_t* const MMC_CALLBACK = reinterpret_cast<wchar_t*>(static_cast<intptr_t>(-1));

struct SCOPEDATAITEM {
    uint32_t mask = 0;
    wchar_t* displayname = nullptr;
    int32_t nImage = 0;
    int32_t nOpenImage = 0;
    uint32_t nState = 0;
    int32_t cChildren = 0;
    LPARAM lParam = 0;
    HSCOPEITEM relativeID = 0;
    HSCOPEITEM ID = 0;
};

// RESULTDATAITEM mask bits.
constexpr uint32_t RDI_STR = 0x2;
constexpr uint32_t RDI_IMAGE = 0x4;
constexpr uint32_t RDI_STATE = 0x8;
constexpr uint32_t RDI_PARAM = 0x10;
constexpr uint32_t RDI_INDEX = 0x20;
constexpr uint32_t RDI_INDENT = 0x40;

// Result item states.
constexpr uint32_t LVIS_FOCUSED = 0x1;
constexpr uint32_t LVIS_SELECTED = 0x2;
constexpr uint32_t LVIS_CUT = 0x4;

struct RESULTDATAITEM {
    uint32_t mask = 0;
    int32_t bScopeItem = 0;
    HRESULTITEM itemID = 0;
    int32_t nIndex = 0;
    int32_t nCol = 0;
    wchar_t* str = nullptr;
    int32_t nImage = 0;
    uint32_t nState = 0;
    LPARAM lParam = 0;
    int32_t iIndent = 0;
};

// Result view types (GetResultViewType options and view modes).
constexpr long MMC_VIEW_OPTIONS_NONE = 0;
constexpr long MMC_VIEW_OPTIONS_NOLISTVIEWS = 0x1;
constexpr long MMC_VIEW_OPTIONS_MULTISELECT = 0x2;
constexpr long MMC_VIEW_OPTIONS_CREATENEW = 0x10;
constexpr long MMC_VIEW_OPTIONS_EXCLUDE_SCOPE_ITEMS_FROM_LIST = 0x40;
constexpr long MMCLV_VIEWSTYLE_ICON = 0;
constexpr long MMCLV_VIEWSTYLE_REPORT = 1;
constexpr long MMCLV_VIEWSTYLE_SMALLICON = 2;
constexpr long MMCLV_VIEWSTYLE_LIST = 3;

// Result pane kinds of the host (what GetResultViewType answered).
enum class EResultPaneKind { List, Url, Control };

// Sort options.
constexpr uint32_t RSI_DESCENDING = 0x1;
constexpr uint32_t RSI_NOSORTICON = 0x2;

// Column formats.
constexpr int32_t LVCFMT_LEFT = 0;
constexpr int32_t LVCFMT_RIGHT = 1;
constexpr int32_t LVCFMT_CENTER = 2;

// Console verbs and their states.
enum MMC_CONSOLE_VERB : int32_t {
    MMC_VERB_NONE = 0,
    MMC_VERB_OPEN = 0x8000,
    MMC_VERB_COPY = 0x8001,
    MMC_VERB_PASTE = 0x8002,
    MMC_VERB_DELETE = 0x8003,
    MMC_VERB_PROPERTIES = 0x8004,
    MMC_VERB_RENAME = 0x8005,
    MMC_VERB_REFRESH = 0x8006,
    MMC_VERB_PRINT = 0x8007,
    MMC_VERB_CUT = 0x8008,
};
enum MMC_BUTTON_STATE : int32_t {
    ENABLED = 0x1,
    CHECKED = 0x2,
    HIDDEN = 0x4,
    INDETERMINATE = 0x8,
    BUTTONPRESSED = 0x10,
};

// Context menus: insertion points, flags and what the host allows.
constexpr long CCM_INSERTIONPOINTID_PRIMARY_TOP = static_cast<long>(0xA0000000);
constexpr long CCM_INSERTIONPOINTID_PRIMARY_NEW = static_cast<long>(0xA0000001);
constexpr long CCM_INSERTIONPOINTID_PRIMARY_TASK = static_cast<long>(0xA0000002);
constexpr long CCM_INSERTIONPOINTID_PRIMARY_VIEW = static_cast<long>(0xA0000003);
constexpr long CCM_INSERTIONPOINTID_ROOT_MENU = static_cast<long>(0x80000000);
constexpr long CCM_INSERTIONALLOWED_TOP = 0x1;
constexpr long CCM_INSERTIONALLOWED_NEW = 0x2;
constexpr long CCM_INSERTIONALLOWED_TASK = 0x4;
constexpr long CCM_INSERTIONALLOWED_VIEW = 0x8;
constexpr long CCM_SPECIAL_SEPARATOR = 0x1;
constexpr long CCM_SPECIAL_SUBMENU = 0x2;
constexpr long CCM_SPECIAL_DEFAULT_ITEM = 0x4;
constexpr long CCM_SPECIAL_INSERTION_POINT = 0x8;
constexpr long MF_STRING = 0x0;
constexpr long MF_GRAYED = 0x1;
constexpr long MF_DISABLED = 0x2;
constexpr long MF_CHECKED = 0x8;
constexpr long MF_POPUP = 0x10;
constexpr long MF_MENUBARBREAK = 0x20;
constexpr long MF_MENUBREAK = 0x40;
constexpr long MF_SEPARATOR = 0x800;

struct CONTEXTMENUITEM {
    const wchar_t* strName = nullptr;
    const wchar_t* strStatusBarText = nullptr;
    long lCommandID = 0;
    long lInsertionPointID = 0;
    long fFlags = 0;
    long fSpecialFlags = 0;
};

// Toolbars.
enum MMC_CONTROL_TYPE : int32_t { TOOLBAR = 0, MENUBUTTON = 1, COMBOBOXBAR = 2 };
enum MMC_TOOLBAR_STATE : int32_t {
    TBSTATE_CHECKED = 0x1,
    TBSTATE_PRESSED = 0x2,
    TBSTATE_ENABLED = 0x4,
    TBSTATE_HIDDEN = 0x8
};
constexpr int32_t TBSTYLE_BUTTON = 0;
constexpr int32_t TBSTYLE_SEP = 1;

struct MMCBUTTON {
    int32_t nBitmap = 0;
    int32_t idCommand = 0;
    uint8_t fsState = 0;
    uint8_t fsType = 0;
    const wchar_t* lpButtonText = nullptr;
    const wchar_t* lpTooltipText = nullptr;
};

// An image as pixels (0xAARRGGBB), row by row: the bitmaps and icons that
// the snap-in hands to image lists and toolbars.
struct MmcBitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
inline uint32_t RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

// UpdateAllViews hint and message box results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
