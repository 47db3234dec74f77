#include "CUserNode.h"

#include "CComputerInfoResultViewer.h"
#include "CConsoleResources.h"
#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "CUserManagementNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "SnapInUtilities.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/TimeUtils.h"

#include "mmc/IConsole2.h"
#include "mmc/IConsoleVerb.h"

#include <algorithm>

namespace {

constexpr uint32_t kNeverLoggedIn = 0xFFFFFFFF;
constexpr int32_t kLoggedInStatus = 1;

UserAccountDialogs& DialogTable() {
    static UserAccountDialogs dialogs;
    return dialogs;
}

MenuResource MenuOf(long command, const wchar_t* text) {
    MenuResource menu;
    menu.topLevel.push_back(MenuResourceEntry::Popup(0, L"Top", {MenuResourceEntry::Item(command, text)}));
    return menu;
}

}  // namespace

void RegisterUserResources() {
    static const bool registered = [] {
        CConsoleResources& resources = CConsoleResources::Instance();
        resources.SetMenu(421, MenuOf(CUserManagementNode::kAddUserCommand, L"Add user..."));
        resources.SetString(CUserManagementNode::kAddUserCommand, L"Adds a console account");
        resources.SetMenu(425, MenuOf(CUserNode::kSetPasswordCommand, L"Set password..."));
        resources.SetString(CUserNode::kSetPasswordCommand, L"Sets the password of the account");
        return true;
    }();
    (void)registered;
}

const ResultColumnTable& CUserNodeResultViewer::Columns() {
    static const ResultColumnTable table = {
        {0, L"UserName", 109, L""}, {1, L"RealName", 210, L""},  {2, L"Description", 195, L""},
        {3, L"EMail", 112, L""},    {4, L"LastLogin", 100, L""}, {-1, L"", 0, L""},
    };
    return table;
}

ResultColumnTable CUserNodeResultViewer::LocalizedColumns() {
    return ::LocalizedColumns(Columns(), {MSG_USER_COLUMN_NAME, MSG_USER_COLUMN_REAL_NAME, MSG_USER_COLUMN_DESCRIPTION,
                                          MSG_USER_COLUMN_EMAIL, MSG_USER_COLUMN_LAST_LOGIN});
}

CUserNodeResultViewer::CUserNodeResultViewer(const UserAccountRecord& account)
    : CKvResultViewerBase(account.name, &Columns()), m_account(account) {}

std::wstring CUserNodeResultViewer::GetText(int column) {
    switch (column) {
    case 0: return m_account.name;
    case 1: return m_account.realName;
    case 2: return m_account.description;
    case 3: return m_account.email;
    case 4: {
        std::wstring text = m_account.lastLogin == kNeverLoggedIn
                                ? FormatText(MSG_USER_NEVER_LOGGED_IN)
                                : SnapIn::FormatDateTime(denormalizeTime(static_cast<int64_t>(m_account.lastLogin)));
        if (m_account.status == kLoggedInStatus) text += L" " + FormatText(MSG_USER_LOGGED_IN);
        return text;
    }
    default: return FormatText(MSG_COLUMN_OUT_OF_RANGE);
    }
}

bool CUserNodeResultViewer::GetNumber(int column, int64_t& value) {
    if (column != 4) return false;
    value = denormalizeTime(static_cast<int64_t>(m_account.lastLogin));
    return true;
}

CUserNode::CUserNode(CManagementCenter* snapIn, const UserAccountRecord& account, bool currentUser)
    : CHelperNode(snapIn), m_viewer(account), m_currentUser(currentUser) {
    RegisterUserResources();
    m_displayName = account.name;
    m_scopeData.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_PARAM;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
    if (account.disabled) {
        m_scopeData.nImage = 32;
        m_resultData.nImage = 40;
    } else if (currentUser) {
        m_scopeData.nImage = 31;
        m_resultData.nImage = 39;
    } else {
        m_scopeData.nImage = 30;
        m_resultData.nImage = 38;
    }
    m_scopeData.nOpenImage = m_scopeData.nImage;
}

void CUserNode::SetDialogs(UserAccountDialogs dialogs) { DialogTable() = std::move(dialogs); }
const UserAccountDialogs& CUserNode::Dialogs() { return DialogTable(); }

bool CUserNode::DialogsMissing() {
    KVLOG(KvLogWarning, L"The account dialogs are not available in this console");
    ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_USER_DIALOGS_MISSING), FormatText(MSG_ERROR_CAPTION),
                   MB_OK | MB_ICONEXCLAMATION);
    return false;
}

CServerConnection* CUserNode::Connection() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

HRESULT CUserNode::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR, IUnknown*, DATA_OBJECT_TYPES) {
    RunChangeSheet();
    return S_FALSE;
}

HRESULT CUserNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES) {
    handled = true;
    if (commandId == kSetPasswordCommand) SetPassword();
    return S_OK;
}

std::wstring CUserNode::GetResultPaneColInfo(int column) {
    const wchar_t* text = m_viewer.GetColumnText(column);
    return text ? std::wstring(text) : std::wstring();
}

HRESULT CUserNode::OnSelect(IConsole2* console, bool, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    verbs->SetVerbState(MMC_VERB_DELETE, ENABLED, 1);
    verbs->SetVerbState(MMC_VERB_DELETE, HIDDEN, 0);
    verbs->SetVerbState(MMC_VERB_PROPERTIES, ENABLED, 1);
    verbs->Release();
    return S_OK;
}

HRESULT CUserNode::OnDelete(IConsole2*) {
    CServerConnection* connection = Connection();
    if (!connection) return S_FALSE;
    InUse inUse(*this);
    if (ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_USER_DELETE_QUESTION), FormatText(MSG_QUESTION_CAPTION),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return S_FALSE;
    CWaitCursor wait;
    // The list follows the server's notice of the removal.
    return connection->DeleteUserAccount(GetAccountId()) ? S_OK : S_FALSE;
}

HRESULT CUserNode::OnDblClick(IConsole2*) {
    RunChangeSheet();
    return S_OK;
}

bool CUserNode::RunChangeSheet() {
    CServerConnection* connection = Connection();
    if (!connection) return false;
    const auto& sheet = Dialogs().accountSheet;
    if (!sheet) return DialogsMissing();
    InUse inUse(*this);
    std::vector<UserAccountRecord> accounts;
    {
        CWaitCursor wait;
        if (!connection->GetUserAccounts(accounts)) return false;
    }
    // The account keeps its own name: only the other accounts' names are
    // taken.
    std::vector<std::wstring> names;
    for (const UserAccountRecord& other : accounts)
        if (other.name != Account().name) names.push_back(other.name);
    UserAccountRecord account = Account();
    if (!sheet(account, GetAccountId() == kBuiltInAccount, FormatText(MSG_USER_CHANGE_TITLE, {Account().name}), names))
        return false;
    CWaitCursor wait;
    return connection->ModifyUserAccount(GetAccountId(), account);
}

void CUserNode::SetPassword() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    const auto& ask = Dialogs().password;
    if (!ask) {
        DialogsMissing();
        return;
    }
    InUse inUse(*this);
    std::wstring password;
    if (!ask(password)) return;
    CWaitCursor wait;
    connection->SetAccountPassword(GetAccountId(), password);
    std::fill(password.begin(), password.end(), L'\0');
}
