#pragma once
// Where the agent installation jobs put the installer on a target computer,
// and the names of the temporary set-up service there. The texts are those
// of the Windows target and keep their Windows form.

#include <string>

class CKvLogger;

class CAgentInstallerPaths {
public:
    CAgentInstallerPaths();
    virtual ~CAgentInstallerPaths();

    // The installer's folder name ("AgentInstaller").
    const std::wstring& GetInstallerFolder() const { return m_installerFolder; }
    // The temporary base directory on the target ("c:\$orlani$temp\").
    const std::wstring& GetTempBase() const { return m_tempBase; }
    // The installer's name ("AgentInstaller").
    const std::wstring& GetInstallerName() const { return m_installerName; }
    // The service looked for and stopped on a Windows target before set-up.
    const std::wstring& GetInstallerServiceName() const { return m_installerServiceName; }
    // The name under which that service is opened or created.
    const std::wstring& GetInstallerServiceCreateName() const { return m_installerServiceCreateName; }

    // The server log that the installation jobs report into (not owned).
    void SetLogFile(CKvLogger* logFile) { m_logFile = logFile; }
    CKvLogger* GetLogFile() const { return m_logFile; }

private:
    std::wstring m_installerFolder;
    std::wstring m_tempBase;
    std::wstring m_installerName;
    std::wstring m_installerServiceName;
    std::wstring m_installerServiceCreateName;
    CKvLogger* m_logFile = nullptr;
};
