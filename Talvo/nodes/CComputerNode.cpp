/*
 * Shows one computer, with its products as child nodes, and keeps both current as the server
 * reports changes. Products are read when the node is expanded; later changes pass through
 * TakeNodeChange, which first settles the list of products and then applies error levels and
 * states to them. Views 0 and 1 are the product list that OnShow fills itself, while the other
 * views belong to the view manager. The view number is shared through CProductNode, so switching
 * it on one computer switches it for the others too. Product nodes that go are handed to
 * m_released instead of being destroyed on the spot.
 */
#include "CComputerNode.h"

#include "CErrorStateView.h"
#include "CEventsView.h"
#include "CGroupNode.h"
#include "CManagementCenter.h"
#include "CPendingOpNode.h"
#include "CProductInfoView.h"
#include "CProductNode.h"
#include "CServerConnection.h"
#include "CSoftwareRepositoryNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "MultiSelection.h"
#include "NetworkBrowse.h"
#include "ProductMessageIds.h"
#include "ProductViewSupport.h"

#include "DataTypes/CConfigTreeItemErrorHelper.h"
#include "corlibw/CKvLogger.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr long kDisabled = MF_GRAYED | MF_DISABLED;
// MMC's option that keeps the scope children out of the result list.
constexpr long kExcludeScopeItemsFromList = 0x40;
constexpr uint32_t kAllProducts = 0xFFFFFFFF;
constexpr int32_t kNoState = -1;

console::ComputerDialogs& Dialogs() {
    static console::ComputerDialogs dialogs;
    return dialogs;
}

// The range includes both ends: 20006 and 20008 are busy codes, 20009 is not.
bool IsBusyCode(uint32_t code) { return code >= 20006 && code <= 20008; }

