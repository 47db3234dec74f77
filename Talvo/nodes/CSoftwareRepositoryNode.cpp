/*
 * Owns the package nodes and keeps them in step with the server. The list is read on first need,
 * by expanding the node or by a lookup, and m_loaded tells whether m_children stands for the
 * server's list. After that, OnSoftwareChange adds, removes or refreshes single nodes. While an
 * update dialog runs, changes are queued and replayed afterwards in order of arrival. Nodes that
 * leave the list are retired rather than destroyed at once, because one of their own methods may
 * still be running.
 */
#include "CSoftwareRepositoryNode.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "SoftwareMessageIds.h"
#include "SoftwareResources.h"
#include "corlibw/CKvLogger.h"
#include "mmc/IConsoleNameSpace2.h"
#include "mmc/IImageList.h"

#include <algorithm>

namespace {

constexpr const wchar_t* kShowRepository = L"SHOW_SWREPOS";

}  // namespace

// m_self holds a pointer to this node in shared storage. RunUpdate keeps a weak reference to it
// and can so tell, without touching a member, whether the node outlived the dialog.
CSoftwareRepositoryNode::CSoftwareRepositoryNode(CManagementCenter* snapIn)
    : CHelperNode(snapIn), m_self(std::make_shared<CSoftwareRepositoryNode*>(this)) {
    RegisterSoftwareResources();
    m_displayName = FormatText(MSG_REPOSITORY_NODE);
    m_scopeData.nImage = 110;
    m_scopeData.nOpenImage = 22;
    m_resultData.nImage = 110;
}

CSoftwareRepositoryNode::~CSoftwareRepositoryNode() {
    *m_self = nullptr;
    m_children.clear();
    m_retired.Clear();
}

CServerConnection* CSoftwareRepositoryNode::Connection() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

// Guards what the user gets to see: selecting a package, expanding the tree and refreshing the
// views. Loading the list does not depend on it, so name lookups work without the permission.
bool CSoftwareRepositoryNode::MayShow() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    return root && root->GetCurrentUserPermissions().HasPermission(kShowRepository);
}

HRESULT CSoftwareRepositoryNode::GetResultViewType(std::wstring& viewType, long* options) {
    // An empty view type asks the console for its standard list view.
    viewType.clear();
    if (options) *options = MMC_VIEW_OPTIONS_NONE;
    return S_OK;
}

HRESULT CSoftwareRepositoryNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) {
    switch (commandId) {
    case kAddSoftwarePackageCommand: AddSoftwarePackage(); break;
    case kUpdateSoftwareCommand: UpdateSoftware(); break;
    case kRepositoryConnectCommand:
        if (CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr)
            root->Command(CStaticNode::kConnectCommand, type);
        break;
    // The base class decides on handled for commands that are not listed here, hence the direct
    // return past the assignment below.
    default: return CHelperNode::ProcessCommand(commandId, handled, type);
    }
    handled = true;
    return S_OK;
}

HRESULT CSoftwareRepositoryNode::OnExpand(bool expanding, IConsole2*, HSCOPEITEM) {
    if (!expanding) return S_OK;
    LoadPackages();
    // The packages may have been loaded by a lookup long before the first expansion, and some may
    // have an item already; the test for scope item 0 prevents a second one. Static packages get
    // no tree item but stay in m_children, where lookups find them.
    for (const auto& child : m_children)
        if (!child->GetPackageRecord().isStatic && child->GetScopeItem() == 0) InsertChild(*child);
    return S_OK;
}

HRESULT CSoftwareRepositoryNode::OnShow(IConsole2* console, bool selecting) {
    CHelperNode::OnShow(console, selecting);
    if (selecting &&
        (!console || !InsertResultColumns(console->Header(), CSoftwareRepositoryResultViewer::LocalizedColumns())))
        return S_FALSE;
    return S_OK;
}

HRESULT CSoftwareRepositoryNode::OnRemoveChildren(IConsole2*) {
    DeleteChildren();
    return S_OK;
}

void CSoftwareRepositoryNode::DeleteChildren() {
    // The list is emptied before any node is retired, so a lookup made meanwhile finds none of
    // them. The tree items are not deleted here because the console removes them itself after this
    // notification; only the IDs are forgotten. With m_loaded false, the next need reads the list
    // from the server again.
    std::vector<std::unique_ptr<CSoftwareNode>> children = std::move(m_children);
    m_children.clear();
    for (auto& child : children) {
        child->ScopeData().ID = 0;
        m_retired.Retire(std::move(child));
    }
    m_loaded = false;
}

