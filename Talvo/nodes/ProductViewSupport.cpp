/*
 * Serves the computer and product nodes with a connection test, work on result-list rows, views
 * made by registered makers, and a menu with its toolbar. The makers sit in one process-wide
 * record that SetNodeViewMakers replaces; ShowLogFiles reads its viewer there, while MakeNodeView
 * is handed its maker by the caller. Both fall back to a message when the maker is empty. Result
 * rows carry a node's address as their parameter, written by InsertResultItem and cast back by
 * SelectShownItem. The menu and toolbar are built once from two constant tables.
 */
#include "ProductViewSupport.h"

#include "CConsoleResources.h"
#include "CManagementCenter.h"
#include "ComputerGroupResources.h"
#include "CServerConnection.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "ProductMessageIds.h"
#include "corlibw/CKvLogger.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// The view commands of menu 161 and toolbar 452 with their texts (menu
// text, then the tip after a line break) and button colours.
struct ViewCommand {
    long id;
    const wchar_t* text;
    uint32_t colour;
};
// The order here is the order of the menu entries and of the toolbar buttons. Row i also owns the
// 16 pixel columns from 16 * i in the button bitmap, so row 2 (error states) fills its square
// within columns 32 to 47.
const ViewCommand kViewCommands[] = {
    {32852, L"Product information\nShows the products with their versions", 0x2E7D32},
    {32916, L"Product status\nShows the products with their status", 0x1565C0},
    {32909, L"Error states\nShows the error states", 0xC62828},
    {32797, L"Events\nShows the events", 0xF9A825},
    {32816, L"Server tasks\nShows the server tasks", 0x6A1B9A},
    {32885, L"Pending operations\nShows the operations waiting for the agent", 0x00838F},
};

struct MenuCommand {
    long id;
    const wchar_t* text;
    const wchar_t* status;
};
const MenuCommand kComputerCommands[] = {
    {188, L"Reset error states", L"Clears the error states of the products on the selected nodes"},
    {32975, L"Contact the server now", L"Asks agents in pull mode to contact the server at once"},
    {32906, L"Node permissions...", L"Shows and changes the users' permissions on the node"},
    {32983, L"Automatic product installation...",
     L"Chooses the products that are installed on the node's computers by themselves"},
    {32858, L"New report...", L"Creates a report template for the node"},
    {166, L"Log files...", L"Shows the log files of the computer's agent"},
    {32959, L"Product settings...", L"Not offered for a single product"},
};

// A local static is built on the first call, so makers can be set even while other globals are
// still being initialised. Until then each maker is empty and errorStateItems is null.
NodeViewMakers& Makers() {
    static NodeViewMakers makers;
    return makers;
}

}  // namespace

