#include "jobs/CAgentInstallManager.h"

#include "jobs/CAgentInstallerBase.h"
#include "jobs/CAgentUnixSSHInstaller.h"
#include "jobs/CAgentWindowsServiceInstaller.h"
#include "service/CKvLocalizedException.h"
#include "service/ComponentTable.h"

CAgentInstallManager::CAgentInstallManager(CAgentInstallerPaths* paths, CKvLogger* nodeLog, const std::wstring& netName,
                                           const CIpAddress& address, const std::wstring& displayName,
                                           const std::wstring& agentGuid,
                                           CClientServiceConnection* /*connection: the installers use none*/,
                                           const std::wstring& login, const std::wstring& credential,
                                           const std::wstring& setupConfig, const std::wstring& productConfig,
                                           const SshInstallerOptions& sshOptions) {
    AgentInstallTarget target;
    target.paths = paths;
    target.nodeLog = nodeLog;
    target.netName = netName;
    target.address = address;
    target.displayName = displayName;
    target.agentGuid = agentGuid;
    target.login = login;
    target.credential = credential;
    target.setupConfig = setupConfig;
    target.productConfig = productConfig;
    // A computer that answers over SSH is a Unix or Mac computer even when it
    // also shares files the Windows way.
    m_installers.push_back(std::make_unique<CAgentUnixSSHInstaller>(target, sshOptions));
    m_installers.push_back(std::make_unique<CAgentWindowsServiceInstaller>(target));
}

CAgentInstallManager::~CAgentInstallManager() = default;

void CAgentInstallManager::Install() {
    for (const auto& installer : m_installers) {
        if (installer->CanInstall()) {
            installer->Install();
            return;
        }
    }
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(7285);
    throw e;
}
