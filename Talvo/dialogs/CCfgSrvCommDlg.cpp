#include "CCfgSrvCommDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QRadioButton>

namespace {

const wchar_t* const kSection = L"server.communication";

}  // namespace

CCfgSrvCommDlg::CCfgSrvCommDlg(QWidget* parent)
    : CServerSettingsPage(kTemplateId, parent),
      m_updateFromAgent(AddCheckBox(1243, QStringLiteral("Take the host name of a computer from its agent"))),
      m_useAgentName(Named(new QRadioButton(QStringLiteral("Use the host name the agent reports"), this), 1265)),
      m_useOwnName(Named(new QRadioButton(QStringLiteral("Keep the host name the server knows"), this), 1266)),
      m_agentNameAsDisplayName(AddCheckBox(1267, QStringLiteral("Show the agent's host name as the computer's name"))) {
    auto* pair = new QButtonGroup(this);
    pair->addButton(m_useAgentName);
    pair->addButton(m_useOwnName);
    // The pair sits under the check box that enables it.
    Form()->insertRow(1, m_useAgentName);
    Form()->insertRow(2, m_useOwnName);
    SetDependants(m_updateFromAgent, {m_useAgentName, m_useOwnName});
}

bool CCfgSrvCommDlg::ReadData(CPluginConfigData& configuration) {
    m_updateFromAgent->setChecked(IsFlagSet(ValueOf(configuration, kSection, L"update_hostname_from_agent")));
    const bool agentName = IsFlagSet(ValueOf(configuration, kSection, L"use_agent_hostname"));
    m_useAgentName->setChecked(agentName);
    m_useOwnName->setChecked(!agentName);
    m_agentNameAsDisplayName->setChecked(
        IsFlagSet(ValueOf(configuration, kSection, L"use_agent_hostname_as_displayname")));
    ApplyDependants();
    return true;
}

bool CCfgSrvCommDlg::WriteData(CPluginConfigData& configuration) {
    if (!ValidateData()) return false;
    ValueOf(configuration, kSection, L"update_hostname_from_agent") = FlagText(m_updateFromAgent->isChecked());
    ValueOf(configuration, kSection, L"use_agent_hostname") = FlagText(m_useAgentName->isChecked());
    ValueOf(configuration, kSection, L"use_agent_hostname_as_displayname") =
        FlagText(m_agentNameAsDisplayName->isChecked());
    return true;
}