// A connection that exists but is not connected counts as none, so callers need only the one null
// test.
CServerConnection* ConnectedServer(CManagementCenter* snapIn) {
    CStaticNode* root = snapIn ? snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

bool InsertResultItem(IConsole2* console, CHelperNode& item) {
    IResultData* results = console ? console->ResultData() : nullptr;
    if (!results) return false;
    RESULTDATAITEM row;
    row.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    // MMC asks for the text when it draws the row, and the parameter is the bare address of the
    // item. The item must therefore outlive its row.
    row.str = MMC_CALLBACK;
    row.nImage = item.ResultData().nImage;
    row.lParam = reinterpret_cast<LPARAM>(&item);
    return results->InsertItem(&row) == S_OK;
}

bool SelectShownItem(IConsole2* console, const std::function<bool(CBaseNodeItem* item)>& matches) {
    IResultData* results = console ? console->ResultData() : nullptr;
    if (!results) return false;
    std::vector<LPARAM> shown;
    // The list gives no count here: the first index that GetItem refuses ends the loop, and an
    // empty list leaves the vector empty.
    for (int index = 0;; ++index) {
        RESULTDATAITEM item;
        item.mask = RDI_PARAM | RDI_INDEX;
        item.nIndex = index;
        if (results->GetItem(&item) != S_OK) break;
        shown.push_back(item.lParam);
    }
    // The cast relies on each non-zero parameter being the address of a live CBaseNodeItem. Zero
    // parameters are passed over before the test sees them.
    const auto found = std::find_if(shown.begin(), shown.end(), [&](LPARAM param) {
        return param != 0 && matches(reinterpret_cast<CBaseNodeItem*>(param));
    });
    // Without a match the function leaves here, before any state is touched, so the old selection
    // stays.
    if (found == shown.end()) return false;
    // The match gains selection and focus and the other rows lose both. With rows A, B, C and a
    // match on B, A and C are cleared and B is set. A row that can no longer be found by its
    // parameter is skipped.
    for (LPARAM param : shown) {
        HRESULTITEM row = 0;
        if (results->FindItemByLParam(param, &row) != S_OK) continue;
        if (param == *found)
            results->ModifyItemState(0, row, LVIS_SELECTED | LVIS_FOCUSED, 0);
        else
            results->ModifyItemState(0, row, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    return true;
}

// The whole record is replaced. To change one maker, copy the record from GetNodeViewMakers, alter
// the copy and set that, or the other makers are lost.
void SetNodeViewMakers(NodeViewMakers makers) { Makers() = std::move(makers); }
const NodeViewMakers& GetNodeViewMakers() { return Makers(); }

void ShowLogFiles(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name, uint32_t productId) {
    if (!ConnectedServer(snapIn)) return;
    // The reference points into the shared record, so the makers must not be replaced while the
    // viewer runs.
    if (const auto& viewer = Makers().logFileViewer) {
        viewer(snapIn, nodeId, name, productId);
        return;
    }
    const std::wstring text = FormatText(MSG_NOT_AVAILABLE_YET, {L"The log-file viewer"});
    KVLOG(KvLogWarning, text);
    ShowMessageBox(GetDialogParentHwnd(), text, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
}

bool CUnavailableView::InsertColumns(IConsole2* console) {
    const std::wstring text = FormatText(MSG_NOT_AVAILABLE_YET, {m_name});
    KVLOG(KvLogWarning, text);
    if (console) console->SetStatusText(text.c_str());
    return false;
}

std::unique_ptr<CResultView> MakeNodeView(const NodeViewMakers::Maker& maker, const wchar_t* name,
                                          CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent,
                                          uint32_t productId) {
    // An empty maker and a maker that returns null end the same way, in the unavailable view, so
    // the caller does not have to test for null.
    std::unique_ptr<CResultView> view = maker ? maker(snapIn, nodeId, parent, productId) : nullptr;
    if (!view) view = std::make_unique<CUnavailableView>(name);
    return view;
}

void RegisterComputerResources() {
    // The initialiser of a local static runs once, so later calls return without building anything
    // again.
    static const bool registered = [] {
        // The groups' resources first, so that they never replace menu 161.
        RegisterComputerGroupResources();
        CConsoleResources& resources = CConsoleResources::Instance();
        std::vector<MenuResourceEntry> top;
        for (const MenuCommand& command : kComputerCommands) {
            top.push_back(MenuResourceEntry::Item(command.id, command.text));
            resources.SetString(static_cast<int>(command.id), command.status);
        }
        top.push_back(MenuResourceEntry::Separator());
        ToolbarResource toolbar;
        constexpr int32_t kSize = 16;
        // Six commands give a bitmap 96 pixels wide and 16 high. The resize below fills it with
        // zero, which stays as the frame around each square.
        toolbar.bitmap.width = kSize * static_cast<int32_t>(std::size(kViewCommands));
        toolbar.bitmap.height = kSize;
        toolbar.bitmap.pixels.resize(static_cast<size_t>(toolbar.bitmap.width) * kSize);
        for (size_t i = 0; i < std::size(kViewCommands); ++i) {
            const ViewCommand& command = kViewCommands[i];
            const std::wstring text = command.text;
            // The menu takes the part before the line break, such as "Events", while SetString
            // gets both parts. A text without a break would go into the menu whole.
            top.push_back(MenuResourceEntry::Item(command.id, text.substr(0, text.find(L'\n'))));
            resources.SetString(static_cast<int>(command.id), text);
            toolbar.commands.push_back(static_cast<int32_t>(command.id));
            // A filled square with a one-pixel frame of the background.
            for (int32_t y = 1; y < kSize - 1; ++y)
                for (int32_t x = 1; x < kSize - 1; ++x)
                    toolbar.bitmap
                        .pixels[static_cast<size_t>(y) * toolbar.bitmap.width + static_cast<size_t>(i) * kSize + x] =
                        command.colour;
        }
        top.push_back(MenuResourceEntry::Separator());
        top.push_back(MenuResourceEntry::Item(kNodeVerbPlaceholderId, kMenuPlaceholderText));
        MenuResource menu;
        menu.topLevel.push_back(MenuResourceEntry::Popup(0, L"Top", std::move(top)));
        resources.SetMenu(161, std::move(menu));
        resources.SetToolbar(452, std::move(toolbar));
        return true;
    }();
    (void)registered;
}
