#include "CStaticNode.h"

#include "CGuiUpdater.h"
#include "CManagementCenter.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "PluginHostMessageIds.h"

#include "CEnterpriseConfigRootNode.h"
#include "CEventsNode.h"
#include "CNetworkRootNode.h"
#include "CReportsRootNode.h"
#include "CRootGroupNode.h"
#include "CSoftwareRepositoryNode.h"
#include "CUserManagementNode.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace {

constexpr const wchar_t* kConsoleKey = L"SOFTWARE\\ORLANI\\Dxr Enterprise Console";

std::wstring WithSlash(std::wstring path) {
    while (!path.empty() && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
    return path + L"/";
}

bool HasLineBreak(const std::wstring& text) { return text.find_first_of(L"\r\n") != std::wstring::npos; }

CStaticNode::LoginDialogRunner g_loginDialog = nullptr;
CStaticNode::SettingsSheetRunner g_settingsSheet = nullptr;
CStaticNode::PluginHostFactory g_pluginHostFactory = nullptr;

}  // namespace

CStaticNode::CStaticNode(CManagementCenter* snapIn) : CHelperNode(snapIn), m_router(m_clients, *this) {
    m_displayName = FormatText(MSG_ROOT_NAME);
    m_scopeData.nImage = 0;
    m_scopeData.nOpenImage = 0;
    m_resultData.nImage = 0;
    m_settings.SetRootNode(this);
}

CStaticNode::~CStaticNode() { Logoff(); }

bool CStaticNode::GetGuiPath(std::wstring& path) {
    std::wstring value;
    if (!ReadRegistryString(HKEY_LOCAL_MACHINE, kConsoleKey, L"GUIPath", value) || value.empty()) return false;
    path = WithSlash(value);
    return true;
}

bool CStaticNode::FindGuiDataPath(std::wstring& path) {
    std::wstring value;
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, kConsoleKey, L"GUIDataPath", value) && !value.empty()) {
        path = WithSlash(value);
        return true;
    }
    std::wstring base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        base = Utf8ToWide(config);
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = Utf8ToWide(home) + L"/.config";
    else
        return false;
    path = WithSlash(base) + L"orlani-console/";
    KVLOG(KvLogInfo, L"The registry names no GUIDataPath; the console keeps its data in " << path);
    return true;
}

bool CStaticNode::LoadSettings() {
    std::wstring dataDir;
    if (!GetGuiDataPath(dataDir)) return false;
    std::error_code error;
    const std::filesystem::path directory(WideToUtf8(dataDir));
    if (!std::filesystem::exists(directory, error)) {
        std::filesystem::create_directories(directory, error);
        if (error) return false;
        ::chmod(directory.c_str(), 0700);
    }
    return m_settings.Load(dataDir + L"Talvo.ini");
}

bool CStaticNode::SaveSettings() {
    std::wstring dataDir;
    if (!GetGuiDataPath(dataDir)) return false;
    return m_settings.Save(dataDir + L"Talvo.ini");
}

bool CStaticNode::ValidateLoginInput(const std::wstring& serverName, const std::wstring& loginName,
                                     std::wstring& error) const {
    if (HasLineBreak(serverName) || HasLineBreak(loginName)) {
        error = FormatText(MSG_LINE_BREAK_IN_NAME);
        return false;
    }
    for (const auto& [key, port] : {std::pair<const wchar_t*, int32_t>{L"SyncPort", m_settings.GetSyncPort()},
                                    {L"AsyncPort", m_settings.GetAsyncPort()}}) {
        if (port < 1 || port > 65535) {
            error = FormatText(MSG_BAD_PORT, {key, std::to_wstring(port)});
            return false;
        }
    }
    return true;
}

