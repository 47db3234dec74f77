#pragma once
// The console host without a window: the scope tree shared by every view,
// and the views (CHeadlessView), each with its own component. It keeps the
// rules that snap-ins rely on: an item is expanded (MMCN_EXPAND) once, a
// view change reaches every view, a data object that the host asked for is
// released again.
//
//     CHeadlessHost host(snapIn);        // IComponentData of the snap-in
//     host.Start();                      // root item, first view
//     host.Expand(host.Root());
//     CHeadlessView& view = host.View(0);

#include "mmc/IComponentData.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CHeadlessView;

class CHeadlessHost : public IConsoleNameSpace2 {
public:
    struct ScopeItem {
        HSCOPEITEM id = 0;
        HSCOPEITEM parent = 0;
        std::vector<HSCOPEITEM> children;
        LPARAM cookie = 0;
        std::wstring name;  // when not taken from the snap-in
        bool callbackName = false;
        int32_t image = 0;
        int32_t openImage = 0;
        uint32_t state = 0;
        int32_t cChildren = 0;
        bool expandedOnce = false;
    };
    // A message box shown through a view: the service answers it.
    struct MessageBoxCall {
        std::wstring text;
        std::wstring title;
        unsigned style = 0;
    };
    using MessageBoxService = std::function<int(const MessageBoxCall&)>;

    explicit CHeadlessHost(IComponentData* snapIn);
    ~CHeadlessHost() override;
    CHeadlessHost(const CHeadlessHost&) = delete;
    CHeadlessHost& operator=(const CHeadlessHost&) = delete;

    // Makes the root item (cookie 0) and the first view and initialises the
    // snap-in; the root's name comes from the snap-in.
    HRESULT Start();
    // Destroys the components and the snap-in (also done by the destructor).
    void Stop();

    HSCOPEITEM Root() const { return m_root; }
    const ScopeItem* Item(HSCOPEITEM id) const;
    std::vector<HSCOPEITEM> Children(HSCOPEITEM id) const;
    // The display name of a scope item (asked of the snap-in when it gave
    // MMC_CALLBACK).
    std::wstring DisplayName(HSCOPEITEM id) const;
    // The child of parent with that display name, else 0.
    HSCOPEITEM FindChild(HSCOPEITEM parent, const std::wstring& name) const;
    // The item with that cookie, else 0.
    HSCOPEITEM FindByCookie(LPARAM cookie) const;

    // A further view (its own IConsole2 and component); its index.
    size_t OpenView();
    size_t ViewCount() const { return m_views.size(); }
    CHeadlessView& View(size_t index) { return *m_views.at(index); }

    IComponentData* SnapIn() const { return m_snapIn; }
    // Asks the snap-in for the data object of a scope item.
    IDataObject* ScopeDataObject(HSCOPEITEM id);

    // Message boxes: the service (default: IDOK) and every box shown so far.
    void SetMessageBoxService(MessageBoxService service) { m_messageBoxService = std::move(service); }
    const std::vector<MessageBoxCall>& MessageBoxes() const { return m_messageBoxes; }
    int ShowMessageBox(const MessageBoxCall& call);

    // Every view's component gets MMCN_VIEW_CHANGE.
    HRESULT NotifyAllViews(IDataObject* dataObject, LPARAM data, LONG_PTR hint);

    // IConsoleNameSpace2
    HRESULT InsertItem(SCOPEDATAITEM* item) override;
    HRESULT DeleteItem(HSCOPEITEM item, long fDeleteThis) override;
    HRESULT SetItem(SCOPEDATAITEM* item) override;
    HRESULT GetItem(SCOPEDATAITEM* item) override;
    HRESULT GetChildItem(HSCOPEITEM item, HSCOPEITEM* pItemChild, MMC_COOKIE* pCookie) override;
    HRESULT GetNextItem(HSCOPEITEM item, HSCOPEITEM* pItemNext, MMC_COOKIE* pCookie) override;
    HRESULT GetParentItem(HSCOPEITEM item, HSCOPEITEM* pItemParent, MMC_COOKIE* pCookie) override;
    HRESULT Expand(HSCOPEITEM item) override;

private:
    void RemoveSubtree(HSCOPEITEM id);

    IComponentData* m_snapIn;
    std::map<HSCOPEITEM, ScopeItem> m_items;
    std::vector<std::unique_ptr<CHeadlessView>> m_views;
    HSCOPEITEM m_root = 0;
    HSCOPEITEM m_nextId = 1;
    bool m_started = false;
    MessageBoxService m_messageBoxService;
    std::vector<MessageBoxCall> m_messageBoxes;
};
