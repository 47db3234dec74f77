#pragma once
// What the computer and product nodes share for their result views: the
// logged-in connection, the insertion of a result item, and the views that
// other parts of the console make (events, server tasks, pending operations,
// the error-state items). Those parts register their makers here; a node
// made while one is missing shows a view that says so.

#include "CErrorStateView.h"
#include "CHelperNode.h"
#include "CResultView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CManagementCenter;
class CServerConnection;

// The logged-in connection of the snap-in's root, else null.
CServerConnection* ConnectedServer(CManagementCenter* snapIn);
// Inserts the item (text by callback, its result image, the item as
// parameter) into the console's result list; false when the console
// refused it.
bool InsertResultItem(IConsole2* console, CHelperNode& item);

// Something a view shows that a node can be asked about: the result-list
// changes its node passes on, and the selection of one of its entries.
class INodeViewEntries {
public:
    virtual ~INodeViewEntries() = default;
    // Code 1 a server task changed (data: the task record), 3 events
    // deleted (data: the event ids), 4 a server task removed (data: its id),
    // 5 a pending operation removed (data: the record).
    virtual void OnViewUpdate(IConsole2* console, LPARAM code, LONG_PTR data) = 0;
    // Selects the entry of the id in the console; false when none has it.
    virtual bool SelectEntry(uint32_t id, IConsole2* console) = 0;
};

// Selects the first item of the console's result list that the test
// accepts (and no other); false when none does.
bool SelectShownItem(IConsole2* console, const std::function<bool(CBaseNodeItem* item)>& matches);

struct NodeViewMakers {
    // (snap-in, computer's node id, the node that shows the view, product id
    // or 0xFFFFFFFF for every product)
    using Maker = std::function<std::unique_ptr<CResultView>(CManagementCenter* snapIn, uint32_t nodeId,
                                                             CHelperNode* parent, uint32_t productId)>;
    Maker events;
    Maker serverTasks;
    IErrorStateItemMaker* errorStateItems = nullptr;
    // The log-file viewer of a computer (product 0xFFFFFFFF) or of one of
    // its products, run modally.
    std::function<void(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name, uint32_t productId)>
        logFileViewer;
};

// Runs the log-file viewer, or says that it is not there yet.
void ShowLogFiles(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name, uint32_t productId);

void SetNodeViewMakers(NodeViewMakers makers);
const NodeViewMakers& GetNodeViewMakers();

// The view of a kind whose maker is missing: it sets no columns, shows the
// message 7982 with the view's name in the console's status line and logs it.
class CUnavailableView : public CVekViewsBase {
public:
    explicit CUnavailableView(std::wstring name) : m_name(std::move(name)) {}
    bool InsertColumns(IConsole2* console) override;
    bool Fill(IConsole2*) override { return false; }
    void Clear(IConsole2*) override {}

private:
    std::wstring m_name;
};

// The view that the maker gives, or the unavailable view under the name.
std::unique_ptr<CResultView> MakeNodeView(const NodeViewMakers::Maker& maker, const wchar_t* name,
                                          CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent,
                                          uint32_t productId);

// Menu 161 of computers and product nodes (the shared commands, the view
// commands, the log files, the node verbs' placeholder) and the view
// toolbar 452, entered into the console's resources on first use.
void RegisterComputerResources();
