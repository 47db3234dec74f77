#include "CSSHKeyFilePasswordDialog.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "DialogMessageIds.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "mmc/MmcTypes.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSSHKeyFilePasswordDialog::CSSHKeyFilePasswordDialog(QWidget* parent) : CMMCModalDialog(472, parent) {
    setWindowTitle(QStringLiteral("Key file pass phrase"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The key file is protected by a pass phrase."), this));
    auto* form = new QFormLayout();
    m_passPhrase = new QLineEdit(this);
    m_passPhrase->setObjectName("420");
    m_passPhrase->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Pass phrase:"), m_passPhrase);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSSHKeyFilePasswordDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSSHKeyFilePasswordDialog::reject);
    m_passPhrase->setFocus();
}

CSSHKeyFilePasswordDialog::~CSSHKeyFilePasswordDialog() { m_passPhrase->clear(); }

std::wstring CSSHKeyFilePasswordDialog::GetPassPhrase() const { return m_passPhrase->text().toStdWString(); }

void CSSHKeyFilePasswordDialog::accept() {
    if (m_passPhrase->text().isEmpty()) {
        m_passPhrase->selectAll();
        m_passPhrase->setFocus();
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_PASS_PHRASE_MISSING), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    done(1);
}
