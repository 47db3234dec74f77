#include "CFilterStringDlg.h"

#include "NodeDialogHelpers.h"

#include <QFormLayout>

CFilterStringDlg::CFilterStringDlg(QWidget* parent) : CMMCModalDialog(112, parent) {
    setWindowTitle(QStringLiteral("Filter events"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("275");
    form->addRow(QStringLiteral("Text:"), m_edit);
    layout->addLayout(form);
    node_dialogs::AddButtons(this, layout);
    m_edit->setFocus();
}

void CFilterStringDlg::SetFilterText(const std::wstring& text) {
    m_text = text;
    m_edit->setText(QString::fromStdWString(text));
}

void CFilterStringDlg::accept() {
    m_text = m_edit->text().toStdWString();
    CMMCModalDialog::accept();
}
