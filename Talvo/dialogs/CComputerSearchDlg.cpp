#include "CComputerSearchDlg.h"

#include "CComputerNode.h"
#include "CGroupNode.h"
#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "ConsoleMessages.h"
#include "GroupDialogMessageIds.h"

#include "DataTypes/ConsoleNodeRecord.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <set>

CComputerSearchDlg::CComputerSearchDlg(CServerConnection& connection, console::CGroupNode& group, QWidget* parent)
    : CMMCDialog(481, parent), m_group(group), m_connection(connection) {
    setWindowTitle(QStringLiteral("Find computer"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("270");
    m_edit->setToolTip(QString::fromStdWString(FormatText(MSG_SEARCH_TIP)));
    form->addRow(QStringLiteral("Find:"), m_edit);
    layout->addLayout(form);
    m_kinds = new QButtonGroup(this);
    const QString kinds[] = {QStringLiteral("Display name"), QStringLiteral("Any name"), QStringLiteral("Host name")};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(kinds[i], this);
        radio->setObjectName(QString::number(469 + i));
        m_kinds->addButton(radio, i);
        layout->addWidget(radio);
    }
    m_kinds->button(m_searchKind)->setChecked(true);
    auto* buttons = new QDialogButtonBox(this);
    auto* find = buttons->addButton(QStringLiteral("Find"), QDialogButtonBox::ActionRole);
    find->setObjectName("471");
    find->setDefault(true);
    buttons->addButton(QDialogButtonBox::Close)->setObjectName("2");
    connect(find, &QPushButton::clicked, this, [this] { Search(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &CComputerSearchDlg::reject);
    layout->addWidget(buttons);
    m_edit->setFocus();
}

void CComputerSearchDlg::Search() {
    m_pattern = m_edit->text().toStdWString();
    m_searchKind = m_kinds->checkedId();
    CManagementCenter* snapIn = m_group.GetSnapIn();
    CStaticNode* root = snapIn ? snapIn->GetRootNode() : nullptr;
    IConsole2* console = snapIn ? snapIn->Console() : nullptr;
    std::set<uint32_t> answered;
    while (true) {
        std::vector<uint32_t> path;
        if (!m_connection.FindNodeByPattern(m_group.GetNodeId(), m_pattern, static_cast<uint32_t>(m_lastFound),
                                            m_searchKind, path) ||
            path.empty())
            return;
        if (m_group.GetGroupKind() == NodeKindVirtualGroup) {
            // A virtual group lists its members itself.
            m_group.Expand(console);
            if (path.size() < 3) return;
            if (console::CComputerNode* match = m_group.FindChildComputer(path.back())) {
                match->SelectInConsole(console);
                m_lastFound = static_cast<int32_t>(path.back());
            }
            return;
        }
        if (m_group.GetContextMenuManager().HasPermission(path, L"BROWSE_NODES")) {
            for (size_t i = 0; root && i < path.size(); ++i) {
                auto* node = dynamic_cast<CHelperNode*>(root->GetClientManager().FindReal(path[i]));
                if (!node) continue;
                if (i + 1 < path.size())
                    node->Expand(console);
                else
                    node->SelectInConsole(console);
            }
            m_lastFound = static_cast<int32_t>(path.back());
            return;
        }
        // Passed over: the user may not browse it.
        m_lastFound = static_cast<int32_t>(path.back());
        if (!answered.insert(path.back()).second) return;
    }
}
