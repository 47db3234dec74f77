#pragma once
// The user management node (shown to users holding MANAGE_USERS): lists the
// server's console accounts as CUserNode items, adds an account (command
// 32901: the account sheet, then its password) and follows the account
// changes of the asynchronous channel (kinds 15 added, 16 changed, 17
// removed) by showing its list afresh. Each view keeps the items it shows,
// so that filling one view never takes the items of another.

#include "CHelperNode.h"
#include "ConsoleRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CUserNode;
class CServerConnection;

class CUserManagementNode : public CHelperNode {
public:
    static constexpr long kAddUserCommand = 32901;
    static constexpr int32_t kAccountAdded = 15;
    static constexpr int32_t kAccountChanged = 16;
    static constexpr int32_t kAccountRemoved = 17;
    static constexpr uint32_t kAllAccounts = 0xFFFFFFFF;
    static constexpr uint32_t kNeverLoggedIn = 0xFFFFFFFF;

    explicit CUserManagementNode(CManagementCenter* snapIn);
    ~CUserManagementNode() override;

    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    int GetMenuID() const override { return 421; }
    HRESULT OnExpand(bool, IConsole2*, HSCOPEITEM) override { return S_OK; }
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;

    // The accounts from the server into the console's list (kAllAccounts:
    // all of them, the view's earlier items deleted first). With a record to
    // fill, the account of that id is copied into it and nothing is listed.
    bool Fill(IConsole2* console, uint32_t accountId, UserAccountRecord* record = nullptr);
    // Command 32901.
    void AddAccount();

    // An account change: the views that show the node show it afresh.
    void OnAccountChange(int32_t kind, uint32_t accountId, IConsole2* console);
    // The changes received, in order (kind, account id).
    const std::vector<std::pair<int32_t, uint32_t>>& ReceivedChanges() const { return m_changes; }
    // The items a view lists.
    std::vector<CUserNode*> Users(IConsole2* console) const;
    bool HoldsAccount(uint32_t accountId) const;

private:
    CServerConnection* Connection() const;

    void Retire(std::vector<std::unique_ptr<CUserNode>>& list);

    std::map<IConsole2*, std::vector<std::unique_ptr<CUserNode>>> m_users;
    // Items no longer listed whose dialog still runs.
    std::vector<std::unique_ptr<CUserNode>> m_retired;
    std::vector<std::pair<int32_t, uint32_t>> m_changes;
};
