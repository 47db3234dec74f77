#include "CManagementCenterComponent.h"

#include "CManagementCenter.h"
#include "CSnapInDataObject.h"
#include "MultiSelection.h"

HRESULT CManagementCenterComponent::Initialize(IConsole2* console) {
    if (!console) return E_POINTER;
    m_console = console;
    return S_OK;
}

uint32_t CManagementCenterComponent::Release() {
    delete this;
    return 0;
}

HRESULT CManagementCenterComponent::Notify(IDataObject* dataObject, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) {
    CBaseNodeItem* item = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    const HRESULT hr = CSnapInDataObject::GetDataClass(dataObject, &item, &type);
    if (hr == S_FALSE && event == MMCN_DELETE) {
        // Deleting a multi-selection: its first item deletes them all.
        const auto* multi = static_cast<CSnapInDataObject*>(dataObject);
        if (multi->Selection().empty() || !multi->Selection().front()) return S_FALSE;
        CMultiSelectScope scope(multi->Selection());
        return multi->Selection().front()->Notify(event, reinterpret_cast<LPARAM>(dataObject), param, nullptr, this,
                                                  CCT_RESULT, m_console);
    }
    if (hr != S_OK || !item) return hr == S_FALSE ? S_FALSE : hr;
    return item->Notify(event, arg, param, nullptr, this, type, m_console);
}

HRESULT CManagementCenterComponent::Destroy(MMC_COOKIE) { return S_OK; }

HRESULT CManagementCenterComponent::QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type,
                                                    IDataObject** dataObject) {
    if (!dataObject) return E_POINTER;
    if (cookie == MMC_MULTI_SELECT_COOKIE) {
        std::vector<CBaseNodeItem*> selection;
        RESULTDATAITEM item;
        item.nIndex = -1;
        item.nState = LVIS_SELECTED;
        while (m_console->ResultData()->GetNextItem(&item) == S_OK) selection.push_back(m_snapIn->ItemOf(item.lParam));
        *dataObject = new CSnapInDataObject(std::move(selection));
        return S_OK;
    }
    *dataObject = new CSnapInDataObject(m_snapIn->ItemOf(cookie), type);
    return S_OK;
}

HRESULT CManagementCenterComponent::GetResultViewType(MMC_COOKIE cookie, std::wstring& viewType, long* options) {
    CBaseNodeItem* item = m_snapIn->ItemOf(cookie);
    if (!item) return E_UNEXPECTED;
    return item->GetResultViewType(viewType, options);
}

HRESULT CManagementCenterComponent::GetDisplayInfo(RESULTDATAITEM* data) {
    if (!data) return E_POINTER;
    CBaseNodeItem* item = m_snapIn->ItemOf(data->lParam);
    if (!item) return E_UNEXPECTED;
    return item->GetResultPaneInfo(data);
}

HRESULT CManagementCenterComponent::CompareObjects(IDataObject* a, IDataObject* b) {
    return m_snapIn->CompareObjects(a, b);
}

HRESULT CManagementCenterComponent::AddMenuItems(IDataObject* dataObject, IContextMenuCallback* callback,
                                                 long* insertionAllowed) {
    return m_snapIn->AddMenuItems(dataObject, callback, insertionAllowed);
}

HRESULT CManagementCenterComponent::Command(long commandId, IDataObject* dataObject) {
    return m_snapIn->Command(commandId, dataObject);
}

HRESULT CManagementCenterComponent::SetControlbar(IControlbar* controlbar) {
    if (!controlbar) m_toolbars.clear();  // the view's toolbars go with it
    m_controlbar = controlbar;
    return S_OK;
}

HRESULT CManagementCenterComponent::ControlbarNotify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) {
    IDataObject* dataObject = nullptr;
    if (event == MMCN_SELECT)
        dataObject = reinterpret_cast<IDataObject*>(param);
    else if (event == MMCN_BTN_CLICK)
        dataObject = reinterpret_cast<IDataObject*>(arg);
    else
        return S_FALSE;
    CBaseNodeItem* item = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    if (CSnapInDataObject::GetDataClass(dataObject, &item, &type) != S_OK || !item) return S_FALSE;
    return item->ControlbarNotify(m_controlbar, this, m_toolbars, event, arg, param, type);
}

HRESULT CManagementCenterComponent::CreatePropertyPages(IPropertySheetCallback* provider, LONG_PTR handle,
                                                        IDataObject* dataObject) {
    CBaseNodeItem* item = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    if (CSnapInDataObject::GetDataClass(dataObject, &item, &type) != S_OK || !item) return S_FALSE;
    return item->CreatePropertyPages(provider, handle, static_cast<IComponent*>(this), type);
}

HRESULT CManagementCenterComponent::QueryPagesFor(IDataObject* dataObject) {
    CBaseNodeItem* item = nullptr;
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    if (CSnapInDataObject::GetDataClass(dataObject, &item, &type) != S_OK || !item) return S_FALSE;
    return item->QueryPagesFor(type);
}
