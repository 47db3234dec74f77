#include "CUserManagementNode.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "CUserNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "SnapInUtilities.h"

#include "corlibw/CKvLogger.h"

#include "mmc/IConsole2.h"

#include <algorithm>

CUserManagementNode::CUserManagementNode(CManagementCenter* snapIn) : CHelperNode(snapIn, 12) {
    RegisterUserResources();
    m_displayName = FormatText(MSG_USER_MANAGEMENT_NODE);
    m_scopeData.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_CHILDREN | SDI_PARAM;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.nImage = 29;
    m_scopeData.nOpenImage = 29;
    m_scopeData.cChildren = 0;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_resultData.nImage = 37;
}

CUserManagementNode::~CUserManagementNode() = default;

CServerConnection* CUserManagementNode::Connection() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

HRESULT CUserManagementNode::GetResultViewType(std::wstring& viewType, long* options) {
    viewType.clear();
    if (options) *options = 0;
    return S_OK;
}

HRESULT CUserManagementNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES) {
    handled = true;
    if (commandId == kAddUserCommand) AddAccount();
    return S_OK;
}

HRESULT CUserManagementNode::OnShow(IConsole2* console, bool selecting) {
    CHelperNode::OnShow(console, selecting);
    if (!selecting || !console) return S_OK;
    if (!InsertResultColumns(console->Header(), CUserNodeResultViewer::LocalizedColumns())) return S_FALSE;
    Fill(console, kAllAccounts);
    return S_OK;
}

HRESULT CUserManagementNode::OnSelect(IConsole2* console, bool, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    verbs->Release();
    return S_OK;
}

bool CUserManagementNode::Fill(IConsole2* console, uint32_t accountId, UserAccountRecord* record) {
    CServerConnection* connection = Connection();
    if (!connection) return false;
    CWaitCursor wait;
    std::vector<UserAccountRecord> accounts;
    // A failure has been reported by the connection; the list stays.
    if (!connection->GetUserAccounts(accounts)) return false;
    if (accountId == kAllAccounts && !record) {
        if (console && console->ResultData()) console->ResultData()->DeleteAllRsltItems();
        const auto found = m_users.find(console);
        if (found != m_users.end()) {
            Retire(found->second);
            m_users.erase(found);
        }
    }
    uint32_t current = kAllAccounts;
    if (!record && !connection->GetCurrentUserAccountID(current)) current = kAllAccounts;
    IResultData* results = console ? console->ResultData() : nullptr;
    for (const UserAccountRecord& account : accounts) {
        if (accountId != kAllAccounts && account.accountId != accountId) continue;
        if (record) {
            *record = account;
            return true;
        }
        auto& list = m_users[console];
        list.push_back(std::make_unique<CUserNode>(m_snapIn, account, account.accountId == current));
        if (!results) continue;
        RESULTDATAITEM data = list.back()->ResultData();
        if (FAILED(results->InsertItem(&data))) {
            KVLOG(KvLogWarning, L"The account " << account.name << L" could not be listed");
            return false;
        }
        list.back()->ResultData().itemID = data.itemID;
    }
    return record == nullptr;
}

void CUserManagementNode::AddAccount() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    const UserAccountDialogs& dialogs = CUserNode::Dialogs();
    if (!dialogs.accountSheet || !dialogs.password) {
        CUserNode::DialogsMissing();
        return;
    }
    std::vector<UserAccountRecord> accounts;
    {
        CWaitCursor wait;
        if (!connection->GetUserAccounts(accounts)) return;
    }
    std::vector<std::wstring> names;
    for (const UserAccountRecord& account : accounts) names.push_back(account.name);
    // A new account: never the built-in one, never logged in (the server
    // keeps the last login it is given).
    UserAccountRecord account;
    account.accountId = kAllAccounts;
    account.lastLogin = kNeverLoggedIn;
    if (!dialogs.accountSheet(account, false, FormatText(MSG_USER_ADD_TITLE), names)) return;
    std::wstring password;
    if (!dialogs.password(password)) return;
    CWaitCursor wait;
    // The list follows the server's notice of the new account.
    connection->AddUserAccount(account, password);
    std::fill(password.begin(), password.end(), L'\0');
}

void CUserManagementNode::OnAccountChange(int32_t kind, uint32_t accountId, IConsole2* console) {
    KVLOG(KvLogDebug, L"Account " << accountId << L" changed (kind " << kind << L")");
    m_changes.emplace_back(kind, accountId);
    if (!console || m_removed || m_scopeData.ID == 0) return;
    bool refresh = false;
    if (kind == kAccountAdded)
        refresh = HasBeenExpanded(m_snapIn ? m_snapIn->NameSpace() : nullptr);
    else if (kind == kAccountChanged || kind == kAccountRemoved)
        refresh = HoldsAccount(accountId);
    if (refresh) UpdateAllViews(console, 2, 0);
}

void CUserManagementNode::Retire(std::vector<std::unique_ptr<CUserNode>>& list) {
    std::erase_if(m_retired, [](const std::unique_ptr<CUserNode>& user) { return !user->IsInUse(); });
    for (auto& user : list)
        if (user->IsInUse()) m_retired.push_back(std::move(user));
    list.clear();
}

std::vector<CUserNode*> CUserManagementNode::Users(IConsole2* console) const {
    std::vector<CUserNode*> users;
    const auto found = m_users.find(console);
    if (found != m_users.end())
        for (const auto& user : found->second) users.push_back(user.get());
    return users;
}

bool CUserManagementNode::HoldsAccount(uint32_t accountId) const {
    for (const auto& [console, list] : m_users)
        for (const auto& user : list)
            if (user->GetAccountId() == accountId) return true;
    return false;
}
