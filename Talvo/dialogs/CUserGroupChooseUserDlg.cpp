#include "CUserGroupChooseUserDlg.h"

#include "CUserCheckList.h"
#include "CUserNode.h"
#include "ConsoleMessages.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CUserGroupChooseUserDlg::CUserGroupChooseUserDlg(const std::vector<UserAccountRecord>& offered, QWidget* parent)
    : CMMCModalDialog(400, parent), m_offered(offered) {
    setWindowTitle(QStringLiteral("Add accounts"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout();
    m_available = new CUserCheckList(QStringLiteral("401"), FormatText(MSG_USER_CHOOSE_COLUMN), false, this);
    m_chosen = new CUserCheckList(QStringLiteral("402"), FormatText(MSG_USER_CHOOSE_COLUMN), false, this);
    auto* moves = new QVBoxLayout();
    auto* add = new QPushButton(QStringLiteral(">"), this);
    add->setObjectName("318");
    auto* back = new QPushButton(QStringLiteral("<"), this);
    back->setObjectName("319");
    moves->addStretch();
    moves->addWidget(add);
    moves->addWidget(back);
    moves->addStretch();
    lists->addWidget(m_available);
    lists->addLayout(moves);
    lists->addWidget(m_chosen);
    layout->addLayout(lists);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    layout->addWidget(buttons);
    for (size_t i = 0; i < m_offered.size(); ++i) m_available->AddEntry(m_offered[i].name, i);
    connect(add, &QPushButton::clicked, this, [this] { Move(*m_available, *m_chosen); });
    connect(back, &QPushButton::clicked, this, [this] { Move(*m_chosen, *m_available); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_ok->isEnabled()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &CUserGroupChooseUserDlg::reject);
    EnableOk();
}

void CUserGroupChooseUserDlg::Move(CUserCheckList& from, CUserCheckList& to) {
    for (uintptr_t index : from.SelectedData()) {
        from.RemoveEntry(from.FindEntry(index));
        to.AddEntry(m_offered[index].name, index);
    }
    EnableOk();
}

void CUserGroupChooseUserDlg::EnableOk() { m_ok->setEnabled(m_chosen->EntryCount() > 0); }

std::vector<uint32_t> CUserGroupChooseUserDlg::GetChosen() const {
    std::vector<uint32_t> ids;
    for (int i = 0; i < m_chosen->EntryCount(); ++i) ids.push_back(m_offered[m_chosen->EntryData(i)].accountId);
    return ids;
}
