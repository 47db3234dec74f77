#include "CInsertNewGroupDialog.h"

#include "GroupDialogMessageIds.h"
#include "NodeDialogHelpers.h"

#include <QFormLayout>

using namespace node_dialogs;

CInsertNewGroupDialog::CInsertNewGroupDialog(QWidget* parent) : CMMCModalDialog(155, parent) {
    setWindowTitle(QStringLiteral("New group"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("125");
    form->addRow(QStringLiteral("Group name:"), m_edit);
    layout->addLayout(form);
    AddButtons(this, layout);
    m_edit->setFocus();
}

void CInsertNewGroupDialog::accept() {
    const std::wstring name = m_edit->text().toStdWString();
    if (!IsTrimmedName(name)) return Refuse(MSG_BAD_GROUP_NAME, m_edit);
    m_name = name;
    CMMCModalDialog::accept();
}
