/*
 * Keeps one package of the software repository as a tree node and fills its result pane. Showing
 * the node tries to create the configuration control and falls back to a one-row summary. Commands
 * and deletion are only requests to the server: the node itself changes when the repository node
 * passes on what the server reports, through ApplyRecord, LoadIcons and RemoveFromRepository. The
 * shared current-node pointer of CKvSoftwareConfigHelper names this node while its control is
 * shown, so each way out of that state clears it.
 */
#include "CSoftwareNode.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CSoftwareRepositoryNode.h"
#include "CStaticNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "SoftwareMessageIds.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"
#include "mmc/IConsoleVerb.h"
#include "mmc/IHeaderCtrl.h"
#include "mmc/IResultData.h"

#include "KvCommon/Md5Digest.h"

#include <algorithm>
#include <filesystem>

namespace {

// The root group's id in the server's tree.
constexpr uint32_t kRootGroupNodeId = 0;

// The variant a package shows: the brightened icon when it has no setup.
int32_t PackageVariant(const console::CSoftwarePackageInfo& package) { return package.withInstaller ? 0 : 1; }

}  // namespace

CSoftwareNode::CSoftwareNode(CManagementCenter* snapIn, const std::wstring& name,
                             const console::CSoftwarePackageInfo& record)
    : CHelperNode(snapIn, kIconKind), m_viewer(name, record), m_package(record) {
    RegisterSoftwareResources();
    m_displayName = name;
    // MMC_CALLBACK makes the console ask for the text when it draws, so a new m_displayName needs
    // no new string here. A child count of 0 takes away the expand sign. Both lParam values hold
    // this object's address, so the node must stay at that address as long as the console has an
    // item for it.
    m_scopeData.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_PARAM | SDI_CHILDREN;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.cChildren = 0;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
    ApplyImages();
}

// The shared pointer does not own the node, so it would dangle if the node went while its control
// is the current one.
CSoftwareNode::~CSoftwareNode() {
    if (CKvSoftwareConfigHelper::GetCurrentSoftwareNode() == this)
        CKvSoftwareConfigHelper::SetCurrentSoftwareNode(nullptr);
}

// Looked up anew on each call and null unless connected, so callers test one pointer. The result
// should not be kept across a dialog, during which the connection can drop.
CServerConnection* CSoftwareNode::Connection() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

HRESULT CSoftwareNode::GetResultViewType(std::wstring& viewType, long* options) {
    // Without a control for this system the pane lists the package instead.
    viewType = HasHostedControl(kSoftwareConfigClassId) ? std::wstring(kSoftwareConfigClassId) : std::wstring();
    if (options) *options = MMC_VIEW_OPTIONS_NONE;
    return S_OK;
}

// A column without text comes back as a null pointer, from which no std::wstring may be built.
std::wstring CSoftwareNode::GetResultPaneColInfo(int column) {
    const wchar_t* text = m_viewer.GetColumnText(column);
    return text ? std::wstring(text) : std::wstring();
}

HRESULT CSoftwareNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES) {
    handled = true;
    // The update dialog can outlast the node's place in the tree: RunUpdate replays the waiting
    // changes before it returns, and a removal among them retires this very node. The busy scope
    // marks the handler as running, so that the retired node is not destroyed beneath it.
    NodeBusyScope busy(*this);
    switch (commandId) {
    case kUpdatePackageCommand: {
        CServerConnection* connection = Connection();
        CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
        CSoftwareRepositoryNode* repository = root ? root->GetSoftwareRepositoryNode() : nullptr;
        if (connection && repository) repository->RunUpdate(*connection, true, m_package.id);
        return S_OK;
    }
    case kProductUpdateCommand: {
        // The product's update on every computer of the tree that has it:
        // below the root group, which holds them all. A refusal is shown by
        // the connection.
        CServerConnection* connection = Connection();
        if (!connection) return S_OK;
        CWaitCursor wait;
        if (connection->UpdateProduct(kRootGroupNodeId, m_package.id))
            KVLOG(KvLogInfo,
                  L"The update of product " << m_package.id << L" was started on the computers that have it");
        return S_OK;
    }
    default: return S_OK;
    }
}

