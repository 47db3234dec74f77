#include "CInsertNewComputerDialog.h"

#include "GroupDialogMessageIds.h"
#include "NodeDialogHelpers.h"

#include <QFormLayout>
#include <QEvent>

using namespace node_dialogs;

CInsertNewComputerDialog::CInsertNewComputerDialog(bool insertMode, QWidget* parent)
    : CMMCModalDialog(159, parent), m_insertMode(insertMode) {
    setWindowTitle(insertMode ? QStringLiteral("New computer")
                              : QString::fromStdWString(FormatText(MSG_EDIT_HOST_NAME_TITLE)));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_displayEdit = new QLineEdit(this);
    m_displayEdit->setObjectName("127");
    m_hostEdit = new QLineEdit(this);
    m_hostEdit->setObjectName("133");
    form->addRow(QStringLiteral("Display name:"), m_displayEdit);
    form->addRow(QStringLiteral("Host name:"), m_hostEdit);
    layout->addLayout(form);
    AddButtons(this, layout);
    m_displayEdit->installEventFilter(this);
    m_displayEdit->setEnabled(insertMode);
}

void CInsertNewComputerDialog::SetNames(const std::wstring& displayName, const std::wstring& hostName) {
    m_displayName = displayName;
    m_hostName = hostName;
    m_displayEdit->setText(QString::fromStdWString(displayName));
    m_hostEdit->setText(QString::fromStdWString(hostName));
}

void CInsertNewComputerDialog::showEvent(QShowEvent* event) {
    CMMCModalDialog::showEvent(event);
    if (m_insertMode) {
        m_displayEdit->setFocus();
    } else {
        m_hostEdit->setFocus();
        m_hostEdit->selectAll();
    }
}

bool CInsertNewComputerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_displayEdit && event->type() == QEvent::FocusOut) OnDisplayNameLeft();
    return CMMCModalDialog::eventFilter(watched, event);
}

void CInsertNewComputerDialog::OnDisplayNameLeft() {
    if (m_hostEdit->text().isEmpty()) m_hostEdit->setText(m_displayEdit->text());
    m_hostEdit->selectAll();
}

void CInsertNewComputerDialog::accept() {
    const std::wstring display = m_displayEdit->text().toStdWString();
    const std::wstring host = m_hostEdit->text().toStdWString();
    if (!IsTrimmedName(display)) return Refuse(MSG_BAD_DISPLAY_NAME, m_displayEdit);
    if (!IsTrimmedName(host)) return Refuse(MSG_BAD_HOST_NAME, m_hostEdit);
    const QString lower = m_hostEdit->text().toLower();
    if (lower == QStringLiteral("localhost") || lower == QStringLiteral("127.0.0.1"))
        return Refuse(MSG_BAD_HOST_NAME, m_hostEdit);
    m_displayName = display;
    m_hostName = host;
    CMMCModalDialog::accept();
}
