/*
 * Edits the identity fields and the disabled flag of an account through a reference, so accepted
 * input lands directly in the object the creator passed in. The constructor fills the controls
 * from that account, and OnKillActive writes them back once its checks have passed. Refuse reports
 * a failed check and leaves the return value to its caller.
 */
#include "CUserPropertyPageGeneral.h"

#include "CUserNode.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "mmc/MmcTypes.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

CUserPropertyPageGeneral::CUserPropertyPageGeneral(UserAccountRecord& account, bool builtIn, QWidget* parent)
    : CSafePropertyPage(422, 0, parent), m_account(account), m_builtIn(builtIn) {
    setWindowTitle(QStringLiteral("General"));
    auto* form = new QFormLayout(this);
    // Each object name is the control's number as text, which lets Qt find the control by name.
    auto edit = [this, form](const char* id, const QString& label, const std::wstring& text) {
        auto* line = new QLineEdit(Q(text), this);
        line->setObjectName(id);
        form->addRow(label, line);
        return line;
    };
    m_name = edit("270", QStringLiteral("User name:"), account.name);
    m_realName = edit("271", QStringLiteral("Real name:"), account.realName);
    m_description = edit("272", QStringLiteral("Description:"), account.description);
    m_email = edit("273", QStringLiteral("E-mail:"), account.email);
    m_disabled = new QCheckBox(QStringLiteral("Account disabled"), this);
    m_disabled->setObjectName("385");
    m_disabled->setChecked(account.disabled);
    // The built-in account can always log in.
    m_disabled->setEnabled(!builtIn);
    form->addRow(m_disabled);
}

bool CUserPropertyPageGeneral::IsValidEmail(const std::wstring& email) {
    if (email.empty()) return true;
    static const QRegularExpression pattern(
        QStringLiteral("^[_a-zA-Z0-9\\-\\.]+@(([_a-zA-Z0-9\\-]+([\\.][_a-zA-Z0-9\\-]+)*)|"
                       "([0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}))\\.[a-z]{2,}$"));
    return pattern.match(Q(email)).hasMatch();
}

void CUserPropertyPageGeneral::Refuse(uint32_t message, const std::wstring& parameter, QLineEdit* edit) {
    edit->setFocus();
    ShowMessageBox(GetDialogParentHwnd(), FormatText(message, {parameter}), FormatText(MSG_ERROR_CAPTION),
                   MB_OK | MB_ICONEXCLAMATION);
}

bool CUserPropertyPageGeneral::OnKillActive() {
    const std::wstring name = m_name->text().toStdWString();
    const std::wstring email = m_email->text().toStdWString();
    if (name.empty()) {
        Refuse(MSG_USER_NAME_EMPTY, name, m_name);
        return false;
    }
    if (!IsValidEmail(email)) {
        Refuse(MSG_USER_BAD_EMAIL, email, m_email);
        return false;
    }
    // The comparison is exact, case included. The list must not hold the account's own current
    // name, or saving it unchanged would be refused.
    if (std::find(m_existingNames.begin(), m_existingNames.end(), name) != m_existingNames.end()) {
        Refuse(MSG_USER_NAME_TAKEN, name, m_name);
        return false;
    }
    // The first write comes after the last check, so a refused page leaves the account untouched.
    m_account.name = name;
    m_account.realName = m_realName->text().toStdWString();
    m_account.description = m_description->text().toStdWString();
    m_account.email = email;
    if (!m_builtIn) m_account.disabled = m_disabled->isChecked();
    return true;
}