// Works only on the verbs of a selection; on deselection they stay as they are. The verb interface
// is released on both paths. Delete and cut end up enabled and visible, copy enabled but hidden.
HRESULT CSoftwareNode::OnSelect(IConsole2* console, bool selecting, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    if (selecting) {
        verbs->SetVerbState(MMC_VERB_DELETE, ENABLED, 1);
        verbs->SetVerbState(MMC_VERB_DELETE, HIDDEN, 0);
        verbs->SetVerbState(MMC_VERB_COPY, ENABLED, 1);
        verbs->SetVerbState(MMC_VERB_COPY, HIDDEN, 1);
        verbs->SetVerbState(MMC_VERB_CUT, ENABLED, 1);
        verbs->SetVerbState(MMC_VERB_CUT, HIDDEN, 0);
    }
    verbs->Release();
    return S_OK;
}

HRESULT CSoftwareNode::OnShow(IConsole2* console, bool selecting) {
    CHelperNode::OnShow(console, selecting);
    if (!selecting) {
        // The shared pointer goes before the helper, so nobody reaches this node as the current
        // target once its control is gone.
        if (CKvSoftwareConfigHelper::GetCurrentSoftwareNode() == this)
            CKvSoftwareConfigHelper::SetCurrentSoftwareNode(nullptr);
        m_config.reset();
        return S_OK;
    }
    // The helper is kept in m_config only when the control could be created, so a non-null
    // m_config means that the pane has a control. A control that refuses the package stays in
    // place; the refusal is just logged.
    auto helper = std::make_unique<CKvSoftwareConfigHelper>(m_package);
    if (helper->CreateControl(kSoftwareConfigClassId)) {
        m_config = std::move(helper);
        CKvSoftwareConfigHelper::SetCurrentSoftwareNode(this);
        if (m_config->LoadControl() != S_OK)
            KVLOG(KvLogWarning, L"The configuration control refused package " << m_package.id);
        return S_OK;
    }
    m_config.reset();
    ShowSummary(console);
    return S_OK;
}

void CSoftwareNode::ShowSummary(IConsole2* console) {
    if (!console) return;
    if (!InsertResultColumns(console->Header(), CSoftwareRepositoryResultViewer::LocalizedColumns())) return;
    if (IResultData* results = console->ResultData()) {
        // Inserts a copy, so whatever InsertItem writes into the structure stays out of
        // m_resultData.
        RESULTDATAITEM item = m_resultData;
        if (FAILED(results->InsertItem(&item)))
            KVLOG(KvLogInfo, L"The summary of package " << m_package.id << L" could not be listed");
    }
    console->SetStatusText(FormatText(MSG_SOFTWARE_NO_CONTROL).c_str());
}

void CSoftwareNode::TakeOverControlConfig() {
    if (!m_config) return;
    std::wstring text;
    // A failed read returns before the records and the saved state are touched.
    if (!m_config->ReadControl(text)) return;
    m_config->SetRecords(m_config->GetRecord());
    m_config->SetSavedState(true);
}

