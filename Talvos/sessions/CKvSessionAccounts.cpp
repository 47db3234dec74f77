// The session's work for the console operations on user accounts and on the
// per-node rights tables.

#include "sessions/CKvSession.h"

#include "sessions/CAccountRepository.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/ConsoleOperationFrame.h"

#include "corlibw/Exception.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CNodeUserPermissions.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/NodeTreeMessages.h"
#include "nodes/PermissionNames.h"

namespace {

constexpr uint32_t kPermissionDenied = 7371;
constexpr uint32_t kOwnAccountNotDeletable = 7566;
constexpr uint32_t kNodeNotFound = 7080;

CAccountRepository& Repository(CKvSessionManager& manager) {
    CAccountRepository* accounts = manager.GetAccountRepository();
    if (!accounts) throw Exception(L"The user accounts are not loaded.", -1);
    return *accounts;
}

bool GrantsAll(const CUserPermissions& rights) { return rights.GetNames().count(gAll) != 0; }

// The rights of the session user's own account; none when it is gone.
CUserPermissions OwnAccountRights(const CKvSession& session) {
    const std::optional<CUserAccount> own = session.GetUserAccount();
    return own ? own->m_permissions : CUserPermissions();
}

// Refuses an account change unless the session user may manage users, and,
// for a user without "All", a change that concerns an account holding "All"
// (target) or that would give "All" (granted): managing users must not be a
// way to become the administrator.
void CheckAccountChange(const CKvSession& session, const std::optional<CUserAccount>& target,
                        const CUserPermissions* granted) {
    const CUserPermissions own = OwnAccountRights(session);
    if (!own.HasPermission(gManageUsers)) ThrowServerMessage(-1, kPermissionDenied);
    if (GrantsAll(own)) return;
    if (target && GrantsAll(target->m_permissions)) ThrowServerMessage(-1, kPermissionDenied);
    if (granted && GrantsAll(*granted)) ThrowServerMessage(-1, kPermissionDenied);
}

}  // namespace

std::vector<CUserAccount> CKvSession::GetUserAccounts() { return Repository(m_manager).GetAccounts(); }

uint32_t CKvSession::AddUserAccount(const CUserAccount& account, const std::wstring& password) {
    CheckAccountChange(*this, std::nullopt, &account.m_permissions);
    return Repository(m_manager).AddAccount(account, password, true);
}

bool CKvSession::ModifyUserAccount(uint32_t userId, const CUserAccount& account) {
    CAccountRepository& accounts = Repository(m_manager);
    CheckAccountChange(*this, accounts.FindAccountById(userId), &account.m_permissions);
    // Only another user's connection is closed when the change restricts
    // that user. The own account is logged in, so it cannot be renamed and
    // its directory stays what the session was created with.
    return accounts.ModifyAccount(userId, account, userId != m_userId);
}

bool CKvSession::DeleteUserAccount(uint32_t userId) {
    CAccountRepository& accounts = Repository(m_manager);
    CheckAccountChange(*this, accounts.FindAccountById(userId), nullptr);
    if (userId == m_userId) ThrowServerMessage(-1, kOwnAccountNotDeletable);
    if (!accounts.RemoveAccount(userId)) return false;
    GetNodeContainer().RemoveUserFromPermissions(userId);
    return true;
}

bool CKvSession::SetAccountPassword(uint32_t userId, const std::wstring& password) {
    CAccountRepository& accounts = Repository(m_manager);
    CheckAccountChange(*this, accounts.FindAccountById(userId), nullptr);
    return accounts.SetPassword(static_cast<int32_t>(userId), password, true);
}

void CKvSession::GetNodeUserPermissions(uint32_t nodeId, CNodeUserPermissions& table, bool& inherited) {
    CheckNodePermission(nodeId, gPermissions);
    inherited = false;
    if (!GetNodeContainer().GetNodeUserPermissions(nodeId, table, inherited)) throw MakeNodeException(kNodeNotFound);
}

void CKvSession::SetNodeUserPermissions(uint32_t nodeId, const CNodeUserPermissions& table, bool inherited) {
    CNodeUserPermissions stored;
    if (!inherited) stored = table;
    CheckNodePermission(nodeId, gPermissions);
    // The administrator keeps every right wherever a table is set (the root
    // has no ancestor to inherit from, so its table is never empty): a table
    // without the administrator would lock the account out of that subtree.
    if (nodeId == 0 || !stored.IsEmpty()) stored.GrantAdministrator();
    if (!GetNodeContainer().SetNodeUserPermissions(nodeId, stored)) throw MakeNodeException(kNodeNotFound);
}

CUserPermissions CKvSession::GetNodesPermissions(const std::vector<uint32_t>& nodeIds) {
    CUserPermissions rights;
    if (nodeIds.empty()) return rights;
    std::vector<uint32_t> ids = nodeIds;
    if (CVirtualGroupsHandler* groups = m_manager.GetVirtualGroupsHandler()) groups->ResolveNodeIds(ids);
    GetNodeContainer().GetEffectivePermissions(m_userId, ids, rights);
    return rights;
}
