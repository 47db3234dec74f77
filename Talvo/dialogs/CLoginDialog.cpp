#include "CLoginDialog.h"

#include "CLoginSettingsSheet.h"
#include "CStaticNode.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "DialogMessageIds.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "mmc/MmcTypes.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

void Warn(QWidget*, uint32_t message) {
    ShowMessageBox(GetDialogParentHwnd(), FormatText(message), FormatText(MSG_ERROR_CAPTION),
                   MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

CLoginDialog::CLoginDialog(CStaticNode& root, QWidget* parent) : CMMCModalDialog(113, parent), m_root(root) {
    setWindowTitle(Q(FormatText(MSG_LOGIN_TITLE)));
    auto* layout = new QVBoxLayout(this);
    m_thisComputer = new QRadioButton(Q(FormatText(MSG_LOGIN_THIS_COMPUTER)), this);
    m_thisComputer->setObjectName("114");
    m_namedServer = new QRadioButton(Q(FormatText(MSG_LOGIN_NAMED_SERVER)), this);
    m_namedServer->setObjectName("115");
    m_serverName = new QLineEdit(this);
    m_serverName->setObjectName("116");
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName("118");
    auto* serverRow = new QHBoxLayout();
    serverRow->addWidget(m_namedServer);
    serverRow->addWidget(m_serverName, 1);
    serverRow->addWidget(browse);
    layout->addWidget(m_thisComputer);
    layout->addLayout(serverRow);
    auto* form = new QFormLayout();
    m_login = new QLineEdit(this);
    m_login->setObjectName("119");
    m_password = new QLineEdit(this);
    m_password->setObjectName("122");
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(Q(FormatText(MSG_LOGIN_NAME_LABEL)), m_login);
    form->addRow(Q(FormatText(MSG_LOGIN_PASSWORD_LABEL)), m_password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    auto* settings = buttons->addButton(Q(FormatText(MSG_LOGIN_SETTINGS_TITLE)) + QStringLiteral("..."),
                                        QDialogButtonBox::ResetRole);
    settings->setObjectName("394");
    settings->setAutoDefault(false);
    layout->addWidget(buttons);

    const std::wstring storedServer = m_root.Settings().GetServerName();
    if (!storedServer.empty()) {
        m_namedServer->setChecked(true);
        m_serverName->setText(Q(storedServer));
    } else {
        m_thisComputer->setChecked(true);
        m_serverName->clear();
    }
    m_login->setText(Q(m_root.Settings().GetServerLogin()));
    (m_login->text().isEmpty() ? m_login : m_password)->setFocus();

    connect(m_thisComputer, &QRadioButton::clicked, this, [this] {
        m_thisComputer->setChecked(true);
        m_serverName->clear();
    });
    connect(m_serverName, &QLineEdit::textEdited, this, [this] { m_namedServer->setChecked(true); });
    connect(browse, &QPushButton::clicked, this, [this] { ChooseComputer(); });
    connect(settings, &QPushButton::clicked, this, [this] { ShowConnectionSettings(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CLoginDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLoginDialog::reject);
}

void CLoginDialog::ChooseComputer() {
    bool ok = false;
    const QString name = QInputDialog::getText(this, windowTitle(), Q(FormatText(MSG_CHOOSE_COMPUTER)),
                                               QLineEdit::Normal, m_serverName->text(), &ok);
    if (ok && !name.trimmed().isEmpty()) {
        m_serverName->setText(name.trimmed());
        m_namedServer->setChecked(true);
    }
}

void CLoginDialog::accept() {
    const std::wstring server = m_namedServer->isChecked() ? m_serverName->text().trimmed().toStdWString() : L"";
    if (m_namedServer->isChecked() && server.empty()) return Warn(this, MSG_LOGIN_NO_SERVER);
    const std::wstring login = m_login->text().toStdWString();
    if (login.empty()) return Warn(this, MSG_LOGIN_NO_NAME);
    std::wstring password = m_password->text().toStdWString();
    if (password.empty()) return Warn(this, MSG_LOGIN_NO_PASSWORD);
    if (login != m_root.Settings().GetServerLogin() || server != m_root.Settings().GetServerName())
        m_settingsChanged = true;
    m_loginRan = true;
    m_loginFailed = !m_root.Login(server, login, password);
    password.assign(password.size(), L'\0');
    m_password->clear();
    CMMCModalDialog::accept();
}

void CLoginDialog::ShowConnectionSettings() {
    CIniConfigData& stored = m_root.Settings();
    CLoginSettingsSheet sheet(Q(FormatText(MSG_LOGIN_SETTINGS_TITLE)), this);
    CLoginSettingsCom& com = sheet.Com();
    com.useProxy = stored.GetUseProxy();
    com.useProxyLogin = stored.GetUseProxyLogin();
    com.useProxyOnlyForUpdate = stored.GetUseProxyOnlyForUpdate();
    com.proxyUrl = stored.GetProxyUrl();
    com.proxyLogin = stored.GetProxyLogin();
    com.proxyPass = stored.GetProxyPass();
    com.syncPort = stored.GetSyncPort();
    com.asyncPort = stored.GetAsyncPort();
    com.updateFromGux = stored.GetUpdateFromGux();
    CLoginSettingsSSL& ssl = sheet.SSL();
    ssl.useServerAuth = stored.GetSSLUseServerAuth();
    ssl.useCNCheck = stored.GetSSLUseCNCheck();
    const int answer = sheet.DoModal();
    if (answer != 1) {
        com.proxyPass.assign(com.proxyPass.size(), L'\0');
        return;
    }
    if (com.proxyChanged || com.useProxy != stored.GetUseProxy() ||
        com.useProxyOnlyForUpdate != stored.GetUseProxyOnlyForUpdate() || com.syncPort != stored.GetSyncPort() ||
        com.asyncPort != stored.GetAsyncPort() || com.updateFromGux != stored.GetUpdateFromGux() ||
        ssl.useServerAuth != stored.GetSSLUseServerAuth() || ssl.useCNCheck != stored.GetSSLUseCNCheck())
        m_settingsChanged = true;
    stored.SetUseProxy(com.useProxy);
    stored.SetUseProxyLogin(com.useProxyLogin);
    stored.SetUseProxyOnlyForUpdate(com.useProxyOnlyForUpdate);
    stored.SetProxyUrl(com.proxyUrl);
    stored.SetProxyLogin(com.proxyLogin);
    stored.SetProxyPass(com.proxyPass);
    com.proxyPass.assign(com.proxyPass.size(), L'\0');
    stored.SetOverridePorts(true);
    if (com.syncPort != stored.GetSyncPort()) stored.SetSyncPort(com.syncPort);
    if (com.asyncPort != stored.GetAsyncPort()) stored.SetAsyncPort(com.asyncPort);
    if (com.updateFromGux != stored.GetUpdateFromGux()) stored.SetUpdateFromGux(com.updateFromGux);
    if (ssl.useServerAuth != stored.GetSSLUseServerAuth()) stored.SetSSLUseServerAuth(ssl.useServerAuth);
    if (ssl.useCNCheck != stored.GetSSLUseCNCheck()) stored.SetSSLUseCNCheck(ssl.useCNCheck);
}