HRESULT CSoftwareNode::OnDelete(IConsole2*) {
    NodeBusyScope busy(*this);
    CServerConnection* connection = Connection();
    if (!connection) return S_OK;
    // The query starts at node 0, the root group. If it fails, installed is false and only the
    // general delete question is asked, so a failed query does not block the deletion. When the
    // product is found on a computer, both questions need a Yes.
    CNodesSoftwareInfoRecord info;
    // Whether any managed computer has the package's product.
    const bool installed = connection->GetNodesSoftwareInfo({0}, false, info) &&
                           std::find(info.unionIds.begin(), info.unionIds.end(), m_package.id) != info.unionIds.end();
    const intptr_t parent = GetDialogParentHwnd();
    if (installed && ShowMessageBox(parent, FormatText(MSG_SOFTWARE_INSTALLED_ON_COMPUTERS, {m_package.name}),
                                    FormatText(MSG_SOFTWARE_QUESTION_CAPTION), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return S_OK;
    if (ShowMessageBox(parent, FormatText(MSG_SOFTWARE_DELETE_QUESTION, {m_package.name}),
                       FormatText(MSG_SOFTWARE_QUESTION_CAPTION), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return S_OK;
    // The package may have gone while the questions were open.
    if (m_removed) return S_OK;
    // The connection is fetched a second time because it may have dropped while the questions were
    // open. The node stays in the tree here; it leaves when the server's removal report reaches
    // the repository node.
    if (CServerConnection* still = Connection()) still->DeleteSoftware(m_package.id);
    return S_OK;
}

// Replaces the record in both places that hold it, m_package and the viewer, which supplies the
// column texts. A scope ID of 0 means the node has no tree item, so there is no view to refresh.
// The images are not chosen anew here; the caller follows up with LoadIcons.
void CSoftwareNode::ApplyRecord(const console::CSoftwarePackageInfo& record, IConsole2* console) {
    m_package = record;
    m_viewer.SetRecord(record);
    m_displayName = record.name;
    m_applying = true;
    if (console && m_scopeData.ID != 0) UpdateAllViews(console, 2, 0);
    m_applying = false;
}

void CSoftwareNode::LoadIcons(IImageList* smallList, IImageList* largeList) {
    CServerConnection* connection = Connection();
    // Each early exit still calls ApplyImages, since the record may have changed its variant since
    // the last call.
    if (m_package.icons.empty() || !connection) {
        ApplyImages();
        return;
    }
    std::wstring dataDir;
    if (!CStaticNode::FindGuiDataPath(dataDir)) {
        ApplyImages();
        return;
    }
    // The file name is appended without a separator, so dataDir has to end in one. Package 12 gets
    // Software_12.ico.
    const std::wstring path = dataDir + L"Software_" + std::to_wstring(m_package.id) + L".ico";
    const std::filesystem::path file(WideToUtf8(path));
    std::error_code ec;
    // The digest stays empty when there is no local file or it cannot be read, so both cases reach
    // the server call alike. The error_code overload keeps exists from throwing.
    std::wstring md5;
    if (std::filesystem::exists(file, ec)) {
        try {
            md5 = GetFileMd5Hex(path);
        } catch (const std::exception&) {
            KVLOG(KvLogInfo, L"The icon file " << path << L" could not be read; it is fetched anew");
        }
    }
    bool changed = false;
    if (!connection->GetCheckSoftwareFile(m_package.id, 1, md5, path, &changed)) {
        // The images made before stay.
        ApplyImages();
        return;
    }
    const auto& load = GetSoftwareDialogs().loadIcons;
    if (load && std::filesystem::exists(file, ec)) {
        // The file's icons replace the earlier ones; a file that gives none
        // leaves the built-in images.
        SoftwareImageIndexes images;
        if (!load(path, smallList, largeList, images))
            KVLOG(KvLogWarning, L"The icon file " << path << L" gave no icon; the built-in images are shown");
        m_images = std::move(images);
    }
    ApplyImages();
}

void CSoftwareNode::ApplyImages() {
    const int32_t variant = PackageVariant(m_package);
    const auto small = m_images.small.find(variant);
    const auto large = m_images.large.find(variant);
    // The variant is 0 with a setup and 1 without, so a package without one falls back to the
    // image after the first of its kind. Small and large are looked up separately: with a small
    // icon at index 40 for the variant and no large one, the closed, open and result images all
    // become 40.
    const int32_t builtIn = CNodeIconHelper::FirstImageOfKind(kIconKind) + variant;
    m_scopeData.nImage = m_scopeData.nOpenImage = small != m_images.small.end() ? small->second : builtIn;
    m_resultData.nImage = large != m_images.large.end() ? large->second : m_scopeData.nImage;
}

bool CSoftwareNode::RemoveFromRepository(CSoftwareRepositoryNode& repository) {
    // A view that lists the package's summary lets go of its row first.
    for (IConsole2* console : {m_snapIn ? m_snapIn->Console() : nullptr, GetLastShownConsole()})
        if (console && IsShownIn(console)) ClearResultList(console);
    // The tree item has to go while its ID is still known. Zeroing the ID then keeps later calls
    // from addressing an item that no longer exists, and MarkRemoved makes the repository's
    // lookups pass over the node.
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    if (nameSpace && m_scopeData.ID != 0) RemoveFromTree(nameSpace);
    m_scopeData.ID = 0;
    MarkRemoved();
    if (CKvSoftwareConfigHelper::GetCurrentSoftwareNode() == this)
        CKvSoftwareConfigHelper::SetCurrentSoftwareNode(nullptr);
    // Ownership moves to the repository's retired nodes here, so this call comes last. A false
    // result means the repository did not hold the node.
    return repository.TakeChild(this);
}
