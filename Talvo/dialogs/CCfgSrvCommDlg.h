#pragma once
// The agents' host names page: whether the server takes a computer's host
// name from its agent, which name it uses, and whether the agent's name
// becomes the display name.

#include "CServerSettingsPage.h"

class QCheckBox;
class QRadioButton;

class CCfgSrvCommDlg : public CServerSettingsPage {
public:
    static constexpr int kTemplateId = 500;

    explicit CCfgSrvCommDlg(QWidget* parent = nullptr);

    bool WriteData(CPluginConfigData& configuration) override;
    bool ReadData(CPluginConfigData& configuration) override;

private:
    QCheckBox* m_updateFromAgent;
    QRadioButton* m_useAgentName;
    QRadioButton* m_useOwnName;
    QCheckBox* m_agentNameAsDisplayName;
};