bool CStaticNode::Login(const std::wstring& serverName, const std::wstring& loginName, const std::wstring& password) {
    std::wstring error;
    if (!ValidateLoginInput(serverName, loginName, error)) {
        KVLOG(KvLogInfo, L"The login was refused: " << error);
        ShowMessageBox(0, error, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        return false;
    }
    Logoff();
    m_settings.SetServerName(serverName);
    m_settings.SetServerLogin(loginName);

    ServerConnectionSettings settings;
    settings.host = serverName.empty() ? "127.0.0.1" : WideToUtf8(serverName);
    settings.syncPort = m_settings.GetSyncPort();
    settings.asyncPort = m_settings.GetAsyncPort();
    settings.useSsl = m_settings.GetUseSSL();
    settings.serverAuth = m_settings.GetSSLUseServerAuth();
    settings.commonNameCheck = m_settings.GetSSLUseCNCheck();
    std::wstring dataDir;
    GetGuiDataPath(dataDir);
    settings.caFile = WideToUtf8(m_settings.FindCAFile(dataDir));
    settings.connectTimeoutSeconds = std::max(1, m_settings.GetServerConnectTimeout());
    if (m_settings.GetUseProxy() && !m_settings.GetUseProxyOnlyForUpdate() && !m_settings.GetProxyUrl().empty()) {
        std::string url = WideToUtf8(m_settings.GetProxyUrl());
        if (const size_t scheme = url.find("://"); scheme != std::string::npos) url = url.substr(scheme + 3);
        if (const size_t slash = url.find('/'); slash != std::string::npos) url = url.substr(0, slash);
        const size_t colon = url.rfind(':');
        settings.proxyHost = url.substr(0, colon);
        settings.proxyPort =
            colon == std::string::npos ? 8080 : static_cast<int>(std::strtol(url.c_str() + colon + 1, nullptr, 10));
        if (m_settings.GetUseProxyLogin()) {
            settings.proxyUser = WideToUtf8(m_settings.GetProxyLogin());
            settings.proxyPassword = WideToUtf8(m_settings.GetProxyPass());
        }
    }

    auto connection = std::make_unique<CServerConnection>(settings);
    if (!connection->Setup(error)) {
        KVLOG(KvLogInfo, L"The connection could not be prepared: " << error);
        ShowMessageBox(0, error, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!connection->Login(loginName, password)) return false;
    CUserPermissions permissions;
    if (!connection->GetUserPermissions(permissions)) {
        connection->Logoff();
        return false;
    }
    m_permissions = permissions;
    m_connection = std::move(connection);
    m_groupInformation = std::make_unique<CGroupInformationManager>(m_connection.get());
    m_groupInformation->SetPackageSource([this] {
        CGroupInformationManager::PackageList packages;
        if (m_repository)
            for (const console::CSoftwarePackageInfo& package : m_repository->GetPackages())
                packages.emplace_back(package.id, package.name);
        return packages;
    });

    m_async = std::make_unique<CServerAsyncConnection>(settings, m_connection->GetSessionId(),
                                                       [this](const std::vector<CAsyncChangeRecord>& changes) {
                                                           DeliverChanges(changes);
                                                       });
    if (!m_async->Start(error)) KVLOG(KvLogWarning, L"The asynchronous channel did not start: " << error);
    if (m_scopeData.ID != 0 && !m_childrenBuilt) {
        SCOPEDATAITEM item;
        item.ID = m_scopeData.ID;
        if (m_snapIn->NameSpace() && m_snapIn->NameSpace()->GetItem(&item) == S_OK &&
            (item.nState & MMC_SCOPE_ITEM_STATE_EXPANDEDONCE) == MMC_SCOPE_ITEM_STATE_EXPANDEDONCE)
            BuildChildren(m_scopeData.ID);
    }
    return true;
}

void CStaticNode::Logoff() {
    if (m_async) m_async->Stop();
    m_async.reset();
    ClearChildren();
    m_pluginHost.reset();
    m_groupInformation.reset();
    if (m_connection) m_connection->Logoff();
    m_connection.reset();
    m_permissions.Clear();
}

std::vector<CHelperNode*> CStaticNode::GetChildren() const {
    std::vector<CHelperNode*> children;
    for (const auto& child : m_children) children.push_back(child.get());
    return children;
}

void CStaticNode::ClearChildren() {
    for (const auto& child : m_children) {
        if (auto* idNode = dynamic_cast<CIDNode*>(child.get())) m_clients.Remove(idNode);
        if (m_snapIn->NameSpace() && child->GetScopeItem() != 0) child->RemoveFromTree(m_snapIn->NameSpace());
    }
    m_children.clear();
    m_rootGroup = nullptr;
    m_repository = nullptr;
    m_users = nullptr;
    m_network = nullptr;
    m_reports = nullptr;
    m_childrenBuilt = false;
}

void CStaticNode::SetPluginHostFactory(PluginHostFactory factory) { g_pluginHostFactory = factory; }

void CStaticNode::CreatePluginHost() {
    m_pluginHost.reset();
    if (g_pluginHostFactory) m_pluginHost = g_pluginHostFactory(m_connection.get());
}

void CStaticNode::BuildChildren(HSCOPEITEM rootItem) {
    if (m_childrenBuilt || !m_connection) return;
    m_childrenBuilt = true;
    CreatePluginHost();
    IConsoleNameSpace2* nameSpace = m_snapIn->NameSpace();
    auto add = [&](std::unique_ptr<CHelperNode> node, bool hasChildren) {
        node->InsertInto(nameSpace, rootItem, hasChildren);
        m_children.push_back(std::move(node));
        return m_children.back().get();
    };
    if (m_permissions.HasPermission(L"CONFIGURE_VEK"))
        add(std::make_unique<CEnterpriseConfigRootNode>(m_snapIn), false);
    if (m_permissions.HasPermission(L"BROWSE_NETWORK")) {
        m_network = static_cast<CNetworkRootNode*>(add(std::make_unique<CNetworkRootNode>(m_snapIn), true));
        m_clients.AddPrimary(0, m_network);
    }
    if (m_permissions.HasPermission(L"SHOW_EVENTS")) add(std::make_unique<CEventsNode>(m_snapIn), false);
    if (m_permissions.HasPermission(L"SHOW_REPORTS"))
        m_reports = static_cast<CReportsRootNode*>(add(std::make_unique<CReportsRootNode>(m_snapIn), true));
    if (m_permissions.HasPermission(L"MANAGE_USERS"))
        m_users = static_cast<CUserManagementNode*>(add(std::make_unique<CUserManagementNode>(m_snapIn), false));
    m_repository =
        static_cast<CSoftwareRepositoryNode*>(add(std::make_unique<CSoftwareRepositoryNode>(m_snapIn), false));
    // The root group bears the server's name of node 0.
    std::wstring groupName;
    CConfigTree info;
    if (m_connection->GetNodeInfo(0, info)) {
        CNodeInfoTree reader(&info);
        if (reader.First()) groupName = reader.GetName();
    }
    m_rootGroup = static_cast<CRootGroupNode*>(add(std::make_unique<CRootGroupNode>(m_snapIn, groupName), true));
}

HRESULT CStaticNode::OnExpand(bool expanding, IConsole2*, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    m_scopeData.ID = item;
    BuildChildren(item);
    return S_OK;
}

HRESULT CStaticNode::OnShow(IConsole2* console, bool selecting) {
    CHelperNode::OnShow(console, selecting);
    if (!selecting || !console) return S_OK;
    console->Header()->InsertColumn(0, FormatText(MSG_NAME_COLUMN).c_str(), LVCFMT_LEFT, 250);
    for (const auto& child : m_children) {
        RESULTDATAITEM item;
        item.mask = RDI_STR | RDI_PARAM | RDI_IMAGE;
        item.bScopeItem = 1;
        item.str = MMC_CALLBACK;
        item.nImage = child->ScopeData().nImage;
        item.lParam = reinterpret_cast<LPARAM>(child.get());
        console->ResultData()->InsertItem(&item);
    }
    return S_OK;
}

HRESULT CStaticNode::AddMenuItems(IContextMenuCallback* callback, long* insertionAllowed, DATA_OBJECT_TYPES) {
    if (!callback) return E_POINTER;
    if (insertionAllowed && !(*insertionAllowed & CCM_INSERTIONALLOWED_TOP)) return S_OK;
    const std::wstring connect = FormatText(MSG_CONNECT_COMMAND);
    const std::wstring connectStatus = FormatText(MSG_CONNECT_STATUS);
    CONTEXTMENUITEM item;
    item.strName = connect.c_str();
    item.strStatusBarText = connectStatus.c_str();
    item.lCommandID = kConnectCommand;
    item.lInsertionPointID = CCM_INSERTIONPOINTID_PRIMARY_TOP;
    HRESULT hr = callback->AddItem(&item);
    if (FAILED(hr)) return hr;
    const std::wstring settings = FormatText(MSG_SETTINGS_COMMAND);
    const std::wstring settingsStatus = FormatText(MSG_SETTINGS_STATUS);
    item.strName = settings.c_str();
    item.strStatusBarText = settingsStatus.c_str();
    item.lCommandID = kSettingsCommand;
    hr = callback->AddItem(&item);
    if (FAILED(hr)) return hr;
    const std::wstring update = FormatText(MSG_UPDATE_COMMAND);
    const std::wstring updateStatus = FormatText(MSG_UPDATE_STATUS);
    item.strName = update.c_str();
    item.strStatusBarText = updateStatus.c_str();
    item.lCommandID = kUpdateCommand;
    return callback->AddItem(&item);
}

void CStaticNode::SetLoginDialogRunner(LoginDialogRunner runner) { g_loginDialog = runner; }

void CStaticNode::SetSettingsSheetRunner(SettingsSheetRunner runner) { g_settingsSheet = runner; }

HRESULT CStaticNode::Command(long commandId, DATA_OBJECT_TYPES) {
    // The root's dialogs count as a handler on the stack, as every node's.
    NodeBusyScope busy(*this);
    if (commandId == kConnectCommand) return OnConnect();
    if (commandId == kSettingsCommand) return OnSettings();
    if (commandId == kUpdateCommand) return OnUpdate();
    return S_OK;
}

HRESULT CStaticNode::OnUpdate() {
    CGuiUpdater updater(m_settings, m_connection.get());
    try {
        return updater.Run() ? S_OK : S_FALSE;
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The console's updater could not be started: " << e.text());
        ShowMessageBox(0, FormatText(MSG_UPDATE_NOT_STARTED, {e.text()}), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONWARNING);
        return S_FALSE;
    }
}

HRESULT CStaticNode::OnSettings() {
    IConsoleServices* services = GetConsoleServices();
    if (!services || !g_settingsSheet) {
        KVLOG(KvLogWarning, L"The console settings need a console with dialogs");
        return S_FALSE;
    }
    return g_settingsSheet(*this) == IDOK ? S_OK : S_FALSE;
}

HRESULT CStaticNode::OnConnect() {
    IConsoleServices* services = GetConsoleServices();
    if (!services) return S_FALSE;
    if (services->HasWindow() && g_loginDialog) {
        bool settingsChanged = false;
        const int result = g_loginDialog(*this, settingsChanged);
        if (settingsChanged) m_settings.SetModified(true);
        if (result == 0) return S_FALSE;
        if (m_snapIn->Console() && m_scopeData.ID != 0) m_snapIn->Console()->SelectScopeItem(m_scopeData.ID);
        return result > 0 ? S_OK : E_FAIL;
    }
    std::wstring server = m_settings.GetServerName(), login = m_settings.GetServerLogin(), password;
    bool settingsChanged = false;
    if (!services->RunLoginDialog(*this, server, login, password, settingsChanged)) return S_FALSE;
    if (settingsChanged) m_settings.SetModified(true);
    const bool ok = Login(server, login, password);
    password.assign(password.size(), L'\0');
    if (m_snapIn->Console() && m_scopeData.ID != 0) m_snapIn->Console()->SelectScopeItem(m_scopeData.ID);
    return ok ? S_OK : E_FAIL;
}

void CStaticNode::DeliverChanges(const std::vector<CAsyncChangeRecord>& changes) { m_router.DeliverAll(changes); }

void CStaticNode::OnSoftwareChange(int32_t kind, uint32_t packageId) {
    if (m_repository) m_repository->OnSoftwareChange(kind, packageId, m_snapIn->Console());
}

void CStaticNode::OnReportChange(int32_t kind, uint32_t id, uint32_t templateId) {
    if (m_reports)
        m_reports->OnReportChange(kind, id, templateId);
    else
        KVLOG(KvLogDebug,
              L"Report change " << kind << L" for " << id << L" of template " << templateId << L": no reports node");
}

void CStaticNode::OnAccountChange(int32_t kind, uint32_t accountId) {
    if (m_users) m_users->OnAccountChange(kind, accountId, m_snapIn->Console());
}

void CStaticNode::RefreshRootViews() {
    IConsole2* console = m_snapIn->Console();
    if (!console) return;
    UpdateAllViews(console, 2, 0);
    if (m_rootGroup) m_rootGroup->UpdateAllViews(console, 2, 0);
}

void CStaticNode::RefreshGroupInformation() {
    if (m_groupInformation) m_groupInformation->RefreshAll();
}

CHelperNode* CStaticNode::GotoNode(uint32_t nodeId) {
    std::vector<uint32_t> path;
    if (!m_connection || !m_connection->GetNodePath(nodeId, path) || path.empty()) return nullptr;
    // The server's path runs from the node up to the root group.
    CHelperNode* node = nullptr;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        node = dynamic_cast<CHelperNode*>(m_clients.FindReal(*it));
        if (!node || node->IsRemovedNode()) return nullptr;
        // Expanding a group makes its children, the next step of the path.
        if (std::next(it) != path.rend()) node->Expand(nullptr);
    }
    return node;
}