// Logs the text as well as showing it, so the failure leaves a trace after the box is closed.
void ShowError(const std::wstring& text) {
    KVLOG(KvLogWarning, text);
    ShowMessageBox(GetDialogParentHwnd(), text, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
}

// The product ids of a change ("SoftwareIDs", a comma list); false when
// the change has none.
bool ChangeProducts(const CConfigTree& data, std::vector<uint32_t>& ids) {
    const CConfigTree* list = data.GetChild(L"SoftwareIDs");
    // A missing list and an empty one differ: an empty text returns true with no ids, which tells
    // TakeNodeChange that the computer has no products left.
    if (!list) return false;
    const std::wstring text = list->GetString();
    size_t start = 0;
    // The test includes the end of the text, so an empty text runs through once and a last entry
    // without a comma is still read. "12,,40" gives 12 and 40, as the empty piece is passed over.
    while (start <= text.size()) {
        size_t end = text.find(L',', start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring piece = text.substr(start, end - start);
        if (!piece.empty()) {
            // std::stoul throws on text without a number and on a value out of range; catching it
            // here drops that one entry and lets the rest of the list be read.
            try {
                ids.push_back(static_cast<uint32_t>(std::stoul(piece)));
            } catch (const std::exception&) {
                KVLOG(KvLogDebug, L"A change names the product \"" << piece << L"\", which is no number");
            }
        }
        // At the last entry end equals the text's size, so start moves one past it and the loop
        // ends.
        start = end + 1;
    }
    return true;
}

}  // namespace

namespace console {

// The item starts with a child flag of 0, since no products are known yet; TakeNodeChange raises
// it when a change lists some. No view is registered under 1, because OnShow draws views 0 and 1
// as the product list. The views are made for all products of the computer, hence kAllProducts.
CComputerNode::CComputerNode(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name,
                             const std::wstring& hostName, bool pullKind, bool virtualGroupMember)
    : CComputerGroupBase(snapIn, nodeId, 3, virtualGroupMember), m_pullKind(pullKind) {
    m_viewer.SetHostName(hostName);
    RegisterComputerResources();
    SetUpItem(name, 0);
    const NodeViewMakers& makers = GetNodeViewMakers();
    m_viewManager.Register(0, std::make_unique<CProductInfoView>(snapIn, nodeId, kAllProducts));
    m_viewManager.Register(2, std::make_unique<CErrorStateView>(snapIn, nodeId, this, kAllProducts,
                                                                makers.errorStateItems));
    m_viewManager.Register(3, MakeNodeView(makers.events, L"The events list", snapIn, nodeId, this, kAllProducts));
    m_viewManager.Register(4, MakeNodeView(makers.serverTasks, L"The server tasks list", snapIn, nodeId, this,
                                           kAllProducts));
    m_viewManager.Register(5, std::make_unique<CPendingOpsView>(snapIn, nodeId, this, kAllProducts));
}

CComputerNode::~CComputerNode() = default;

void CComputerNode::SetDialogs(ComputerDialogs dialogs) { Dialogs() = std::move(dialogs); }

// The mode is kept by CProductNode for computers and products alike, so the same view stays chosen
// when the user moves between them.
uint32_t CComputerNode::GetCurrentView() { return CProductNode::GetViewMode(); }

IConsoleNameSpace2* CComputerNode::NameSpace() const { return m_snapIn ? m_snapIn->NameSpace() : nullptr; }

// The pointers are borrowed: m_products keeps ownership, and a later BuildProducts or
// ReleaseProducts can take the nodes out from under them.
std::vector<CProductNode*> CComputerNode::GetProducts() const {
    std::vector<CProductNode*> products;
    for (const auto& product : m_products) products.push_back(product.get());
    return products;
}

CProductNode* CComputerNode::FindProduct(uint32_t productId) const {
    for (const auto& product : m_products)
        if (product->GetProductId() == productId) return product.get();
    return nullptr;
}

HRESULT CComputerNode::GetResultViewType(std::wstring& viewType, long* options) {
    viewType.clear();
    const uint32_t view = GetCurrentView();
    long value = MMC_VIEW_OPTIONS_NONE;
    // View 3 gets multi-selection and leaves out the scope children, so the products do not mix
    // with its own entries. Views 0 and 1 get neither option, because there the products are the
    // list.
    if (view >= 2 && view <= 5) value |= MMC_VIEW_OPTIONS_MULTISELECT;
    if (view != 0 && view != 1) value |= kExcludeScopeItemsFromList;
    if (options) *options = value;
    return S_OK;
}

// Asks about this node alone, even during a multi-selection. After a true result, callers read the
// details from GetSoftwareInfo.
bool CComputerNode::SoftwareQuerySucceeds() { return m_contextMenuManager.CheckNode({GetNodeId()}, 0, -1); }

// Sets verbs only on selection; on deselection it just fetches and releases the interface. Paste
// and refresh are always offered, while cut, delete and rename need the permission on every
// selected node and properties need a single selection.
HRESULT CComputerNode::OnSelect(IConsole2* console, bool selecting, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    if (selecting) {
        verbs->SetVerbState(MMC_VERB_COPY, ENABLED, 1);
        verbs->SetVerbState(MMC_VERB_COPY, HIDDEN, 1);
        if (HasPermission(L"DELETE_COMPUTERS")) {
            for (MMC_CONSOLE_VERB verb : {MMC_VERB_CUT, MMC_VERB_DELETE, MMC_VERB_RENAME}) {
                verbs->SetVerbState(verb, ENABLED, 1);
                verbs->SetVerbState(verb, HIDDEN, 0);
            }
        }
        for (MMC_CONSOLE_VERB verb : {MMC_VERB_PASTE, MMC_VERB_REFRESH}) {
            verbs->SetVerbState(verb, ENABLED, 1);
            verbs->SetVerbState(verb, HIDDEN, 0);
        }
        if (!IsMultiSelectActive()) {
            verbs->SetVerbState(MMC_VERB_PROPERTIES, ENABLED, 1);
            verbs->SetVerbState(MMC_VERB_PROPERTIES, HIDDEN, 0);
        }
    }
    // QueryConsoleVerb hands out a counted COM reference, so each successful query needs this
    // release.
    verbs->Release();
    return S_OK;
}

void CComputerNode::ListProducts(IConsole2* console) {
    IResultData* results = console->ResultData();
    if (!results) return;
    for (const auto& product : m_products) {
        RESULTDATAITEM item;
        item.mask = RDI_STR | RDI_PARAM | RDI_IMAGE;
        // Marks the row as the product's scope item, so it stands for the tree node itself. The
        // text comes by callback, which is why OnShow stores versions and states before it calls
        // this method.
        item.bScopeItem = 1;
        item.str = MMC_CALLBACK;
        item.nImage = product->ResultData().nImage;
        item.lParam = reinterpret_cast<LPARAM>(product.get());
        // One failed insertion ends the listing; rows already inserted stay.
        if (results->InsertItem(&item) != S_OK) break;
    }
}

// For views 0 and 1 the order matters: the previous view is cleared, fresh data is stored in the
// product nodes, old rows are deleted, and only then are columns and rows inserted. A failed
// software query still lists the known products, only without fresh versions or states.
HRESULT CComputerNode::OnShow(IConsole2* console, bool selecting) {
    CComputerGroupBase::OnShow(console, selecting);
    if (!selecting || !console) return S_OK;
    const uint32_t view = GetCurrentView();
    if (view != 0 && view != 1) {
        m_viewManager.ShowView(view, console);
        return S_OK;
    }
    m_viewManager.ClearCurrentView(console);
    CWaitCursor wait;
    const bool queried = SoftwareQuerySucceeds();
    bool online = false;
    if (queried) {
        const auto& info = m_contextMenuManager.GetSoftwareInfo();
        // Counts as online only when the computer is reachable and the agent product is among its
        // products; the result helps choose the columns below.
        online = info && info->computerOnline &&
                 std::find(info->unionIds.begin(), info->unionIds.end(), CProductNode::kAgentProduct) !=
                     info->unionIds.end();
        if (CServerConnection* connection = Connection()) {
            if (view == 0) {
                std::vector<CModuleVersionRecord> versions;
                if (connection->GetNodeProductsVersionInfo(GetNodeId(), kAllProducts, versions)) {
                    for (const auto& product : m_products) {
                        // Records are matched by product id. A product without a record keeps the
                        // version it had.
                        const auto found = std::find_if(versions.begin(), versions.end(), [&](const auto& record) {
                            return record.productId == product->GetProductId();
                        });
                        if (found != versions.end()) product->SetVersion(found->version);
                    }
                }
            } else {
                std::vector<CProductStatusRecord> states;
                if (connection->GetNodeStatusInfo(GetNodeId(), states)) {
                    for (const auto& product : m_products) {
                        const auto found = std::find_if(states.begin(), states.end(), [&](const auto& record) {
                            return record.productId == product->GetProductId();
                        });
                        if (found != states.end()) product->SetStatus(*found);
                    }
                }
            }
        }
    }
    // Kept for UpdateMenuState, which greys commands that depend on the software information.
    m_softwareQueryFailed = !queried;
    console->ResultData()->DeleteAllRsltItems();
    if (!InsertResultColumns(console->Header(), CProductNodeResultViewer::Columns(view, online))) return S_FALSE;
    ListProducts(console);
    return S_OK;
}

HRESULT CComputerNode::OnExpand(bool expanding, IConsole2*, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    // The scope id must be stored before the products are loaded, because BuildProducts inserts
    // them below it and inserts nothing while it is 0.
    if (item != 0) m_scopeData.ID = item;
    LoadProducts();
    return S_OK;
}

// When the server gives no list, the present products stay as they are. Pending operations come
// last, so that newly made products get their busy image too.
bool CComputerNode::LoadProducts() {
    std::vector<uint32_t> installed;
    if (!m_contextMenuManager.GetInstalledProducts({GetNodeId()}, installed)) return false;
    BuildProducts(std::move(installed));
    RefreshPendingOperations();
    return true;
}

// Brings the children in line with the listed ids by difference. With products 1, 2 and 3 present
// and 2 and 4 listed, 1 and 3 leave the tree, 2 keeps its node and state, and only 4 is made. An
// empty list removes all products. The ids are taken by value because those already present are
// struck from the list on the way.
void CComputerNode::BuildProducts(std::vector<uint32_t> productIds) {
    IConsoleNameSpace2* nameSpace = NameSpace();
    // The children that stay keep their place; the others go.
    for (auto it = m_products.begin(); it != m_products.end();) {
        const auto listed = std::find(productIds.begin(), productIds.end(), (*it)->GetProductId());
        if (listed != productIds.end()) {
            productIds.erase(listed);
            ++it;
            continue;
        }
        if (nameSpace) (*it)->RemoveFromTree(nameSpace);
        // Ownership moves out before the erase, as erasing the element would otherwise destroy the
        // node at once; m_released takes it over instead.
        std::unique_ptr<CProductNode> released = std::move(*it);
        it = m_products.erase(it);
        m_released.Retire(std::move(released));
    }
    PurgeReleased();
    // Nothing new to make, so the server is spared the error queries below.
    if (productIds.empty()) return;

    CServerConnection* connection = Connection();
    std::vector<CErrorStateRecord> errorStates;
    std::vector<uint32_t> productErrors;
    if (connection) {
        // Queried once for the whole computer and matched to the products in the loop, instead of
        // once per product.
        connection->GetNodeErrorStateInfo(GetNodeId(), kAllProducts, errorStates);
        connection->GetNodeProductErrors(GetNodeId(), productErrors);
    }
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CSoftwareRepositoryNode* repository = root ? root->GetSoftwareRepositoryNode() : nullptr;
    for (uint32_t productId : productIds) {
        std::wstring name;
        int32_t kind = 0;
        std::unique_ptr<CProductNode> product;
        if (repository && repository->FindSoftware(productId, name, kind)) {
            product = std::make_unique<CProductNode>(m_snapIn, GetNodeId(), productId, name, m_pullKind,
                                                     IsVirtualGroupMember());
        } else {
            product =
                std::make_unique<CProductNode>(m_snapIn, GetNodeId(), productId, m_pullKind, IsVirtualGroupMember());
            // Remembers that a product was made without a name from the repository, so that
            // RebuildProductsIfNeeded can try again once the repository knows it.
            m_madeUnnamed = true;
        }
        product->ScopeData().relativeID = m_scopeData.ID;
        // Level 4 goes in first and the error-state records follow, so a record's own level is
        // applied over it.
        if (std::find(productErrors.begin(), productErrors.end(), productId) != productErrors.end())
            product->StateIcon().SetErrorLevel(4);
        for (const CErrorStateRecord& record : errorStates)
            if (record.productId == productId) product->StateIcon().SetErrorLevel(static_cast<int32_t>(record.level));
        // The raw pointer stays usable after the move, since the node itself does not change
        // address when its unique_ptr goes into the vector.
        CProductNode* added = product.get();
        m_products.push_back(std::move(product));
        if (nameSpace && m_scopeData.ID != 0) {
            // The images have to be in the scope data before the insertion, which uses that data.
            // A failed insertion is only logged, and the product remains in m_products.
            added->StateIcon().SetImages(added->ScopeData(), added->ResultData());
            if (added->InsertInto(nameSpace, m_scopeData.ID, false) != S_OK)
                KVLOG(KvLogInfo, L"Product " << productId << L" could not be shown below computer " << GetNodeId());
            added->UpdateStateIcon(nullptr);
        }
    }
}

// Replaces all products once the repository can name at least one that was unknown. A true result
// tells TakeNodeChange that the list has just been reloaded, so it does not build it again from
// the change.
bool CComputerNode::RebuildProductsIfNeeded() {
    if (!m_madeUnnamed) return false;
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CSoftwareRepositoryNode* repository = root ? root->GetSoftwareRepositoryNode() : nullptr;
    if (!repository) return false;
    const bool known = std::any_of(m_products.begin(), m_products.end(), [&](const auto& product) {
        std::wstring name;
        int32_t kind = 0;
        return product->IsUnknown() && repository->FindSoftware(product->GetProductId(), name, kind);
    });
    if (!known) return false;
    IConsoleNameSpace2* nameSpace = NameSpace();
    // The second argument 0 makes MMC delete only the items below the computer and keep the
    // computer's own. This comes before ReleaseProducts, while the nodes behind those items still
    // stand in m_products.
    if (nameSpace && m_scopeData.ID != 0) nameSpace->DeleteItem(m_scopeData.ID, 0);
    ReleaseProducts();
    // Reset before loading, because BuildProducts sets it again if some product is still unknown.
    m_madeUnnamed = false;
    LoadProducts();
    return true;
}

void CComputerNode::ReleaseProducts() {
    // The list is moved out first, so m_products is already empty while the nodes are retired.
    std::vector<std::unique_ptr<CProductNode>> products = std::move(m_products);
    m_products.clear();
    for (auto& product : products) {
        // The tree items are gone or going; an id of 0 keeps later icon updates from writing to
        // them.
        product->ScopeData().ID = 0;
        m_released.Retire(std::move(product));
    }
}

void CComputerNode::PurgeReleased() { m_released.Purge(); }

// Only the node objects are given up here; no tree item is deleted, unlike in BuildProducts.
HRESULT CComputerNode::OnRemoveChildren(IConsole2*) {
    ReleaseProducts();
    m_madeUnnamed = false;
    return S_OK;
}

void CComputerNode::RefreshPendingOperations(bool busy) {
    // An idle computer costs no server call: with busy false and an idle icon this returns at
    // once. Callers that know of a busy state before the icon shows it pass true.
    if (!(busy || m_stateIcon.IsBusy()) || m_products.empty()) return;
    CServerConnection* connection = Connection();
    std::vector<CPendingOpRecord> operations;
    if (!connection || !connection->GetAllPendingOps(GetNodeId(), operations)) return;
    for (const auto& product : m_products) {
        const bool pending = std::any_of(operations.begin(), operations.end(), [&](const CPendingOpRecord& record) {
            return record.productId == product->GetProductId();
        });
        // Set for every product, so a product whose last operation has ended loses its busy image
        // in the same pass.
        product->StateIcon().SetBusyImage(pending);
        product->UpdateStateIcon(nullptr);
    }
}

// The products are updated as well as the computer, because the console may be showing one of them
// instead.
void CComputerNode::UpdateViews() {
    IConsole2* console = m_snapIn ? m_snapIn->Console() : nullptr;
    if (!console) return;
    for (const auto& product : m_products) product->UpdateAllViews(console, 2, 0);
    UpdateAllViews(console, 2, 0);
}

// Beyond the tree item, the views listing this computer are told too. Without a scope id neither
// happens, and only the stored images change.
bool CComputerNode::UpdateStateIcon(IConsole2*) {
    m_stateIcon.SetImages(m_scopeData, m_resultData);
    if (!m_snapIn || m_scopeData.ID == 0) return false;
    const bool updated = UpdateScopeItem(m_snapIn->NameSpace());
    UpdateAllViewsOfResult(m_snapIn->Console());
    return updated;
}

// A state for all products touches the computer's icon alone. A state for one product sets the
// computer's icon and that product's, or the agent's if the product is not listed: with product 7
// absent, the agent takes its state. The icon is redrawn only when SetState reports true.
void CComputerNode::SetNodeState(int32_t code, uint32_t productId) {
    m_viewer.SetAgentState(code);
    if (productId == kAllProducts) {
        if (m_stateIcon.SetState(code)) UpdateStateIcon(nullptr);
        return;
    }
    if (m_stateIcon.SetState(code)) UpdateStateIcon(nullptr);
    CProductNode* product = FindProduct(productId);
    if (!product) product = FindProduct(CProductNode::kAgentProduct);
    if (product && product->StateIcon().SetState(code)) product->UpdateStateIcon(nullptr);
    // A known state reported for some other product also ends an unknown mark on the agent.
    if (productId != CProductNode::kAgentProduct && code != CNodeIconHelper::kUnknownState) {
        if (CProductNode* agent = FindProduct(CProductNode::kAgentProduct)) {
            agent->StateIcon().ClearUnknown();
            agent->UpdateStateIcon(nullptr);
        }
    }
}

// A level for all products sets the computer's icon, and level 0 also clears every product; a
// level above 0 leaves the products alone. A level for one product changes only that product's
// icon.
void CComputerNode::SetErrorLevel(int32_t level, uint32_t productId) {
    m_viewer.SetProductState(level);
    if (productId == kAllProducts) {
        m_stateIcon.SetErrorLevel(level);
        UpdateStateIcon(nullptr);
        if (level == 0) {
            for (const auto& product : m_products) {
                product->StateIcon().SetErrorLevel(0);
                product->UpdateStateIcon(nullptr);
            }
        }
    } else if (CProductNode* product = FindProduct(productId)) {
        product->StateIcon().SetErrorLevel(level);
        product->UpdateStateIcon(nullptr);
    }
    // View 2 is redrawn here, so callers leave it out of their own redraw.
    if (GetCurrentView() == 2) UpdateViews();
}

HRESULT CComputerNode::OnRefresh(IConsole2*) {
    CServerConnection* connection = Connection();
    if (!connection) return S_OK;
    const uint32_t view = GetCurrentView();
    // In views 0 and 1 the computer's information is requested asynchronously and nothing is
    // redrawn yet; the other views are redrawn at once.
    if (!m_removed && (view == 0 || view == 1)) {
        connection->GetComputerInfoAsync(GetNodeId(), false);
        return S_OK;
    }
    UpdateViews();
    return S_OK;
}

// The running scope covers both the software query and the question, and it is opened only once a
// connection exists. The query's result picks the question's wording.
HRESULT CComputerNode::OnDelete(IConsole2*) {
    CServerConnection* connection = Connection();
    if (!connection) return S_OK;
    RunningScope running(*this);
    const uint32_t question = SoftwareQuerySucceeds() ? MSG_DELETE_COMPUTER_WITH_PRODUCTS : MSG_DELETE_COMPUTER;
    if (ShowMessageBox(GetDialogParentHwnd(), FormatText(question), FormatText(MSG_QUESTION_CAPTION),
                       MB_YESNO | MB_ICONQUESTION) == IDNO)
        return S_OK;
    // The node goes when the server's deletion change arrives.
    if (connection->DeleteNode(GetNodeId())) {
        KVLOG(KvLogDebug, L"Computer " << GetNodeId() << L" was deleted on the server");
        NetworkBrowse::RefreshNetworkEntries(m_snapIn);
    }
    return S_OK;
}

// Shows its own dialog instead of MMC's property sheet, so each path returns S_FALSE, even after
// the host name was changed: no pages were added.
HRESULT CComputerNode::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR, IUnknown*, DATA_OBJECT_TYPES) {
    CServerConnection* connection = Connection();
    if (!connection) return S_FALSE;
    RunningScope running(*this);
    std::wstring hostName;
    if (!connection->GetNodeHostName(GetNodeId(), hostName)) return S_FALSE;
    const auto& dialog = Dialogs().hostName;
    if (!dialog) {
        ShowError(FormatText(MSG_HOST_NAME_DIALOG_MISSING));
        return S_FALSE;
    }
    // A copy, because a change from the server may replace m_displayName while the dialog is open.
    const std::wstring name = m_displayName;
    if (!dialog(FormatText(MSG_COMPUTER_PROPERTIES_TITLE), name, hostName)) return S_FALSE;
    // The dialog may have outlived the node's place in the tree.
    if (m_removed) return S_FALSE;
    // The connection is fetched anew, since the one found before the dialog may have been lost in
    // the meantime.
    if (CServerConnection* still = Connection()) still->RenameNodeHostName(GetNodeId(), hostName);
    return S_FALSE;
}

// The cheap tests come first: the kind of item, then the permissions, and only then the software
// query. The cast also turns away a null source.
HRESULT CComputerNode::OnQueryPaste(IConsole2*, CBaseNodeItem* source) {
    const auto* package = dynamic_cast<const ISoftwarePackageItem*>(source);
    if (!package || !HasPermission(L"BROWSE_NODES") || !HasPermission(kInstallProducts)) return S_FALSE;
    if (!SoftwareQuerySucceeds()) return S_FALSE;
    const auto& info = m_contextMenuManager.GetSoftwareInfo();
    const uint32_t productId = package->GetPackageProductId();
    const auto has = [productId](const std::vector<uint32_t>& ids) {
        return std::find(ids.begin(), ids.end(), productId) != ids.end();
    };
    // A package that the computer's system takes and that it does not have.
    return info && has(info->osMatching) && !has(info->unionIds) ? S_OK : S_FALSE;
}

HRESULT CComputerNode::OnPaste(IConsole2*, CBaseNodeItem* source) {
    const auto* package = dynamic_cast<const ISoftwarePackageItem*>(source);
    if (!package) return S_FALSE;
    // The product's set-up on this computer, as the set-up verb runs it.
    RunningScope running(*this);
    m_contextMenuManager.RunSetup(package->GetPackageProductId(), {GetNodeId()});
    return S_OK;
}

HRESULT CComputerNode::AddMenuItems(IContextMenuCallback* callback, long* insertionAllowed, DATA_OBJECT_TYPES type) {
    NodeBusyScope busy(*this);
    // Must run before the base class builds the menu, because UpdateMenuState reads this flag for
    // the entries being added.
    m_softwareQueryFailed = !SoftwareQuerySucceeds();
    return CComputerGroupBase::AddMenuItems(callback, insertionAllowed, type);
}

void CComputerNode::UpdateMenuState(long commandId, const std::wstring& text, long& flags) {
    // The base rules run first and this method only adds flags, so an entry greyed there stays
    // greyed.
    CComputerGroupProductBase::UpdateMenuState(commandId, text, flags);
    // These commands work on one computer only. The return also keeps view entries from being
    // checked during a multi-selection.
    if (IsMultiSelectActive()) {
        switch (commandId) {
        case kLogFilesCommand:
        case 32797:
        case 32816:
        case 32852:
        case kReportCommand:
        case 32885:
        case 32905:
        case 32916:
        case 32982:
        case 32983: flags |= kDisabled; break;
        default: break;
        }
        return;
    }
    const auto view = std::find(std::begin(kViewCommands), std::end(kViewCommands), commandId);
    if (view != std::end(kViewCommands)) {
        // A command's position in kViewCommands is its view number: the entry at index 3 is
        // checked while view 3 is current.
        if (static_cast<uint32_t>(view - std::begin(kViewCommands)) == GetCurrentView()) flags |= MF_CHECKED;
        switch (commandId) {
        case 32816:
        case 32852:
        case 32916:
            if (m_softwareQueryFailed) flags |= kDisabled;
            break;
        case 32797: {
            CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
            // This right is taken from the user's permissions at the root node, not from the
            // permissions on this node.
            if (m_softwareQueryFailed || !root || !root->GetCurrentUserPermissions().HasPermission(L"SHOW_EVENTS"))
                flags |= kDisabled;
            break;
        }
        case 32885:
            if (!m_stateIcon.IsBusy()) flags |= kDisabled;
            break;
        default: break;
        }
        return;
    }
    if (commandId == kReportCommand) {
        CServerConnection* connection = Connection();
        std::vector<ReportTemplateInfoRecord> types;
        // The server is asked at this point, so the entry is enabled only if at least one report
        // type is on offer now.
        if (!connection || !connection->GetReportTemplateInfo(GetNodeId(), kAllProducts, false, types) || types.empty())
            flags |= kDisabled;
    }
}

// A view command stores the shared mode and redraws, and the node's own commands run next. A node
// verb that the menu manager does not handle goes on to the base class, as does any other id.
HRESULT CComputerNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) {
    const auto view = std::find(std::begin(kViewCommands), std::end(kViewCommands), commandId);
    if (view != std::end(kViewCommands)) {
        CProductNode::SetViewMode(static_cast<uint32_t>(view - std::begin(kViewCommands)));
        UpdateViews();
        handled = true;
        return S_OK;
    }
    switch (commandId) {
    case kResetErrorsCommand: ResetErrorStates(); break;
    case kReportCommand: CreateReportForNode(); break;
    case kPermissionsCommand: EditNodePermissions(); break;
    case kTriggerPullCommand: TriggerPull(); break;
    case kAutoInstallCommand: EditAutomaticProductInstallation(); break;
    case kLogFilesCommand: ShowLogFiles(m_snapIn, GetNodeId(), m_displayName, kAllProducts); break;
    default:
        if (CNodeContextMenuManager::IsNodeVerb(commandId)) {
            std::vector<uint32_t> nodeIds;
            GetSelectedNodeIds(nodeIds);
            const HRESULT result = m_contextMenuManager.ProcessNodeVerb(commandId, nodeIds, handled);
            if (handled) return result;
        }
        return CComputerGroupBase::ProcessCommand(commandId, handled, type);
    }
    handled = true;
    return S_OK;
}

