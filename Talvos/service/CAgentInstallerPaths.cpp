#include "service/CAgentInstallerPaths.h"

CAgentInstallerPaths::CAgentInstallerPaths()
    : m_installerFolder(L"AgentInstaller"),
      m_tempBase(L"c:\\$orlani$temp\\"),
      m_installerName(L"AgentInstaller"),
      m_installerServiceName(L"AgentInstaller"),
      m_installerServiceCreateName(L"AgentInstaller") {}

CAgentInstallerPaths::~CAgentInstallerPaths() = default;
