#pragma once
// The base of every item the console shows in the scope tree or a result
// list: its display name, scope and result records, the split of a
// notification into one handler per event, the context menu walked from a
// menu resource (MENU_PLACEHOLDER entries are filled by the node at run
// time), the toolbars, and the clipboard data of its data object. The
// handlers answer S_FALSE (not handled) unless a node overrides them; a
// double-click answers E_NOTIMPL, upon which the item's scope node is
// selected when it has one.

#include "CConsoleResources.h"
#include "mmc/IComponentData.h"
#include "mmc/IContextMenuCallback.h"
#include "mmc/IControlbar.h"
#include "mmc/IExtendControlbar.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CManagementCenter;
class IPropertySheetCallback;
class CBaseNodeItem;

// A row of a result-column table; a table ends with a row of index -1. The
// title is replaced by the catalogue's text before the columns go in; a
// width of 0 or less means automatic; key names the node-data value of the
// column (empty when the owner computes the text).
struct ResultColumn {
    int32_t index = -1;
    std::wstring title;
    int32_t width = 0;
    std::wstring key;
};
using ResultColumnTable = std::vector<ResultColumn>;

// The number of rows before the end row (all rows when there is none).
int32_t ResultColumnCount(const ResultColumnTable& table);
// One InsertColumn per row in order (left aligned); false at the first
// column the header refuses.
bool InsertResultColumns(IHeaderCtrl* header, const ResultColumnTable& table);
constexpr int32_t MMCLV_AUTO = -1;

// Where a node adds its entries for one MENU_PLACEHOLDER entry: lent to
// AddPlaceholderMenuItems for the length of that call.
class CMenuPlaceholder {
public:
    CMenuPlaceholder(IContextMenuCallback* callback, long id, long insertionPoint, std::wstring submenuText)
        : m_callback(callback), m_id(id), m_insertionPoint(insertionPoint), m_submenuText(std::move(submenuText)) {}

    long GetId() const { return m_id; }
    long GetInsertionPoint() const { return m_insertionPoint; }
    const std::wstring& GetSubmenuText() const { return m_submenuText; }
    HRESULT AddItem(long commandId, const std::wstring& name, const std::wstring& statusText, long flags);
    // Adds a popup entry and gives the placeholder of its submenu (the
    // popup's command id is the submenu's insertion point).
    std::unique_ptr<CMenuPlaceholder> AddSubMenu(long commandId, const std::wstring& name,
                                                 const std::wstring& statusText, long flags);

private:
    IContextMenuCallback* m_callback;
    long m_id;
    long m_insertionPoint;
    std::wstring m_submenuText;
};

