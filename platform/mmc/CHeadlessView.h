#pragma once
// One view of the headless host: its IConsole2 with the result list,
// columns, verbs and toolbars, and the component the snap-in made for it.
// The driving methods below are what a user does in a view: select, open a
// menu and pick a command, double-click, rename, delete, cut or copy and
// paste.

#include "mmc/CHeadlessMenu.h"
#include "mmc/CHeadlessToolbar.h"
#include "mmc/IComponent.h"
#include "mmc/IControlbar.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CHeadlessHost;
class IExtendContextMenu;

class CHeadlessView : public IConsole2,
                      public IResultData,
                      public IHeaderCtrl,
                      public IConsoleVerb,
                      public IControlbar {
public:
    struct ResultItem {
        HRESULTITEM id = 0;
        LPARAM cookie = 0;
        bool scopeItem = false;
        std::wstring text;  // column 0 unless taken from the snap-in
        bool callbackText = true;
        int32_t image = 0;
        uint32_t state = 0;
    };
    struct Column {
        std::wstring title;
        int format = 0;
        int width = 0;
    };
    struct VerbState {
        int states = 0;  // MMC_BUTTON_STATE bits
    };

    explicit CHeadlessView(CHeadlessHost& host);
    ~CHeadlessView() override;
    CHeadlessView(const CHeadlessView&) = delete;
    CHeadlessView& operator=(const CHeadlessView&) = delete;

    // Used by the host.
    HRESULT CreateComponent();
    void DestroyComponent();
    void ForgetScopeItem(HSCOPEITEM id);
    void NotifyViewChange(IDataObject* dataObject, LPARAM data, LONG_PTR hint);
    IComponent* Component() const { return m_component; }

    // Selecting a scope item shows its result pane (MMCN_SHOW, MMCN_SELECT).
    HRESULT SelectScope(HSCOPEITEM id);
    HSCOPEITEM SelectedScope() const { return m_selectedScope; }
    EResultPaneKind PaneKind() const { return m_paneKind; }
    const std::wstring& ViewType() const { return m_viewType; }

    const std::vector<ResultItem>& Results() const { return m_results; }
    const std::vector<Column>& Columns() const { return m_columns; }
    // The text of a result item in a column (asked of the component for
    // callback items); the index of the item with that text in column 0,
    // else -1.
    std::wstring ResultText(size_t index, int column) const;
    int FindResult(const std::wstring& text) const;
    // Selects these result items (one: its data object; more: the
    // multi-selection object) and sends MMCN_SELECT.
    HRESULT SelectResults(const std::vector<size_t>& indexes);
    std::vector<size_t> SelectedResults() const;

    // The context menu of a scope item, or of the selected result items.
    CHeadlessMenu ScopeMenu(HSCOPEITEM id);
    CHeadlessMenu SelectionMenu();
    // A menu command for a scope item or for the result selection.
    HRESULT RunScopeCommand(HSCOPEITEM id, long command);
    HRESULT RunSelectionCommand(long command);

    // Double-click on a result item: MMCN_DBLCLICK; when the component
    // answers E_NOTIMPL (or S_FALSE) the default verb runs (for a scope item
    // MMC_VERB_OPEN selects it). The verb that ran, else MMC_VERB_NONE.
    MMC_CONSOLE_VERB DoubleClick(size_t index, HRESULT* result = nullptr);
    // Renames a result item; the host keeps the new text only on S_OK.
    HRESULT RenameResult(size_t index, const std::wstring& name);
    // MMCN_DELETE for the selection.
    HRESULT DeleteSelection();
    // MMCN_REFRESH for a scope item.
    HRESULT Refresh(HSCOPEITEM id);

    // Cut or copy remembers the selection's data object; Paste onto a scope
    // item asks MMCN_QUERY_PASTE first, then MMCN_PASTE; after a successful
    // paste of a cut the source gets MMCN_CUTORMOVE with the object the
    // paste gave back.
    void Cut() { Remember(true); }
    void Copy() { Remember(false); }
    HRESULT QueryPaste(HSCOPEITEM target);
    HRESULT Paste(HSCOPEITEM target);

    int VerbStates(MMC_CONSOLE_VERB verb) const;
    MMC_CONSOLE_VERB DefaultVerbValue() const { return m_defaultVerb; }
    std::vector<CHeadlessToolbar*> AttachedToolbars() const;
    // A click on a toolbar button: MMCN_BTN_CLICK with the data object of
    // the selection (the result items when some are selected, else the
    // selected scope item). E_UNEXPECTED without a toolbar owner or
    // selection; S_FALSE when no attached toolbar has an enabled button of
    // that command.
    HRESULT ClickToolbarButton(int command);
    // The Properties verb on the selected scope item: refused (S_FALSE)
    // unless the item enabled the verb; else QueryPagesFor and, on S_OK,
    // CreatePropertyPages (no page callback: the snap-in opens its own
    // windows). The answer of the last call made.
    HRESULT RunProperties();
    const std::wstring& StatusText() const { return m_statusText; }
    const std::wstring& DescriptionText() const { return m_descriptionText; }
    // The last view change the component received (data, hint).
    struct ViewChange {
        LPARAM data = 0;
        LONG_PTR hint = 0;
        int count = 0;
    };
    const ViewChange& LastViewChange() const { return m_lastViewChange; }

    // IConsole2
    HRESULT SetHeader(IHeaderCtrl* header) override;
    HRESULT SetToolbar(IToolbar* toolbar) override;
    HRESULT QueryResultView(IUnknown** unknown) override;
    HRESULT QueryScopeImageList(IImageList** imageList) override;
    HRESULT QueryResultImageList(IImageList** imageList) override;
    HRESULT UpdateAllViews(IDataObject* dataObject, LPARAM data, LONG_PTR hint) override;
    HRESULT MessageBox(const wchar_t* text, const wchar_t* title, unsigned fuStyle, int* piRetval) override;
    HRESULT QueryConsoleVerb(IConsoleVerb** consoleVerb) override;
    HRESULT SelectScopeItem(HSCOPEITEM item) override;
    HRESULT GetMainWindow(intptr_t* window) override;
    HRESULT NewWindow(HSCOPEITEM item, unsigned long options) override;
    HRESULT Expand(HSCOPEITEM item, int bExpand) override;
    HRESULT IsTaskpadViewPreferred() override;
    HRESULT SetStatusText(const wchar_t* text) override;
    IHeaderCtrl* Header() override { return this; }
    IResultData* ResultData() override { return this; }

    // IResultData
    HRESULT InsertItem(RESULTDATAITEM* item) override;
    HRESULT DeleteItem(HRESULTITEM itemID, int nCol) override;
    HRESULT FindItemByLParam(LPARAM lParam, HRESULTITEM* pItemID) override;
    HRESULT DeleteAllRsltItems() override;
    HRESULT SetItem(RESULTDATAITEM* item) override;
    HRESULT GetItem(RESULTDATAITEM* item) override;
    HRESULT GetNextItem(RESULTDATAITEM* item) override;
    HRESULT ModifyItemState(int nIndex, HRESULTITEM itemID, uint32_t uAdd, uint32_t uRemove) override;
    HRESULT ModifyViewStyle(long add, long remove) override;
    HRESULT SetViewMode(long lViewMode) override;
    HRESULT GetViewMode(long* lViewMode) override;
    HRESULT UpdateItem(HRESULTITEM itemID) override;
    HRESULT Sort(int nColumn, uint32_t dwSortOptions, LPARAM lUserParam) override;
    HRESULT SetDescBarText(const wchar_t* text) override;
    HRESULT SetItemCount(int nItemCount, uint32_t dwOptions) override;

    // IHeaderCtrl
    HRESULT InsertColumn(int nCol, const wchar_t* title, int nFormat, int nWidth) override;
    HRESULT DeleteColumn(int nCol) override;
    HRESULT SetColumnText(int nCol, const wchar_t* title) override;
    HRESULT GetColumnText(int nCol, std::wstring& title) override;
    HRESULT SetColumnWidth(int nCol, int nWidth) override;
    HRESULT GetColumnWidth(int nCol, int* pWidth) override;

    // IConsoleVerb
    HRESULT GetVerbState(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state, int* pState) override;
    HRESULT SetVerbState(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state, int bState) override;
    HRESULT SetDefaultVerb(MMC_CONSOLE_VERB verb) override;
    HRESULT GetDefaultVerb(MMC_CONSOLE_VERB* pVerb) override;

    // IControlbar
    HRESULT Create(MMC_CONTROL_TYPE type, IExtendControlbar* owner, IToolbar** control) override;
    HRESULT Attach(MMC_CONTROL_TYPE type, IToolbar* control) override;
    HRESULT Detach(IToolbar* control) override;

private:
    ResultItem* FindResultItem(HRESULTITEM id);
    // The data object of a result item or of the selection (the caller
    // releases it); null when the component gave none.
    IDataObject* ResultDataObject(const ResultItem& item);
    IDataObject* SelectionDataObject();
    IExtendContextMenu* MenuExtension() const;
    void Remember(bool cut);
    void ResetVerbs();
    void ReleaseClipboard();

    CHeadlessHost& m_host;
    IComponent* m_component = nullptr;
    HSCOPEITEM m_selectedScope = 0;
    EResultPaneKind m_paneKind = EResultPaneKind::List;
    std::wstring m_viewType;
    long m_viewMode = MMCLV_VIEWSTYLE_REPORT;
    std::vector<ResultItem> m_results;
    std::vector<Column> m_columns;
    HRESULTITEM m_nextResultId = 1;
    std::map<int, VerbState> m_verbs;
    MMC_CONSOLE_VERB m_defaultVerb = MMC_VERB_NONE;
    std::vector<std::unique_ptr<CHeadlessToolbar>> m_toolbars;
    std::vector<CHeadlessToolbar*> m_attached;
    IExtendControlbar* m_controlbarOwner = nullptr;
    std::wstring m_statusText;
    std::wstring m_descriptionText;
    IDataObject* m_clipboard = nullptr;
    bool m_clipboardCut = false;
    ViewChange m_lastViewChange;
};
