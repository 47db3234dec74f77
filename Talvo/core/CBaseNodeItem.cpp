#include "CBaseNodeItem.h"

#include "corlibw/StringConv.h"
#include "mmc/IDataObject.h"

#include <cstring>

const uint8_t CBaseNodeItem::kNodeTypeGuid[16] = {0xE1, 0x03, 0x43, 0x27, 0x22, 0x7E, 0x8c, 0x49,
                                                  0x83, 0x4A, 0xF1, 0xE2, 0x0D, 0xDA, 0x1F, 0x6E};
const uint8_t CBaseNodeItem::kSnapInClassId[16] = {0x75, 0x99, 0x0E, 0x02, 0xF9, 0xF2, 0x47, 0x4B,
                                                   0xA6, 0x29, 0x25, 0x20, 0x93, 0x7B, 0x22, 0x13};

namespace {

void AppendUtf16(const std::wstring& text, std::vector<uint8_t>& data) {
    const std::string bytes = WideToUtf16LE(text);
    data.assign(bytes.begin(), bytes.end());
    data.push_back(0);
    data.push_back(0);
}

}  // namespace

CBaseNodeItem::CBaseNodeItem() = default;
CBaseNodeItem::~CBaseNodeItem() = default;

CLIPFORMAT CBaseNodeItem::ObjectDataFormat() {
    static const CLIPFORMAT format = RegisterClipboardFormat(L"CCF_SNAPIN_OBJECT_DATA");
    return format;
}

HRESULT CBaseNodeItem::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, IComponentData*, IComponent*,
                              DATA_OBJECT_TYPES type, IConsole2* console) {
    switch (event) {
        case MMCN_EXPAND:
            if (arg) m_scopeData.ID = static_cast<HSCOPEITEM>(param);
            return OnExpand(arg != 0, console, static_cast<HSCOPEITEM>(param));
        case MMCN_SHOW:
            return OnShow(console, arg != 0);
        case MMCN_SELECT:
            return OnSelect(console, HIWORD(arg) != 0, LOWORD(arg) != 0);
        case MMCN_RENAME:
            if (arg == 0) return S_OK;
            return OnRename(console, reinterpret_cast<const wchar_t*>(param));
        case MMCN_DELETE:
            return OnDelete(console);
        case MMCN_VIEW_CHANGE:
            return OnViewChange(console, arg, param);
        case MMCN_REFRESH:
            return OnRefresh(console);
        case MMCN_DBLCLICK:
            return OnDblClick(console);
        case MMCN_ADD_IMAGES:
            return OnAddImages(reinterpret_cast<IImageList*>(arg));
        case MMCN_CUTORMOVE:
            return OnCutOrMove(console);
        case MMCN_REMOVE_CHILDREN:
            return OnRemoveChildren(console);
        default:
            (void)type;
            return S_FALSE;
    }
}

HRESULT CBaseNodeItem::GetResultViewType(std::wstring& viewType, long* options) {
    viewType.clear();
    if (options) *options = 0;
    return S_FALSE;
}

std::wstring CBaseNodeItem::GetResultPaneColInfo(int) { return m_displayName; }

HRESULT CBaseNodeItem::AddMenuItems(IContextMenuCallback*, long*, DATA_OBJECT_TYPES) { return S_OK; }

HRESULT CBaseNodeItem::Command(long, DATA_OBJECT_TYPES) { return S_OK; }

HRESULT CBaseNodeItem::FillData(CLIPFORMAT format, std::vector<uint8_t>& data) {
    if (format == RegisterClipboardFormat(CCF_NODETYPE)) {
        data.assign(kNodeTypeGuid, kNodeTypeGuid + 16);
    } else if (format == RegisterClipboardFormat(CCF_SZNODETYPE)) {
        AppendUtf16(kNodeTypeText, data);
    } else if (format == RegisterClipboardFormat(CCF_DISPLAY_NAME)) {
        AppendUtf16(m_displayName, data);
    } else if (format == RegisterClipboardFormat(CCF_SNAPIN_CLASSID)) {
        data.assign(kSnapInClassId, kSnapInClassId + 16);
    } else {
        return DV_E_CLIPFORMAT;
    }
    return S_OK;
}

HRESULT CBaseNodeItem::OnExpand(bool, IConsole2*, HSCOPEITEM) { return S_FALSE; }
HRESULT CBaseNodeItem::OnShow(IConsole2*, bool) { return S_FALSE; }
HRESULT CBaseNodeItem::OnSelect(IConsole2*, bool, bool) { return S_FALSE; }
HRESULT CBaseNodeItem::OnRename(IConsole2*, const wchar_t*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnDelete(IConsole2*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnViewChange(IConsole2*, LPARAM, LONG_PTR) { return S_FALSE; }
HRESULT CBaseNodeItem::OnRefresh(IConsole2*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnDblClick(IConsole2*) { return E_NOTIMPL; }
HRESULT CBaseNodeItem::OnAddImages(IImageList*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnQueryPaste(IConsole2*, CBaseNodeItem*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnPaste(IConsole2*, CBaseNodeItem*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnCutOrMove(IConsole2*) { return S_FALSE; }
HRESULT CBaseNodeItem::OnRemoveChildren(IConsole2*) { return S_FALSE; }