// The order matters: the product list is settled first, so the error level and state that follow
// can find a product this same change has just added. The state comes last.
void CComputerNode::TakeNodeChange(const CAsyncChangeRecord& change, bool takeData, bool hostName) {
    IConsoleNameSpace2* nameSpace = NameSpace();
    std::vector<uint32_t> products;
    const bool listsProducts = ChangeProducts(change.data, products);
    if (HasBeenExpanded(nameSpace)) {
        // A rebuild already reloads the list from the server, so the change's own list is used
        // only when none took place. It may be empty, and then all products go.
        if (!RebuildProductsIfNeeded() && listsProducts) BuildProducts(products);
    } else if (!products.empty()) {
        // Before the first expansion no nodes are made; the expand mark is enough, and OnExpand
        // loads the products when the user opens the computer.
        SetHasChildren(nameSpace, true);
    }
    if (takeData) m_viewer.Update(change.data);
    // The error helper takes a pointer to a tree it may modify, so it gets a copy of the constant
    // change.
    CConfigTree data = change.data;
    CConfigTreeItemErrorHelper errors(&data);
    if (errors.HasErrorLevel()) SetErrorLevel(static_cast<int32_t>(errors.GetErrorLevel()), errors.GetProductID());
    if (hostName) {
        const CConfigTree* netName = change.data.GetChild(L"NodeInfoTagNetName");
        // An empty name in the change leaves the known host name in place.
        if (netName && !netName->GetString().empty()) m_viewer.SetHostName(netName->GetString());
        // The icon takes its new state only further down, so the change's own code is tested too:
        // with code 20007 and an idle icon the operations are still read, and true carries that
        // knowledge along.
        if (IsBusyCode(change.state) || m_stateIcon.IsBusy()) RefreshPendingOperations(true);
    }
    // A state of -1, held as 0xFFFFFFFF in the unsigned field, means the change carries none, and
    // the present state stays.
    if (change.state != static_cast<uint32_t>(kNoState))
        SetNodeState(static_cast<int32_t>(change.state), change.productId);
}

