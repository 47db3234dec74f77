#include "CCfgGeneralDlg.h"

#include "ServerSettingsMessageIds.h"

#include "CfgPageKit/CEmailValidateEdit.h"
#include "CfgPageKit/CHostnameValidateEdit.h"
#include "CfgPageKit/CPwdEdit.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

const wchar_t* const kServerKey = L"smtp_server";
const wchar_t* const kSenderKey = L"smtp_from";
const wchar_t* const kLoginRequiredKey = L"smtp_login_required";
const wchar_t* const kLoginKey = L"smtp_login";
const wchar_t* const kPasswordKey = L"smtp_password";

}  // namespace

CCfgGeneralDlg::CCfgGeneralDlg(QWidget* parent)
    : CServerSettingsPage(kTemplateId, parent),
      m_server(Named(new CHostnameValidateEdit(this), 1220)),
      m_sender(Named(new CEmailValidateEdit(this), 1217)),
      m_loginRequired(nullptr),
      m_login(Named(new QLineEdit(this), 1218)),
      m_password(Named(new CPwdEdit(this), 1219)) {
    m_sender->SetList(false);
    m_password->setMaxLength(kPasswordMaxChars);
    AddRow(QStringLiteral("Mail server:"), m_server);
    AddRow(QStringLiteral("Sender address:"), m_sender);
    m_loginRequired = AddCheckBox(1250, QStringLiteral("The mail server needs a login"));
    AddRow(QStringLiteral("Login name:"), m_login);
    AddRow(QStringLiteral("Password:"), m_password);
    SetDependants(m_loginRequired, {m_login, m_password});
}

bool CCfgGeneralDlg::ReadData(CPluginConfigData& configuration) {
    m_server->setText(QString::fromStdWString(Value(configuration, kServerKey)));
    m_sender->setText(QString::fromStdWString(Value(configuration, kSenderKey)));
    m_loginRequired->setChecked(IsFlagSet(Value(configuration, kLoginRequiredKey)));
    m_login->setText(QString::fromStdWString(Value(configuration, kLoginKey)));
    const std::wstring& stored = Value(configuration, kPasswordKey);
    m_password->setText(stored.empty() ? QString() : QString::fromStdString(DecodeStringA(WideToUtf8(stored))));
    // Only what the user types afterwards counts as a new password.
    m_password->setModified(false);
    ApplyDependants();
    return true;
}

bool CCfgGeneralDlg::ValidateData() {
    if (!m_server->IsValid()) {
        m_server->setFocus();
        return false;
    }
    if (!m_sender->text().isEmpty() && !m_sender->IsValid()) {
        m_sender->setFocus();
        return false;
    }
    // The stored form holds at most this many bytes of the password.
    if (m_password->isModified() && m_password->text().toUtf8().size() > static_cast<int>(ENCODED_STRING_MAX_PLAIN)) {
        m_password->setFocus();
        ShowWarning(LoadResString(MSG_SETTINGS_SMTP_PASSWORD_TOO_LONG));
        return false;
    }
    return true;
}

bool CCfgGeneralDlg::WriteData(CPluginConfigData& configuration) {
    if (!ValidateData()) return false;
    Value(configuration, kServerKey) = m_server->text().toStdWString();
    Value(configuration, kSenderKey) = m_sender->text().toStdWString();
    Value(configuration, kLoginRequiredKey) = FlagText(m_loginRequired->isChecked());
    Value(configuration, kLoginKey) = m_login->text().toStdWString();
    // An emptied field keeps the stored password.
    std::wstring& password = Value(configuration, kPasswordKey);
    if (m_password->isModified() && !m_password->text().isEmpty())
        password = Utf8ToWide(EncodeStringA(m_password->text().toStdString()));
    return true;
}
