#include "CAgCmdAppDialog.h"

#include "AgentSetupMessageBox.h"
#include "AgentSetupStrings.h"

#include "CfgPageKit/CEmptyValidateEdit.h"

#include <QLabel>
#include <QVBoxLayout>

CAgCmdAppDialog::CAgCmdAppDialog(QWidget* parent) : CCmdPageBaseDlg(168, AgentSetupString(IDS_CMD_EXECUTE), parent) {
    Body()->addWidget(new QLabel(QStringLiteral("Anwendungspfad"), this));
    m_path = new CEmptyValidateEdit(this);
    m_path->setObjectName(QStringLiteral("1084"));
    Body()->addWidget(m_path);
    Body()->addStretch(1);
}

void CAgCmdAppDialog::SetApplication(const std::wstring& path) { m_path->setText(QString::fromStdWString(path)); }

bool CAgCmdAppDialog::Validate() {
    if (m_path->IsValid()) return true;
    ShowAgentSetupWarning(this, AgentSetupString(IDS_APP_PATH_MISSING));
    m_path->setFocus();
    return false;
}

void CAgCmdAppDialog::WriteParameters(GuiPluginCommandParameters& parameters) {
    parameters[L"app"] = m_path->text().toStdWString();
}