bool CSoftwareRepositoryNode::LoadPackages() {
    if (m_loaded) return true;
    CServerConnection* connection = Connection();
    if (!connection) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_NO_CONNECTION_FOR_REPOSITORY),
                       FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    std::vector<console::CSoftwarePackageInfo> packages;
    if (!connection->GetAllSoftware(packages)) return false;
    // Set only after a successful read, so a failed one is tried again at the next need. It is set
    // before the nodes are made, so a nested call returns at once instead of filling the list
    // twice.
    m_loaded = true;
    for (const console::CSoftwarePackageInfo& package : packages) GiveIcons(*MakeChild(package));
    return true;
}

CSoftwareNode* CSoftwareRepositoryNode::MakeChild(const console::CSoftwarePackageInfo& package) {
    m_children.push_back(std::make_unique<CSoftwareNode>(m_snapIn, package.name, package));
    return m_children.back().get();
}

void CSoftwareRepositoryNode::GiveIcons(CSoftwareNode& node) {
    IConsole2* console = m_snapIn ? m_snapIn->Console() : nullptr;
    IImageList* smallList = nullptr;
    IImageList* largeList = nullptr;
    if (console) {
        // A failed query counts as no list, and LoadIcons is called all the same. The lists are
        // released right after it, so a node must not hold on to them.
        if (console->QueryScopeImageList(&smallList) != S_OK) smallList = nullptr;
        if (console->QueryResultImageList(&largeList) != S_OK) largeList = nullptr;
    }
    node.LoadIcons(smallList, largeList);
    if (smallList) smallList->Release();
    if (largeList) largeList->Release();
}

void CSoftwareRepositoryNode::InsertChild(CSoftwareNode& node) {
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    // Without a scope item of its own the repository has no parent to offer. The child then keeps
    // item 0 and is inserted at the next expansion.
    if (!nameSpace || m_scopeData.ID == 0) return;
    if (node.InsertInto(nameSpace, m_scopeData.ID, false) != S_OK)
        KVLOG(KvLogInfo, L"Package " << node.GetPackageProductId() << L" could not be shown");
}

// Rebuilds m_packageView on each call, so the returned reference shows the list as of the last
// call and its elements do not survive the next one.
const std::vector<console::CSoftwarePackageInfo>& CSoftwareRepositoryNode::GetPackages() {
    LoadPackages();
    m_packageView.clear();
    for (const auto& child : m_children) m_packageView.push_back(child->GetPackageRecord());
    return m_packageView;
}

// The pointer leads into the node's own record. A later change of the package overwrites it, and
// it ends with the node, so it is for immediate use.
const console::CSoftwarePackageInfo* CSoftwareRepositoryNode::FindPackage(uint32_t softwareId) {
    LoadPackages();
    for (const auto& child : m_children)
        if (child->GetPackageProductId() == softwareId) return &child->GetPackageRecord();
    return nullptr;
}

bool CSoftwareRepositoryNode::FindSoftware(uint32_t softwareId, std::wstring& displayName, int32_t& kind) {
    const console::CSoftwarePackageInfo* package = FindPackage(softwareId);
    if (!package) return false;
    displayName = package->name;
    // Static wins over the setup flag: a static package with a setup is still kind 3.
    kind = package->isStatic ? kStaticPackageKind : (package->withInstaller ? 1 : 2);
    return true;
}

CSoftwareNode* CSoftwareRepositoryNode::FindChild(uint32_t softwareId) {
    if (!m_loaded) {
        IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
        // A user who sees the repository finds its packages in the tree.
        if (MayShow() && nameSpace && m_scopeData.ID != 0 && !HasBeenExpanded(nameSpace))
            nameSpace->Expand(m_scopeData.ID);
        LoadPackages();
    }
    for (const auto& child : m_children)
        if (!child->IsRemovedNode() && child->GetPackageProductId() == softwareId) return child.get();
    return nullptr;
}

// Reads the whole list from the server and picks one record, leaving m_children alone. The nodes'
// own records would be of no use here, as the call follows a report that they are out of date.
bool CSoftwareRepositoryNode::ReadPackage(uint32_t softwareId, console::CSoftwarePackageInfo& package) {
    CServerConnection* connection = Connection();
    std::vector<console::CSoftwarePackageInfo> packages;
    if (!connection || !connection->GetAllSoftware(packages)) return false;
    for (console::CSoftwarePackageInfo& candidate : packages)
        if (candidate.id == softwareId) {
            package = std::move(candidate);
            return true;
        }
    return false;
}

