/*
 * Shows the permission catalogue as a check list and turns the checked entries back into the
 * account's permission text. The constructor marks what the account holds; OnKillActive rebuilds
 * the text from the list.
 */
#include "CUserPropertyPagePermissions.h"

#include "CUserCheckList.h"
#include "CUserNode.h"
#include "ConsoleMessages.h"

#include "KvCommon/CUserPermissions.h"

#include <QVBoxLayout>

CUserPropertyPagePermissions::CUserPropertyPagePermissions(UserAccountRecord& account, bool builtIn, QWidget* parent)
    : CSafePropertyPage(423, 0, parent), m_account(account), m_builtIn(builtIn) {
    setWindowTitle(QStringLiteral("Permissions"));
    auto* layout = new QVBoxLayout(this);
    m_list = new CUserCheckList(QStringLiteral("396"), FormatText(MSG_USER_PERMISSION_COLUMN), true, this);
    layout->addWidget(m_list);
    GetUserPermissionCatalogue(m_catalogue);
    CUserPermissions held;
    held.FromString(ExpandAllPermission(m_catalogue, account.permissions.ToString()));
    // The data of an entry is its catalogue index, which OnKillActive uses to look up the name, so
    // m_catalogue must not change afterwards.
    for (size_t i = 0; i < m_catalogue.size(); ++i)
        m_list->AddEntry(m_catalogue[i].text, i, held.GetNames().count(m_catalogue[i].name) > 0);
    m_list->setEnabled(!builtIn);
}

bool CUserPropertyPagePermissions::OnKillActive() {
    if (!m_opened || m_builtIn) return true;
    std::wstring joined;
    // Checked names "A" and "B" give "A,B"; nothing checked gives an empty text.
    for (uintptr_t index : m_list->CheckedData()) {
        if (!joined.empty()) joined += L",";
        joined += m_catalogue[index].name;
    }
    m_account.permissions.FromString(joined);
    return true;
}
