#pragma once
// The snap-in's part of one view: finds the item behind a data object and
// hands it the view's notifications; a view change with data 2 selects the
// node again when this view shows it.

#include "CBaseNodeItem.h"
#include "mmc/IComponent.h"
#include "mmc/IExtendControlbar.h"
#include "mmc/IExtendPropertySheet.h"
#include "mmc/IExtendContextMenu.h"

#include <string>

class CManagementCenter;

class CManagementCenterComponent : public IComponent,
                                   public IExtendContextMenu,
                                   public IExtendControlbar,
                                   public IExtendPropertySheet {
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

    // IExtendControlbar: the toolbars of the item behind the data object
    // (made once per view, attached on selection) and its button clicks.
    HRESULT SetControlbar(IControlbar* controlbar) override;
    HRESULT ControlbarNotify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) override;

    // IExtendPropertySheet: the item behind the data object.
    HRESULT CreatePropertyPages(IPropertySheetCallback* provider, LONG_PTR handle, IDataObject* dataObject) override;
    HRESULT QueryPagesFor(IDataObject* dataObject) override;

private:
    CManagementCenter* m_snapIn;
    IConsole2* m_console = nullptr;
    IControlbar* m_controlbar = nullptr;
    ToolbarMap m_toolbars;
};
