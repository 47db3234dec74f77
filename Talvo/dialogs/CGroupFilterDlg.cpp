#include "CGroupFilterDlg.h"

#include "CServerConnection.h"
#include "GroupDialogMessageIds.h"
#include "NodeDialogHelpers.h"

#include "DataTypes/CIpFilter.h"

#include <QFormLayout>
#include <QLabel>

using namespace node_dialogs;

CGroupFilterDlg::CGroupFilterDlg(CServerConnection& connection, uint32_t groupId, QWidget* parent)
    : CMMCModalDialog(491, parent), m_connection(connection), m_groupId(groupId) {
    setWindowTitle(QStringLiteral("IP filter"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Computers whose address matches one of these filters join the "
                                                "group (separate filters with commas, e.g. 10.0.0.1-50,10.0.1.7):"),
                                 this));
    auto* form = new QFormLayout();
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("270");
    form->addRow(QStringLiteral("Filter:"), m_edit);
    layout->addLayout(form);
    m_ok = AddButtons(this, layout)->button(QDialogButtonBox::Ok);
    if (m_connection.GetGroupIPFilterString(m_groupId, m_filter)) {
        m_edit->setText(QString::fromStdWString(m_filter));
        m_edit->setFocus();
    } else {
        m_ok->setEnabled(false);
        m_edit->setEnabled(false);
    }
}

void CGroupFilterDlg::accept() {
    if (!m_ok->isEnabled()) return;
    const std::wstring text = m_edit->text().toStdWString();
    std::vector<std::wstring> pieces;
    Tokenize(text, pieces, L",", true);
    for (const std::wstring& piece : pieces) {
        try {
            CIpFilter check(piece);
        } catch (const CIpFilterError& e) {
            ShowMessageBox(GetDialogParentHwnd(), FormatText(kInvalidIpFilterMessage, {e.GetText()}),
                           FormatText(MSG_INVALID_INPUT_CAPTION), MB_OK | MB_ICONERROR);
            m_edit->setFocus();
            const qsizetype at = m_edit->text().indexOf(QString::fromStdWString(piece));
            if (at >= 0) m_edit->setSelection(static_cast<int>(at), static_cast<int>(piece.size()));
            return;
        }
    }
    if (!m_connection.SetGroupIPFilterString(m_groupId, text)) {
        // The connection showed the server's refusal.
        m_edit->setFocus();
        m_edit->deselect();
        m_edit->end(false);
        return;
    }
    m_filter = text;
    CMMCModalDialog::accept();
}
