#pragma once
// Installs the agent over SSH (Unix and Mac targets).

#include "jobs/CAgentInstallerBase.h"

class CAgentUnixSSHInstaller : public CAgentInstallerBase {
public:
    explicit CAgentUnixSSHInstaller(const AgentInstallTarget& target);
    ~CAgentUnixSSHInstaller() override;

    bool CanInstall() override;
    void Install() override;
};
