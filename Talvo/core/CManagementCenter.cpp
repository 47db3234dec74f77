#include "CManagementCenter.h"

#include "CManagementCenterComponent.h"
#include "CSnapInDataObject.h"
#include "MultiSelection.h"
#include "corlibw/CKvLogger.h"

CManagementCenter::CManagementCenter() : m_root(std::make_unique<CStaticNode>(this)) {}

CManagementCenter::~CManagementCenter() { Destroy(); }

uint32_t CManagementCenter::Release() {
    delete this;
    return 0;
}

CBaseNodeItem* CManagementCenter::ItemOf(MMC_COOKIE cookie) const {
    if (cookie == 0) return m_root.get();
    return reinterpret_cast<CBaseNodeItem*>(cookie);
}

HRESULT CManagementCenter::Initialize(IConsoleNameSpace2* nameSpace, IConsole2* console) {
    if (!nameSpace || !console) return E_POINTER;
    m_nameSpace = nameSpace;
    m_console = console;
    m_initialized = true;
    if (!m_root->LoadSettings()) {
        KVLOG(KvLogWarning, L"The console's data directory could not be prepared; its settings are the defaults");
        m_startFailed = true;
    }
    CKvLogger::instance().reconfigure(CKvLoggerConfiguration(m_root->Settings().GetLogLevel()));
    KVLOG(KvLogInfo, L"The console started");
    return S_OK;
}

HRESULT CManagementCenter::CreateComponent(IComponent** component) {
    if (!component) return E_POINTER;
    *component = new CManagementCenterComponent(this);
    return S_OK;
}

HRESULT CManagementCenter::Notify(IDataObject* dataObject, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) {
    CBaseNodeItem* item = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    const HRESULT hr = CSnapInDataObject::GetDataClass(dataObject, &item, &type);
    if (hr != S_OK || !item) return hr == S_FALSE ? S_FALSE : hr;
    return item->Notify(event, arg, param, this, nullptr, type, m_console);
}

HRESULT CManagementCenter::Destroy() {
    if (m_destroyed || !m_initialized) return S_OK;
    m_destroyed = true;
    m_root->Logoff();
    if (!m_startFailed && !m_root->SaveSettings()) KVLOG(KvLogWarning, L"The console settings could not be saved");
    return S_OK;
}

HRESULT CManagementCenter::QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** dataObject) {
    if (!dataObject) return E_POINTER;
    *dataObject = new CSnapInDataObject(ItemOf(cookie), type);
    return S_OK;
}

HRESULT CManagementCenter::GetDisplayInfo(SCOPEDATAITEM* item) {
    if (!item) return E_POINTER;
    CBaseNodeItem* node = ItemOf(item->lParam);
    if (!node) return E_UNEXPECTED;
    return node->GetScopePaneInfo(item);
}

HRESULT CManagementCenter::CompareObjects(IDataObject* a, IDataObject* b) {
    CBaseNodeItem *itemA = nullptr, *itemB = nullptr;
    DATA_OBJECT_TYPES typeA, typeB;
    if (CSnapInDataObject::GetDataClass(a, &itemA, &typeA) != S_OK) return E_UNEXPECTED;
    if (CSnapInDataObject::GetDataClass(b, &itemB, &typeB) != S_OK) return E_UNEXPECTED;
    return itemA == itemB ? S_OK : S_FALSE;
}

HRESULT CManagementCenter::AddMenuItems(IDataObject* dataObject, IContextMenuCallback* callback,
                                        long* insertionAllowed) {
    CBaseNodeItem* item = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    const HRESULT hr = CSnapInDataObject::GetDataClass(dataObject, &item, &type);
    if (hr == S_FALSE) {
        // A multi-selection: its first item builds the menu for all.
        const auto* multi = static_cast<CSnapInDataObject*>(dataObject);
        if (multi->Selection().empty() || !multi->Selection().front()) return S_OK;
        CMultiSelectScope scope(multi->Selection());
        return multi->Selection().front()->AddMenuItems(callback, insertionAllowed, CCT_RESULT);
    }
    if (hr != S_OK || !item) return S_OK;
    return item->AddMenuItems(callback, insertionAllowed, type);
}

HRESULT CManagementCenter::Command(long commandId, IDataObject* dataObject) {
    CBaseNodeItem* item = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    const HRESULT hr = CSnapInDataObject::GetDataClass(dataObject, &item, &type);
    if (hr == S_FALSE) {
        // A multi-selection: its first item runs the command for all.
        const auto* multi = static_cast<CSnapInDataObject*>(dataObject);
        if (multi->Selection().empty() || !multi->Selection().front()) return S_FALSE;
        CMultiSelectScope scope(multi->Selection());
        return multi->Selection().front()->Command(commandId, CCT_RESULT);
    }
    if (hr != S_OK || !item) return S_FALSE;
    return item->Command(commandId, type);
}
