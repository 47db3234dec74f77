#include "CUserGroupPermissionsDlg.h"

#include "CUserCheckList.h"
#include "CUserGroupChooseUserDlg.h"
#include "CUserNode.h"
#include "ConsoleMessages.h"
#include "ModalWindow.h"

#include "KvCommon/CUserPermissions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CUserGroupPermissionsDlg::CUserGroupPermissionsDlg(std::vector<CNodeUserPermissionRecord> permissions, bool inherited,
                                                   std::vector<UserAccountRecord> accounts, bool isRoot,
                                                   QWidget* parent)
    : CMMCModalDialog(0, parent), m_permissions(std::move(permissions)), m_accounts(std::move(accounts)) {
    setWindowTitle(QStringLiteral("Permissions"));
    auto* layout = new QVBoxLayout(this);
    m_inherit = new QCheckBox(QStringLiteral("Inherit the permissions of the parent group"), this);
    m_inherit->setObjectName("385");
    layout->addWidget(m_inherit);
    auto* lists = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    m_accountList = new CUserCheckList(QStringLiteral("397"), FormatText(MSG_USER_CHOOSE_COLUMN), false, this);
    m_accountList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_add = new QPushButton(QStringLiteral("Add..."), this);
    m_add->setObjectName("404");
    left->addWidget(m_accountList);
    left->addWidget(m_add);
    m_permissionList = new CUserCheckList(QStringLiteral("398"), FormatText(MSG_USER_PERMISSION_COLUMN), true, this);
    lists->addLayout(left);
    lists->addWidget(m_permissionList);
    layout->addLayout(lists);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    layout->addWidget(buttons);

    GetNodePermissionCatalogue(m_catalogue);
    for (size_t i = 0; i < m_catalogue.size(); ++i) m_permissionList->AddEntry(m_catalogue[i].text, i);
    m_permissionList->setEnabled(false);
    for (size_t i = 0; i < m_permissions.size(); ++i)
        m_accountList->AddEntry(AccountName(m_permissions[i].accountId), i);
    m_inherit->setChecked(inherited && !isRoot);
    m_inherit->setEnabled(!isRoot);
    OnInheritToggled();

    connect(m_inherit, &QCheckBox::toggled, this, [this] { OnInheritToggled(); });
    connect(m_accountList, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CUserGroupPermissionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CUserGroupPermissionsDlg::reject);
}

bool CUserGroupPermissionsDlg::Run(std::vector<CNodeUserPermissionRecord>& permissions, bool& inherited,
                                   const std::vector<UserAccountRecord>& accounts, uint32_t, bool isRoot) {
    CUserGroupPermissionsDlg dialog(permissions, inherited, accounts, isRoot,
                                    static_cast<QWidget*>(GetDialogParentWnd()));
    if (dialog.DoModal() != 1) return false;
    permissions = dialog.GetPermissions();
    inherited = dialog.GetInherited();
    return true;
}

bool CUserGroupPermissionsDlg::GetInherited() const { return m_inherit->isChecked(); }

std::wstring CUserGroupPermissionsDlg::AccountName(uint32_t accountId) const {
    if (accountId == kAllUsers) return FormatText(MSG_USER_ALL_USERS);
    const auto found = std::find_if(m_accounts.begin(), m_accounts.end(),
                                    [accountId](const UserAccountRecord& a) { return a.accountId == accountId; });
    return found == m_accounts.end() ? std::wstring() : found->name;
}

void CUserGroupPermissionsDlg::OnInheritToggled() {
    const bool own = !m_inherit->isChecked();
    if (!own) m_accountList->clearSelection();
    m_accountList->setEnabled(own);
    m_add->setEnabled(own);
    m_permissionList->setEnabled(own && m_shown >= 0 &&
                                 m_permissions[static_cast<size_t>(m_shown)].accountId != kBuiltInAccount);
}

void CUserGroupPermissionsDlg::StoreShown() {
    if (m_shown < 0) return;
    CNodeUserPermissionRecord& entry = m_permissions[static_cast<size_t>(m_shown)];
    // The built-in account's permissions stay as they are.
    if (entry.accountId == kBuiltInAccount) return;
    std::wstring joined;
    for (uintptr_t index : m_permissionList->CheckedData()) {
        if (!joined.empty()) joined += L",";
        joined += m_catalogue[index].name;
    }
    entry.permissions = joined;
}

void CUserGroupPermissionsDlg::OnSelectionChanged() {
    StoreShown();
    const std::vector<uintptr_t> selected = m_accountList->SelectedData();
    m_shown = selected.empty() ? -1 : static_cast<int>(selected.front());
    CUserPermissions held;
    if (m_shown >= 0)
        held.FromString(ExpandAllPermission(m_catalogue, m_permissions[static_cast<size_t>(m_shown)].permissions));
    for (int i = 0; i < m_permissionList->EntryCount(); ++i)
        m_permissionList->SetChecked(i, held.GetNames().count(m_catalogue[m_permissionList->EntryData(i)].name) > 0);
    m_permissionList->setEnabled(m_shown >= 0 &&
                                 m_permissions[static_cast<size_t>(m_shown)].accountId != kBuiltInAccount);
}

void CUserGroupPermissionsDlg::OnAdd() {
    StoreShown();
    std::vector<UserAccountRecord> offered;
    for (const UserAccountRecord& account : m_accounts) {
        const bool held =
            std::any_of(m_permissions.begin(), m_permissions.end(),
                        [&](const CNodeUserPermissionRecord& p) { return p.accountId == account.accountId; });
        if (!held) offered.push_back(account);
    }
    CUserGroupChooseUserDlg choose(offered, this);
    if (choose.DoModal() != 1) return;
    const auto allUsers = std::find_if(m_permissions.begin(), m_permissions.end(),
                                       [](const CNodeUserPermissionRecord& p) { return p.accountId == kAllUsers; });
    const std::wstring granted = allUsers == m_permissions.end() ? std::wstring(L"All") : allUsers->permissions;
    for (uint32_t id : choose.GetChosen()) {
        const bool held = std::any_of(m_permissions.begin(), m_permissions.end(),
                                      [id](const CNodeUserPermissionRecord& p) { return p.accountId == id; });
        if (held) continue;
        m_permissions.push_back({id, granted});
        m_accountList->AddEntry(AccountName(id), m_permissions.size() - 1);
    }
}

void CUserGroupPermissionsDlg::accept() {
    // Clearing the selection stores the shown account's checks.
    m_accountList->clearSelection();
    StoreShown();
    m_shown = -1;
    CMMCModalDialog::accept();
}