// The toolbars a view already made, by toolbar resource id.
using ToolbarMap = std::map<int, IToolbar*>;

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
    virtual HRESULT GetScopePaneInfo(SCOPEDATAITEM* item);
    virtual HRESULT GetResultViewType(std::wstring& viewType, long* options);
    virtual HRESULT GetResultPaneInfo(RESULTDATAITEM* item);
    // The context menu from the menu resource GetMenuID names; S_OK always.
    virtual HRESULT AddMenuItems(IContextMenuCallback* callback, long* insertionAllowed, DATA_OBJECT_TYPES type);
    virtual HRESULT Command(long commandId, DATA_OBJECT_TYPES type);
    virtual HRESULT CreatePropertyPages(IPropertySheetCallback* provider, LONG_PTR handle, IUnknown* caller,
                                        DATA_OBJECT_TYPES type);
    virtual HRESULT QueryPagesFor(DATA_OBJECT_TYPES type);
    // Makes the toolbars of GetToolbarInfo that the map lacks.
    virtual HRESULT SetControlbar(IControlbar* controlbar, IExtendControlbar* owner, ToolbarMap& toolbars);
    // MMCN_SELECT attaches the item's toolbars and sets their buttons'
    // states; MMCN_BTN_CLICK (param: the command id) runs ProcessCommand.
    virtual HRESULT ControlbarNotify(IControlbar* controlbar, IExtendControlbar* owner, ToolbarMap& toolbars,
                                     MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, DATA_OBJECT_TYPES type);
    virtual HRESULT GetScopeData(SCOPEDATAITEM** item);
    virtual HRESULT GetResultData(RESULTDATAITEM** item);
    // The item's data in a clipboard format; DV_E_CLIPFORMAT for others.
    virtual HRESULT FillData(CLIPFORMAT format, std::vector<uint8_t>& data);
    virtual HRESULT GetDataObject(IDataObject** object, DATA_OBJECT_TYPES type);

    // Menu entry state: setting flags to exactly kMenuItemHidden leaves the
    // entry out.
    static constexpr long kMenuItemHidden = 0x1000;
    virtual void UpdateMenuState(long commandId, const std::wstring& text, long& flags);
    virtual void SetToolbarButtonInfo(long commandId, uint8_t& state, uint8_t& style);
    virtual bool UpdateToolbarButton(long commandId, MMC_BUTTON_STATE state);
    virtual HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type);
    // The toolbar resource ids of the item (none by default).
    virtual std::vector<int> GetToolbarInfo() const { return {}; }
    // Menu resource id (0: no context menu).
    virtual int GetMenuID() const { return 0; }
    virtual const std::wstring& GetDisplayName() const { return m_displayName; }
    virtual std::wstring GetResultPaneColInfo(int column);

    void SetDisplayName(const std::wstring& name) { m_displayName = name; }
    SCOPEDATAITEM& ScopeData() { return m_scopeData; }
    RESULTDATAITEM& ResultData() { return m_resultData; }
    HSCOPEITEM GetSelectedScopeItem() const { return m_selectedScopeItem; }
    IComponent* GetLastComponent() const { return m_lastComponent; }
    IComponentData* GetLastComponentData() const { return m_lastComponentData; }

    virtual HRESULT OnAddImages(IImageList* images);
    virtual HRESULT OnContextHelp();
    virtual HRESULT OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item);
    virtual HRESULT OnShow(IConsole2* console, bool selecting);
    virtual HRESULT OnSelect(IConsole2* console, bool selecting, bool scope);
    virtual HRESULT OnRename(IConsole2* console, const wchar_t* name);
    virtual HRESULT OnCutOrMove(IConsole2* console);
    virtual HRESULT OnDelete(IConsole2* console);
    virtual HRESULT OnViewChange(IConsole2* console, LPARAM data, LONG_PTR hint);
    virtual HRESULT OnRemoveChildren(IConsole2* console);
    virtual HRESULT OnRefresh(IConsole2* console);
    virtual HRESULT OnInitOcx(IUnknown* control);
    virtual HRESULT OnActivate(IConsole2* console, bool activating);
    virtual HRESULT OnDblClick(IConsole2* console);
    virtual HRESULT OnListpad(IConsole2* console, LPARAM arg);
    virtual void AddPlaceholderMenuItems(CMenuPlaceholder& placeholder);
    virtual HRESULT OnPaste(IConsole2* console, CBaseNodeItem* source);
    virtual HRESULT OnPasteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection);
    virtual HRESULT OnDeleteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection);
    virtual HRESULT OnQueryPaste(IConsole2* console, CBaseNodeItem* source);
    virtual HRESULT OnQueryPasteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection);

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
    HSCOPEITEM m_selectedScopeItem = 0;
    IComponent* m_lastComponent = nullptr;
    IComponentData* m_lastComponentData = nullptr;

private:
    HRESULT DispatchPaste(IDataObject* pasted, LPARAM param, IConsole2* console);
    HRESULT DispatchQueryPaste(IDataObject* offered, IConsole2* console);
    void WalkMenu(IContextMenuCallback* callback, const std::vector<MenuResourceEntry>& entries, long insertionPoint,
                  const std::wstring& submenuText);

    std::wstring m_columnText;
};