// Kind 7 only redraws. An unknown state is applied by itself, without reading the rest of the
// change, so the products and texts last known stay on show. Kind 2 also brings the host name.
// False is returned only for a node already removed.
bool CComputerNode::OnNodeChanged(const CAsyncChangeRecord& change) {
    if (m_removed) return false;
    if (change.kind == 7) {
        UpdateViews();
        return true;
    }
    if (change.state == static_cast<uint32_t>(CNodeIconHelper::kUnknownState)) {
        SetNodeState(CNodeIconHelper::kUnknownState, change.productId);
        return true;
    }
    TakeNodeChange(change, true, change.kind == 2);
    const uint32_t view = GetCurrentView();
    // Views 2, 3 and 4 are left out; for view 2, SetErrorLevel has already redrawn if the change
    // held an error level.
    if (view != 2 && view != 3 && view != 4) UpdateViews();
    return true;
}

bool CComputerNode::OnNodeInfoUpdate(const CAsyncChangeRecord& change) {
    if (m_removed) return false;
    // The viewer takes the new data, but the host name and the pending operations are left alone.
    TakeNodeChange(change, true, false);
    const uint32_t view = GetCurrentView();
    if (view != 2 && view != 3 && view != 4) UpdateViews();
    return true;
}

bool CComputerNode::OnNodeStatusUpdate(const CAsyncChangeRecord& change) {
    if (m_removed) return false;
    // Only products, error level and state are taken over; the viewer's texts stay, and there is
    // no general redraw.
    TakeNodeChange(change, false, false);
    return true;
}

