#pragma once
// The base of every item the console shows in the scope tree or a result
// list: its display name, scope and result records, menu resource id and
// images, the clipboard data of its data object, and the split of a
// notification into one handler per event. The handlers answer S_FALSE (not
// handled) unless a node overrides them; a double-click answers E_NOTIMPL so
// that the host runs the default verb.

#include "mmc/IComponentData.h"
#include "mmc/IContextMenuCallback.h"

#include <cstdint>
#include <string>
#include <vector>

class CManagementCenter;

class CBaseNodeItem {
public:
    CBaseNodeItem();
    virtual ~CBaseNodeItem();
    CBaseNodeItem(const CBaseNodeItem&) = delete;
    CBaseNodeItem& operator=(const CBaseNodeItem&) = delete;

    // The dispatch of a notification to the handlers below. console is the
    // component data's console when one is given, else the view's.
    virtual HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, IComponentData* componentData,
                           IComponent* component, DATA_OBJECT_TYPES type, IConsole2* console);
    virtual HRESULT GetResultViewType(std::wstring& viewType, long* options);
    virtual std::wstring GetResultPaneColInfo(int column);
    virtual HRESULT AddMenuItems(IContextMenuCallback* callback, long* insertionAllowed, DATA_OBJECT_TYPES type);
    virtual HRESULT Command(long commandId, DATA_OBJECT_TYPES type);
    // The item's data in a clipboard format; DV_E_CLIPFORMAT for others.
    virtual HRESULT FillData(CLIPFORMAT format, std::vector<uint8_t>& data);

    // Menu resource id (0: no context menu).
    virtual int GetMenuID() const { return 0; }
    const std::wstring& GetDisplayName() const { return m_displayName; }
    void SetDisplayName(const std::wstring& name) { m_displayName = name; }
    SCOPEDATAITEM& ScopeData() { return m_scopeData; }
    RESULTDATAITEM& ResultData() { return m_resultData; }

    virtual HRESULT OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item);
    virtual HRESULT OnShow(IConsole2* console, bool selecting);
    virtual HRESULT OnSelect(IConsole2* console, bool selecting, bool scope);
    virtual HRESULT OnRename(IConsole2* console, const wchar_t* name);
    virtual HRESULT OnDelete(IConsole2* console);
    virtual HRESULT OnViewChange(IConsole2* console, LPARAM data, LONG_PTR hint);
    virtual HRESULT OnRefresh(IConsole2* console);
    virtual HRESULT OnDblClick(IConsole2* console);
    virtual HRESULT OnAddImages(IImageList* images);
    virtual HRESULT OnQueryPaste(IConsole2* console, CBaseNodeItem* source);
    virtual HRESULT OnPaste(IConsole2* console, CBaseNodeItem* source);
    virtual HRESULT OnCutOrMove(IConsole2* console);
    virtual HRESULT OnRemoveChildren(IConsole2* console);

    // The node type every item shares, as GUID bytes and as text.
    static const uint8_t kNodeTypeGuid[16];
    static constexpr const wchar_t* kNodeTypeText = L"274303E1-7E22-498c-834A-F1E20DDA1F6E";
    static const uint8_t kSnapInClassId[16];
    // The format of the item pointer and object type behind a data object.
    static CLIPFORMAT ObjectDataFormat();

protected:
    std::wstring m_displayName = L"Dummy";
    SCOPEDATAITEM m_scopeData;
    RESULTDATAITEM m_resultData;
    std::wstring m_handedOutName;
};
