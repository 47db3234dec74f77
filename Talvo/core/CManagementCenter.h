#pragma once
// The snap-in object: the root node, the host's name space and the console
// of the first view. Initialize loads the console settings (Talvo.ini in
// the data directory) and gives the logger their level; Destroy logs off
// and saves the settings unless the start failed.

#include "CStaticNode.h"
#include "mmc/IComponentData.h"
#include "mmc/IExtendContextMenu.h"

#include <memory>

class CManagementCenter : public IComponentData, public IExtendContextMenu {
public:
    CManagementCenter();
    ~CManagementCenter() override;

    HRESULT Initialize(IConsoleNameSpace2* nameSpace, IConsole2* console) override;
    HRESULT CreateComponent(IComponent** component) override;
    HRESULT Notify(IDataObject* dataObject, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) override;
    HRESULT Destroy() override;
    HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** dataObject) override;
    HRESULT GetDisplayInfo(SCOPEDATAITEM* item) override;
    HRESULT CompareObjects(IDataObject* a, IDataObject* b) override;
    HRESULT AddMenuItems(IDataObject* dataObject, IContextMenuCallback* callback, long* insertionAllowed) override;
    HRESULT Command(long commandId, IDataObject* dataObject) override;

    CStaticNode* GetRootNode() const { return m_root.get(); }
    IConsoleNameSpace2* NameSpace() const { return m_nameSpace; }
    IConsole2* Console() const { return m_console; }
    // The item of a cookie (0: the root).
    CBaseNodeItem* ItemOf(MMC_COOKIE cookie) const;
    // Marks the start as failed or stopped: the settings are not saved.
    void SetStartFailed() { m_startFailed = true; }

    uint32_t Release() override;

private:
    std::unique_ptr<CStaticNode> m_root;
    IConsoleNameSpace2* m_nameSpace = nullptr;
    IConsole2* m_console = nullptr;
    bool m_initialized = false;
    bool m_startFailed = false;
    bool m_destroyed = false;
};