void CSoftwareRepositoryNode::SelectNode(CSoftwareNode& node) {
    // Cleared first, and also when the user may not see the node, so that one added package is
    // selected at most once.
    m_selectAfterAdd.reset();
    IConsole2* console = m_snapIn ? m_snapIn->Console() : nullptr;
    if (MayShow()) node.SelectInConsole(console);
}

void CSoftwareRepositoryNode::OnSoftwareChange(int32_t kind, uint32_t packageId, IConsole2* console) {
    // A deferred change is not yet entered in m_changes; that happens on its replay, so it is
    // recorded once.
    if (m_updating) {
        m_deferred.emplace_back(kind, packageId);
        return;
    }
    m_changes.emplace_back(kind, packageId);
    switch (kind) {
    case kPackageAdded: {
        // Has to be read before FindChild, which may load the list. A list loaded just now comes
        // from the server after the addition, so a package missing from it is not asked for again;
        // only an older list needs the single read.
        const bool wasLoaded = m_loaded;
        CSoftwareNode* node = FindChild(packageId);
        if (!node && wasLoaded) {
            console::CSoftwarePackageInfo package;
            if (!ReadPackage(packageId, package)) {
                KVLOG(KvLogDebug, L"Package " << packageId << L" was added, but the server does not list it");
                break;
            }
            node = MakeChild(package);
            GiveIcons(*node);
            IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
            // In a tree not yet expanded the node just waits in m_children, and OnExpand inserts
            // it later.
            if (!package.isStatic && nameSpace && HasBeenExpanded(nameSpace)) {
                InsertChild(*node);
                if (console && MayShow() && m_scopeData.ID != 0) UpdateAllViews(console, 2, 0);
            }
        }
        if (node && m_selectAfterAdd == packageId) SelectNode(*node);
        break;
    }
    case kPackageRemoved: {
        // A list that was never loaded has nothing to remove, and the next load will not contain
        // the package.
        if (!m_loaded) break;
        const auto found = std::find_if(m_children.begin(), m_children.end(), [&](const auto& child) {
            return !child->IsRemovedNode() && child->GetPackageProductId() == packageId;
        });
        if (found == m_children.end()) {
            KVLOG(KvLogDebug, L"Package " << packageId << L" was removed, but is not listed");
            break;
        }
        (*found)->RemoveFromRepository(*this);
        break;
    }
    case kPackageChanged: {
        if (!m_loaded) break;
        CSoftwareNode* node = FindChild(packageId);
        console::CSoftwarePackageInfo package;
        if (!node || !ReadPackage(packageId, package)) {
            KVLOG(KvLogDebug, L"Package " << packageId << L" changed, but is not listed");
            break;
        }
        node->ApplyRecord(package, console);
        // The icons come after the new record, which decides the variant, and before
        // UpdateScopeItem, which passes the resulting image on to the tree.
        GiveIcons(*node);
        if (IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr)
            if (node->GetScopeItem() != 0) node->UpdateScopeItem(nameSpace);
        break;
    }
    default: KVLOG(KvLogDebug, L"Software change of kind " << kind << L" for " << packageId << L" ignored"); break;
    }
}

bool CSoftwareRepositoryNode::TakeChild(CSoftwareNode* node) {
    const auto found =
        std::find_if(m_children.begin(), m_children.end(), [&](const auto& child) { return child.get() == node; });
    if (found == m_children.end()) return false;
    // Moved out before the erase, which would otherwise destroy the node while its
    // RemoveFromRepository is still running.
    std::unique_ptr<CSoftwareNode> taken = std::move(*found);
    m_children.erase(found);
    m_retired.Retire(std::move(taken));
    return true;
}

