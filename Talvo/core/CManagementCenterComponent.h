#pragma once
// The snap-in's part of one view: finds the item behind a data object and
// hands it the view's notifications; a view change with data 2 selects the
// node again when this view shows it.

#include "mmc/IComponent.h"
#include "mmc/IExtendContextMenu.h"

#include <string>

class CManagementCenter;

class CManagementCenterComponent : public IComponent, public IExtendContextMenu {
public:
    explicit CManagementCenterComponent(CManagementCenter* snapIn) : m_snapIn(snapIn) {}

    HRESULT Initialize(IConsole2* console) override;
    HRESULT Notify(IDataObject* dataObject, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) override;
    HRESULT Destroy(MMC_COOKIE cookie) override;
    HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** dataObject) override;
    HRESULT GetResultViewType(MMC_COOKIE cookie, std::wstring& viewType, long* pViewOptions) override;
    HRESULT GetDisplayInfo(RESULTDATAITEM* item) override;
    HRESULT CompareObjects(IDataObject* a, IDataObject* b) override;
    HRESULT AddMenuItems(IDataObject* dataObject, IContextMenuCallback* callback, long* insertionAllowed) override;
    HRESULT Command(long commandId, IDataObject* dataObject) override;
    uint32_t Release() override;

private:
    CManagementCenter* m_snapIn;
    IConsole2* m_console = nullptr;
};