bool CComputerNode::OnNodeErrors(const CConfigTree& errors) {
    if (m_removed) return false;
    CConfigTree data = errors;
    CConfigTreeItemErrorHelper helper(&data);
    SetErrorLevel(static_cast<int32_t>(helper.GetErrorLevel()), helper.GetProductID());
    // SetErrorLevel has just redrawn view 2, so this covers the other views without doing it
    // twice.
    if (GetCurrentView() != 2) UpdateViews();
    return true;
}

bool CComputerNode::OnNodeRemoved(const CAsyncChangeRecord&) {
    // A computer without a scope item has nothing to take out of the tree, and one already removed
    // is not removed again.
    if (m_removed || m_scopeData.ID == 0) return false;
    NetworkBrowse::RefreshNetworkEntries(m_snapIn);
    // Comes last, and no member is used after it, since the group gives up this node here.
    RemoveNodeFromGroup(*this);
    return true;
}

void CComputerNode::LeaveTree() {
    CComputerGroupBase::LeaveTree();
    // The products stay in m_products but are marked removed along with their computer, so code
    // still holding one can tell.
    for (auto& product : m_products) product->MarkRemoved();
}

void CComputerNode::OnViewUpdate(IConsole2* console, LPARAM data, LONG_PTR hint) {
    CComputerGroupBase::OnViewUpdate(console, data, hint);
    // The lists are touched only if this node is the one shown in that console; the base class has
    // had the update either way.
    if (!console || !IsShownIn(console)) return;
    PassViewUpdateToShownList(console, data, hint, GetCurrentView());
}

}  // namespace console
