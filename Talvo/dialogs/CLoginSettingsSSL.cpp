/*
 * Lets the user choose the certificate checks and keeps the two boxes consistent: the name check
 * can be ticked only while the server check is on. The caller sets the two public flags before the
 * page is shown. The first showEvent copies them into the boxes, and OnKillActive and OnApply copy
 * the boxes back.
 */
#include "CLoginSettingsSSL.h"

#include "ConsoleMessages.h"
#include "DialogMessageIds.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "mmc/MmcTypes.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

CLoginSettingsSSL::CLoginSettingsSSL(QWidget* parent) : CSafePropertyPage(402, 0, parent) {
    setWindowTitle(QStringLiteral("Certificates"));
    auto* layout = new QVBoxLayout(this);
    m_serverAuth = new QCheckBox(QStringLiteral("Check the server's certificate"), this);
    m_serverAuth->setObjectName("411");
    m_cnCheck = new QCheckBox(QStringLiteral("Also check the name in the certificate"), this);
    m_cnCheck->setObjectName("464");
    auto* hint = new QLabel(QStringLiteral("Without the check the password goes to any server that answers."), this);
    hint->setWordWrap(true);
    layout->addWidget(m_serverAuth);
    layout->addWidget(m_cnCheck);
    layout->addWidget(hint);
    layout->addStretch(1);
    // The clicked signal comes from the user only, so the setChecked calls in showEvent raise no
    // note. Ticking this box ticks the name check too, and setChecked sends no clicked for it,
    // hence the direct call.
    connect(m_serverAuth, &QCheckBox::clicked, this, [this](bool on) {
        m_cnCheck->setChecked(on);
        m_cnCheck->setEnabled(on);
        NoteWhenNameCheckOn();
    });
    connect(m_cnCheck, &QCheckBox::clicked, this, [this] { NoteWhenNameCheckOn(); });
}

void CLoginSettingsSSL::NoteWhenNameCheckOn() {
    if (!m_cnCheck->isChecked()) return;
    ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_COMMON_NAME_NOTE), FormatText(MSG_LOGIN_SETTINGS_TITLE),
                   MB_OK | MB_ICONINFORMATION);
}

void CLoginSettingsSSL::showEvent(QShowEvent* event) {
    // Qt shows the page again on each return to its tab; only the first show may load the fields.
    if (!m_initialised) {
        m_initialised = true;
        m_serverAuth->setChecked(useServerAuth);
        m_cnCheck->setChecked(useCNCheck);
        m_cnCheck->setEnabled(useServerAuth);
    }
    CSafePropertyPage::showEvent(event);
}

void CLoginSettingsSSL::ControlsToFields() {
    useServerAuth = m_serverAuth->isChecked();
    useCNCheck = m_cnCheck->isChecked();
}

bool CLoginSettingsSSL::OnKillActive() {
    // A page that was never shown still has unticked boxes; reading them would overwrite the
    // caller's flags with false.
    if (m_initialised) ControlsToFields();
    return true;
}

bool CLoginSettingsSSL::OnApply() {
    if (m_initialised) ControlsToFields();
    return true;
}
