#include "CClientAdminLoginDlg.h"

#include "CIniConfigData.h"
#include "CPuttyKeyFileChecker.h"
#include "CSSHKeyFilePasswordDialog.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "DialogMessageIds.h"
#include "DialogServices.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"
#include "mmc/MmcTypes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

bool IsFile(const std::wstring& path) {
    struct stat info {};
    return !path.empty() && ::stat(WideToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void Wipe(std::wstring& secret) {
    secret.assign(secret.size(), L'\0');
    secret.clear();
}

}  // namespace

CClientAdminLoginDlg::CClientAdminLoginDlg(CIniConfigData& settings, const std::wstring& sessionPassword, bool optional,
                                           QWidget* parent)
    : CDialogPropertyPage(190, 0, kModeUnknown, parent),
      m_settings(settings),
      m_password(sessionPassword),
      m_optional(optional) {
    setWindowTitle(QStringLiteral("Client computers"));
    if (m_settings.GetSessionKeyFile().empty()) {
        if (!m_settings.GetUseCurrentAccount() && m_settings.GetAccountName().empty()) {
            m_settings.SetSessionRememberPass(false);
            m_settings.SetSaveSettings(false);
        }
        m_way = kNamedAccount;
    } else {
        m_way = kKeyFile;
    }

    auto* layout = new QVBoxLayout(this);
    m_named = new QRadioButton(QStringLiteral("Use this account:"), this);
    m_named->setObjectName("162");
    m_current = new QRadioButton(QStringLiteral("Use my own account"), this);
    m_current->setObjectName("163");
    m_keyFile = new QRadioButton(QStringLiteral("Use an SSH private key file (Unix and Mac computers)"), this);
    m_keyFile->setObjectName("164");
    auto* group = new QButtonGroup(this);
    group->addButton(m_named, kNamedAccount);
    group->addButton(m_current, kCurrentAccount);
    group->addButton(m_keyFile, kKeyFile);

    m_accountEdit = new QLineEdit(this);
    m_accountEdit->setObjectName("160");
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName("135");
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_keyFileEdit = new QLineEdit(this);
    m_keyFileEdit->setObjectName("161");
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setObjectName("3");
    m_browse->setAutoDefault(false);
    m_remember = new QCheckBox(QStringLiteral("Remember the password for this session"), this);
    m_remember->setObjectName("167");
    m_save = new QCheckBox(QStringLiteral("Keep this choice"), this);
    m_save->setObjectName("165");

    layout->addWidget(m_named);
    auto* account = new QFormLayout();
    account->setContentsMargins(24, 0, 0, 0);
    account->addRow(QStringLiteral("Account:"), m_accountEdit);
    account->addRow(QStringLiteral("Password:"), m_passwordEdit);
    layout->addLayout(account);
    layout->addWidget(m_current);
    layout->addWidget(m_keyFile);
    auto* keyRow = new QHBoxLayout();
    keyRow->setContentsMargins(24, 0, 0, 0);
    keyRow->addWidget(m_keyFileEdit, 1);
    keyRow->addWidget(m_browse);
    layout->addLayout(keyRow);
    layout->addWidget(m_remember);
    layout->addWidget(m_save);
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("2");
    layout->addWidget(buttons);

    connect(group, &QButtonGroup::idClicked, this, [this](int way) {
        SetWay(way);
        Touched();
        if (way == kNamedAccount) m_accountEdit->setFocus();
        if (way == kKeyFile) m_keyFileEdit->setFocus();
    });
    connect(m_accountEdit, &QLineEdit::textEdited, this, [this] { Touched(); });
    connect(m_passwordEdit, &QLineEdit::textEdited, this, [this] { Touched(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { BrowseKeyFile(); });
}

CClientAdminLoginDlg::~CClientAdminLoginDlg() {
    Wipe(m_password);
    m_passwordEdit->clear();
}

void CClientAdminLoginDlg::showEvent(QShowEvent* event) {
    if (!m_opened) {
        m_opened = true;
        Open();
    }
    CDialogPropertyPage::showEvent(event);
}

void CClientAdminLoginDlg::Open() {
    const bool remember = m_settings.GetSessionRememberPass();
    QWidget* focus = m_accountEdit;
    if (!m_settings.GetSaveSettings() && !remember) {
        m_way = kNamedAccount;
    } else if (!m_settings.GetUseCurrentAccount() && !m_settings.GetSessionKeyFile().empty()) {
        m_way = kKeyFile;
        if (remember) {
            m_keyFileEdit->setText(Q(m_settings.GetSessionKeyFile()));
            m_checkedKeyFile = m_settings.GetSessionKeyFile();
        }
        focus = m_keyFileEdit;
    } else if (!m_settings.GetUseCurrentAccount()) {
        m_way = kNamedAccount;
        if (remember && !m_password.empty())
            m_passwordEdit->setText(Q(m_password));
        else
            focus = m_passwordEdit;
        if (!m_settings.GetAccountName().empty())
            m_accountEdit->setText(Q(m_settings.GetAccountName()));
        else
            focus = m_accountEdit;
    } else {
        m_way = kCurrentAccount;
    }
    m_remember->setChecked(remember);
    m_save->setChecked(m_settings.GetSaveSettings());
    SetWay(m_way);
    focus->setFocus();
}

void CClientAdminLoginDlg::SetWay(int way) {
    m_way = way;
    m_named->setChecked(way == kNamedAccount);
    m_current->setChecked(way == kCurrentAccount);
    m_keyFile->setChecked(way == kKeyFile);
    EnableByWay();
}

void CClientAdminLoginDlg::EnableByWay() {
    m_accountEdit->setEnabled(m_way == kNamedAccount);
    m_passwordEdit->setEnabled(m_way == kNamedAccount);
    if (m_way == kCurrentAccount) m_remember->setChecked(false);
    m_remember->setEnabled(m_way != kCurrentAccount);
    m_save->setEnabled(m_way != kKeyFile);
    m_keyFileEdit->setEnabled(m_way == kKeyFile);
    m_browse->setEnabled(m_way == kKeyFile);
}

void CClientAdminLoginDlg::Touched() {
    m_changed = true;
    SetPageModified(true);
}

void CClientAdminLoginDlg::BrowseKeyFile() {
    const std::optional<QString> file = ChooseOpenFile(this, Q(FormatText(MSG_KEY_FILE_FILTER)));
    if (file) m_keyFileEdit->setText(*file);
}

bool CClientAdminLoginDlg::SettingsAnswer() const {
    if (m_settings.GetSaveSettings() && m_settings.GetUseCurrentAccount()) return true;
    return m_settings.GetSessionRememberPass() && !m_settings.GetUseCurrentAccount() &&
           ((!m_settings.GetAccountName().empty() && !m_password.empty()) || !m_settings.GetSessionKeyFile().empty());
}

int CClientAdminLoginDlg::DoModal() {
    if (!m_optional && SettingsAnswer()) {
        m_account = m_settings.GetAccountName();
        return IDOK;
    }
    CMMCModalDialog host(190, static_cast<QWidget*>(GetDialogParentWnd()));
    host.setWindowTitle(windowTitle());
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* previousParent = parentWidget();
    layout->addWidget(this);
    AttachTo(&host);
    const int result = host.DoModal();
    layout->removeWidget(this);
    setParent(previousParent);
    return result == IDOK ? IDOK : IDCANCEL;
}

void CClientAdminLoginDlg::Refuse(QLineEdit* edit, uint32_t message) {
    edit->selectAll();
    edit->setFocus();
    ShowMessageBox(GetDialogParentHwnd(), FormatText(message), FormatText(MSG_ERROR_CAPTION),
                   MB_OK | MB_ICONEXCLAMATION);
}

bool CClientAdminLoginDlg::SaveData() {
    // A page never opened keeps what the settings hold.
    if (!m_opened) return true;
    // Everything is decided first; the settings change only when the page
    // is accepted.
    std::wstring account, password, keyFile, accountName;
    bool useCurrentAccount = false;
    if (m_way == kNamedAccount) {
        accountName = m_accountEdit->text().trimmed().toStdWString();
        if (accountName.empty() && (m_save->isChecked() || !m_optional)) {
            Refuse(m_accountEdit, MSG_CLIENT_ACCOUNT_MISSING);
            return false;
        }
        password = m_passwordEdit->text().toStdWString();
        account = accountName;
        m_checkedKeyFile.clear();
    } else if (m_way == kCurrentAccount) {
        useCurrentAccount = true;
        m_checkedKeyFile.clear();
    } else {
        keyFile = m_keyFileEdit->text().trimmed().toStdWString();
        if (!IsFile(keyFile)) {
            Refuse(m_keyFileEdit, MSG_KEY_FILE_REFUSED);
            return false;
        }
        password = m_password;
        if (keyFile != m_checkedKeyFile) {
            bool hasPassPhrase = false;
            if (!CPuttyKeyFileChecker(keyFile).Check(hasPassPhrase)) {
                Refuse(m_keyFileEdit, MSG_KEY_FILE_REFUSED);
                return false;
            }
            Wipe(password);
            if (hasPassPhrase) {
                CSSHKeyFilePasswordDialog dialog(this);
                if (dialog.DoModal() != IDOK) {
                    Wipe(m_password);
                    return false;
                }
                password = dialog.GetPassPhrase();
            }
            // Only a file that passed (with its pass phrase) counts as checked.
            m_checkedKeyFile = keyFile;
        }
    }
    Wipe(m_password);
    m_password = password;
    Wipe(password);
    m_account = account;
    m_settings.SetUseCurrentAccount(useCurrentAccount);
    m_settings.SetAccountName(accountName);
    m_settings.SetSessionKeyFile(keyFile);
    m_settings.SetSaveSettings(m_save->isChecked());
    m_settings.SetSessionRememberPass(m_remember->isChecked());
    KVLOG(KvLogDebug,
          L"Client computers are reached " << (m_way == kNamedAccount     ? L"with a named account"
                                               : m_way == kCurrentAccount ? L"with the console user's account"
                                                                          : L"with a key file"));
    return true;
}
