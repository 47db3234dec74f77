#pragma once
// One console account as a result item of the user management node: its
// columns (names, description, e-mail, last login), its images (disabled,
// logged in at this console, other), the change sheet (double-click and
// Properties), the password command 32903 and the delete after a question.
// The dialogs come from the dialog library through UserAccountDialogs; the
// server calls go through the connection, which reports their failures.

#include "CHelperNode.h"
#include "CKvResultViewerBase.h"
#include "ConsoleRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CServerConnection;

enum UserMessageId : uint32_t {
    MSG_USER_COLUMN_NAME = 7343,
    MSG_USER_COLUMN_REAL_NAME = 7344,
    MSG_USER_COLUMN_DESCRIPTION = 7345,
    MSG_USER_COLUMN_EMAIL = 7346,
    MSG_USER_COLUMN_LAST_LOGIN = 7347,
    MSG_USER_NEVER_LOGGED_IN = 7348,
    MSG_USER_DELETE_QUESTION = 7349,
    MSG_USER_ADD_TITLE = 7350,
    MSG_USER_CHANGE_TITLE = 7351,
    MSG_USER_PERMISSION_COLUMN = 7352,
    MSG_USER_ALL_USERS = 7402,
    MSG_USER_CHOOSE_COLUMN = 7403,
    MSG_USER_NAME_TAKEN = 7405,
    MSG_USER_LOGGED_IN = 7562,
    MSG_USER_NAME_EMPTY = 7709,
    MSG_USER_BAD_EMAIL = 7784,
    MSG_USER_DIALOGS_MISSING = 7993,
};

// The ids above, for the check that the catalogue has a text for each.
inline constexpr uint32_t kUserMessageIds[] = {7343, 7344, 7345, 7346, 7347, 7348, 7349, 7350, 7351,
                                               7352, 7402, 7403, 7405, 7562, 7709, 7784, 7993};

// The dialogs the account commands open; the dialog library sets them.
struct UserAccountDialogs {
    // The account sheet over the account (changed in place on OK); the
    // account's name must not become one of the existing names. True on OK.
    std::function<bool(UserAccountRecord& account, bool builtIn, const std::wstring& title,
                       const std::vector<std::wstring>& existingNames)>
        accountSheet;
    // A new password typed twice; true on OK.
    std::function<bool(std::wstring& password)> password;
};

class CUserNodeResultViewer : public CKvResultViewerBase {
public:
    static const ResultColumnTable& Columns();
    static ResultColumnTable LocalizedColumns();

    explicit CUserNodeResultViewer(const UserAccountRecord& account);
    std::wstring GetText(int column) override;
    bool GetNumber(int column, int64_t& value) override;
    uint32_t GetAccountId() const { return m_account.accountId; }
    const UserAccountRecord& Account() const { return m_account; }

private:
    UserAccountRecord m_account;
};

class CUserNode : public CHelperNode {
public:
    static constexpr long kSetPasswordCommand = 32903;
    static constexpr uint32_t kBuiltInAccount = 0;

    CUserNode(CManagementCenter* snapIn, const UserAccountRecord& account, bool currentUser);

    static void SetDialogs(UserAccountDialogs dialogs);
    static const UserAccountDialogs& Dialogs();
    // Reports that the account dialogs are not there (false).
    static bool DialogsMissing();

    const UserAccountRecord& Account() const { return m_viewer.Account(); }
    uint32_t GetAccountId() const { return m_viewer.GetAccountId(); }
    bool IsCurrentUser() const { return m_currentUser; }
    // While one of its dialogs runs, the node is in use: a list shown afresh
    // meanwhile keeps it until the dialog has ended.
    bool IsInUse() const { return m_inUse > 0; }

    HRESULT CreatePropertyPages(IPropertySheetCallback* provider, LONG_PTR handle, IUnknown* caller,
                                DATA_OBJECT_TYPES type) override;
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES) override { return S_OK; }
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    int GetMenuID() const override { return 425; }
    std::wstring GetResultPaneColInfo(int column) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnDelete(IConsole2* console) override;
    HRESULT OnDblClick(IConsole2* console) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }

    // The change sheet: true when the server took the changed account.
    bool RunChangeSheet();
    void SetPassword();

private:
    CServerConnection* Connection() const;

    struct InUse {
        explicit InUse(CUserNode& node) : m_node(node) { ++m_node.m_inUse; }
        ~InUse() { --m_node.m_inUse; }
        CUserNode& m_node;
    };

    CUserNodeResultViewer m_viewer;
    bool m_currentUser;
    int m_inUse = 0;
};

// The context menus of the user management node (421) and of an account
// (425), entered into the console's resources on first use.
void RegisterUserResources();
