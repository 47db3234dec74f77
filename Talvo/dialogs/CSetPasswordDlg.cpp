#include "CSetPasswordDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSetPasswordDlg::CSetPasswordDlg(QWidget* parent) : CMMCModalDialog(424, parent) {
    setWindowTitle(QStringLiteral("Set password"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_password = new QLineEdit(this);
    m_password->setObjectName("270");
    m_confirmation = new QLineEdit(this);
    m_confirmation->setObjectName("271");
    for (QLineEdit* edit : {m_password, m_confirmation}) {
        edit->setEchoMode(QLineEdit::Password);
        connect(edit, &QLineEdit::textChanged, this, [this] { EnableOk(); });
    }
    form->addRow(QStringLiteral("New password:"), m_password);
    form->addRow(QStringLiteral("Confirm the password:"), m_confirmation);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_ok->isEnabled()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &CSetPasswordDlg::reject);
    EnableOk();
    m_password->setFocus();
}

CSetPasswordDlg::~CSetPasswordDlg() {
    m_password->clear();
    m_confirmation->clear();
}

std::wstring CSetPasswordDlg::GetPassword() const { return m_password->text().toStdWString(); }

void CSetPasswordDlg::EnableOk() {
    m_ok->setEnabled(!m_password->text().isEmpty() && m_password->text() == m_confirmation->text());
}
