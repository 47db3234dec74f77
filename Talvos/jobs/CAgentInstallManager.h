#pragma once
// Deploys the agent to one computer that has none: asks the SSH installer
// first, then the Windows installer; the first that can install does.

#include "jobs/CAgentUnixSSHInstaller.h"
#include "service/CIpAddress.h"

#include <memory>
#include <string>
#include <vector>

class CAgentInstallerPaths;
class CKvLogger;
class CClientServiceConnection;
class CAgentInstallerBase;

class CAgentInstallManager {
public:
    CAgentInstallManager(CAgentInstallerPaths* paths, CKvLogger* nodeLog, const std::wstring& netName,
                         const CIpAddress& address, const std::wstring& displayName, const std::wstring& agentGuid,
                         CClientServiceConnection* connection, const std::wstring& login,
                         const std::wstring& credential, const std::wstring& setupConfig,
                         const std::wstring& productConfig, const SshInstallerOptions& sshOptions = {});
    virtual ~CAgentInstallManager();

    // Runs the first installer that can install on the computer; throws
    // CKvLocalizedException (7285) when none can, and passes an installer's
    // failure on unchanged.
    void Install();

private:
    std::vector<std::unique_ptr<CAgentInstallerBase>> m_installers;
};
