#pragma once
// The per-account permissions of a group or computer: the accounts that
// have an entry for the node (397; the all-users entry shows 7402, an
// account the server no longer lists an empty name), the node permissions
// of the selected account as a check list (398, disabled for the built-in
// account), inherit from the parent group (385: the lists and 404 are
// disabled while it is set; the root has nothing to inherit from, so it is
// never offered there) and 404, which adds accounts chosen in dialog 400
// with the all-users entry's permissions, or "All" without such an entry.
// Leaving an account stores its checked names; OK stores the last one.

#include "CMMCDialogs.h"
#include "ConsoleRecords.h"
#include "PermissionCatalogue.h"

#include <cstdint>
#include <vector>

class CUserCheckList;
class QCheckBox;
class QPushButton;

class CUserGroupPermissionsDlg : public CMMCModalDialog {
public:
    static constexpr uint32_t kAllUsers = 0xFFFFFFFF;
    static constexpr uint32_t kBuiltInAccount = 0;

    CUserGroupPermissionsDlg(std::vector<CNodeUserPermissionRecord> permissions, bool inherited,
                             std::vector<UserAccountRecord> accounts, bool isRoot, QWidget* parent = nullptr);

    // Runs the dialog over the node's table; on OK the table and the
    // inherit flag are replaced by the dialog's and true is answered.
    static bool Run(std::vector<CNodeUserPermissionRecord>& permissions, bool& inherited,
                    const std::vector<UserAccountRecord>& accounts, uint32_t currentAccountId, bool isRoot);

    const std::vector<CNodeUserPermissionRecord>& GetPermissions() const { return m_permissions; }
    bool GetInherited() const;
    void accept() override;

private:
    void OnInheritToggled();
    void OnSelectionChanged();
    void StoreShown();
    void OnAdd();
    std::wstring AccountName(uint32_t accountId) const;

    std::vector<CNodeUserPermissionRecord> m_permissions;
    std::vector<UserAccountRecord> m_accounts;
    PermissionCatalogue m_catalogue;
    int m_shown = -1;
    CUserCheckList* m_accountList;
    CUserCheckList* m_permissionList;
    QCheckBox* m_inherit;
    QPushButton* m_add;
};
