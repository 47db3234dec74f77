#pragma once
// Installs the agent over the administrative share and a temporary service (Windows targets).

#include "jobs/CAgentInstallerBase.h"

class CAgentWindowsServiceInstaller : public CAgentInstallerBase {
public:
    explicit CAgentWindowsServiceInstaller(const AgentInstallTarget& target);
    ~CAgentWindowsServiceInstaller() override;

    bool CanInstall() override;
    void Install() override;
};
