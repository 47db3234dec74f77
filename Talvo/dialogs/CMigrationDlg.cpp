/*
 * Offers three radio buttons for the settings of an updated package and hands the chosen index to
 * the caller. OK copies the checked button into m_choice before the dialog closes; Cancel leaves
 * m_choice at its former value.
 */
#include "CMigrationDlg.h"

#include "NodeDialogHelpers.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

CMigrationDlg::CMigrationDlg(QWidget* parent) : CMMCModalDialog(519, parent) {
    setWindowTitle(QStringLiteral("Product settings of the updated package"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The package replaces an older product. Its settings:"), this));
    m_choices = new QButtonGroup(this);
    const QString texts[] = {QStringLiteral("Keep the package's own settings"),
                             QStringLiteral("Copy the settings of the older product"),
                             QStringLiteral("Remove the package's settings")};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(texts[i], this);
        // The object name counts from 1002, while the group id below counts from 0, so checkedId()
        // gives the choice 0, 1 or 2 directly.
        radio->setObjectName(QString::number(1002 + i));
        m_choices->addButton(radio, i);
        layout->addWidget(radio);
    }
    m_choices->button(m_choice)->setChecked(true);
    node_dialogs::AddButtons(this, layout);
}

void CMigrationDlg::accept() {
    m_choice = m_choices->checkedId();
    CMMCModalDialog::accept();
}
