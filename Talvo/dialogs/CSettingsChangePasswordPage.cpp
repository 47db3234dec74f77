#include "CSettingsChangePasswordPage.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "DialogMessageIds.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "mmc/MmcTypes.h"

#include <QFormLayout>
#include <QLineEdit>

CSettingsChangePasswordPage::CSettingsChangePasswordPage(QWidget* parent) : CSafePropertyPage(228, 0, parent) {
    setWindowTitle(QStringLiteral("Password"));
    auto* form = new QFormLayout(this);
    m_currentPassword = new QLineEdit(this);
    m_currentPassword->setObjectName("230");
    m_newPassword = new QLineEdit(this);
    m_newPassword->setObjectName("222");
    m_confirmation = new QLineEdit(this);
    m_confirmation->setObjectName("227");
    for (QLineEdit* edit : {m_currentPassword, m_newPassword, m_confirmation}) edit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Current password:"), m_currentPassword);
    form->addRow(QStringLiteral("New password:"), m_newPassword);
    form->addRow(QStringLiteral("Confirm the new password:"), m_confirmation);
    connect(m_newPassword, &QLineEdit::textEdited, this, [this] {
        m_edited = true;
        SetModified(true);
        UpdateReady();
    });
    connect(m_confirmation, &QLineEdit::textEdited, this, [this] { UpdateReady(); });
}

CSettingsChangePasswordPage::~CSettingsChangePasswordPage() {
    for (QLineEdit* edit : {m_currentPassword, m_newPassword, m_confirmation}) edit->clear();
}

void CSettingsChangePasswordPage::showEvent(QShowEvent* event) {
    if (!m_opened) {
        m_opened = true;
        m_ready = false;
        m_currentPassword->setFocus();
    }
    CSafePropertyPage::showEvent(event);
}

// Ready only for a new password that is not empty and equals its
// confirmation (two empty fields never make an empty password).
void CSettingsChangePasswordPage::UpdateReady() {
    m_ready = !m_newPassword->text().isEmpty() && m_newPassword->text() == m_confirmation->text();
}

std::wstring CSettingsChangePasswordPage::GetNewPassword() const { return m_newPassword->text().toStdWString(); }

std::wstring CSettingsChangePasswordPage::GetCurrentPassword() const {
    return m_currentPassword->text().toStdWString();
}

bool CSettingsChangePasswordPage::OnKillActive() {
    if (m_edited && m_newPassword->text() != m_confirmation->text()) {
        m_confirmation->setFocus();
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_PASSWORDS_DIFFER), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool CSettingsChangePasswordPage::OnApply() {
    if (!m_edited || !m_ready) return true;
    const int answer = ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_CHANGE_PASSWORD_QUESTION),
                                      FormatText(MSG_QUESTION_CAPTION), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES) {
        m_edited = false;
        m_changeWanted = true;
        return true;
    }
    if (answer == IDNO) {
        m_edited = false;
        return true;
    }
    return false;
}