void CSoftwareRepositoryNode::AddSoftwarePackage() {
    const SoftwareDialogs& dialogs = GetSoftwareDialogs();
    if (!dialogs.choosePackageFile) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_SOFTWARE_DIALOG_MISSING), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::optional<std::wstring> path =
        dialogs.choosePackageFile(FormatText(MSG_SOFTWARE_PACKAGE_FILTER), FormatText(MSG_SOFTWARE_PACKAGE_TITLE));
    // No value and an empty path both end the command without a message.
    if (!path || path->empty()) return;
    CServerConnection* connection = Connection();
    if (!connection) return;
    console::CSoftwarePackageInfo added;
    bool replaced = false;
    {
        // The inner block ends the wait cursor before any question is shown.
        CWaitCursor wait;
        if (!connection->AddSoftwarePackage(*path, added, replaced)) return;
    }
    KVLOG(KvLogInfo, L"Package " << added.id << L" was " << (replaced ? L"updated" : L"added") << L" from " << *path);
    // The server reports the package (kind 8); its node is selected then.
    m_selectAfterAdd = added.id;
    const SoftwareMigrationRow* row = FindMigrationRow(added.id);
    // FindChild can load the repository here. olderAtHand implies a non-null row, on which the
    // branches below rely when they use row->olderIds.
    const bool olderAtHand = row && (FindChild(row->FirstOlder()) || FindChild(row->SecondOlder()));
    const intptr_t parent = GetDialogParentHwnd();
    // Four cases follow. A new package with an older one listed offers to copy the settings; a new
    // one without asks nothing. A replaced package with an older one opens the migration dialog,
    // where 1 copies, 2 removes and any other result leaves the settings alone. A replaced one
    // without asks whether to keep them, and anything but Yes removes them.
    if (!replaced && olderAtHand) {
        if (ShowMessageBox(parent, FormatText(MSG_SOFTWARE_COPY_OLDER_SETTINGS, {added.name}),
                           FormatText(MSG_SOFTWARE_QUESTION_CAPTION), MB_YESNO | MB_ICONQUESTION) == IDYES)
            connection->CopyProductSettings(row->olderIds, added.id);
    } else if (replaced && olderAtHand) {
        if (!dialogs.migration) {
            ShowMessageBox(parent, FormatText(MSG_SOFTWARE_MIGRATION_MISSING), FormatText(MSG_ERROR_CAPTION),
                           MB_OK | MB_ICONEXCLAMATION);
        } else {
            const int choice = dialogs.migration();
            if (choice == 1)
                connection->CopyProductSettings(row->olderIds, added.id);
            else if (choice == 2)
                connection->RemoveProductSettings(added.id);
        }
    } else if (replaced) {
        if (ShowMessageBox(parent, FormatText(MSG_SOFTWARE_KEEP_SETTINGS, {added.name}),
                           FormatText(MSG_SOFTWARE_QUESTION_CAPTION), MB_YESNO | MB_ICONQUESTION) != IDYES)
            connection->RemoveProductSettings(added.id);
    }
    // A package that was there before gets no kind 8, and one whose kind 8
    // came while the questions were open is listed already: its node is
    // selected now.
    if (m_selectAfterAdd && m_loaded)
        for (const auto& child : m_children)
            if (!child->IsRemovedNode() && child->GetPackageProductId() == added.id) {
                SelectNode(*child);
                break;
            }
}

void CSoftwareRepositoryNode::UpdateSoftware() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    LoadPackages();
    // Package 3 does not count, so a repository whose only package with a setup is that one gets
    // the message instead of the dialog.
    const bool updatable = std::any_of(m_children.begin(), m_children.end(), [](const auto& child) {
        return !child->IsRemovedNode() && child->GetPackageRecord().withInstaller &&
               child->GetPackageProductId() != kAgentPackageId;
    });
    if (!updatable) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_SOFTWARE_NOTHING_UPDATABLE),
                       FormatText(MSG_SOFTWARE_SERVER_CAPTION), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    RunUpdate(*connection, false, 0);
}

void CSoftwareRepositoryNode::RunUpdate(CServerConnection& connection, bool onePackage, uint32_t softwareId) {
    const auto& wait = GetSoftwareDialogs().updateWait;
    if (!wait) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_SOFTWARE_DIALOG_MISSING), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The dialog lets further commands in, so a second update started meanwhile ends here and
    // leaves the first one's queue alone.
    if (m_updating) return;
    m_updating = true;
    std::weak_ptr<CSoftwareRepositoryNode*> self = m_self;
    wait(connection, onePackage, softwareId);
    const auto alive = self.lock();
    // The node may have been destroyed during the dialog. No member may be touched before this
    // test, which is why the weak reference is a local copy.
    if (!alive || !*alive) return;
    // Reset before the replay, or OnSoftwareChange would queue every change again. The queue is
    // moved to a local first, so that changes deferred during the replay do not disturb the loop.
    // The order matters: for removed 12, then added 12, the old node goes and a new one is made.
    // The other way round, the addition would find the old node and the removal would then leave
    // none.
    m_updating = false;
    const std::vector<std::pair<int32_t, uint32_t>> pending = std::move(m_deferred);
    m_deferred.clear();
    IConsole2* console = m_snapIn ? m_snapIn->Console() : nullptr;
    for (const auto& [kind, packageId] : pending) OnSoftwareChange(kind, packageId, console);
}
