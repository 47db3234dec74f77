#pragma once
// Installs the agent over SSH (Unix and Mac targets): probes the SSH port and
// the system name that "uname" prints, copies the agent package of that
// system into a private directory that mktemp makes on the target, unpacks
// it there, runs its install script with the agent's settings, removes the
// directory again and waits for the new agent to register.

#include "jobs/CAgentInstallerBase.h"
#include "jobs/CStringPlaceHoldersManager.h"
#include "jobs/SshProbe.h"

#include <cstdint>
#include <memory>
#include <string>

class CEventListeners;
class CEventListener;
class CFileRefCntChecker;
class CServerServiceConfig;
struct SshRegistrationSignal;

// The waits and peers of an installer; the defaults are the server's.
struct SshInstallerOptions {
    // Where registrations are awaited; null: the agents' registry of the
    // session manager.
    CEventListeners* registrations = nullptr;
    // Null: the server's configuration.
    const CServerServiceConfig* config = nullptr;
    uint32_t registrationWaitMs = 90000;
    uint32_t portProbeMs = 2500;
    int port = 22;
};

// One step of a command table: the messages before, after and on failure
// (-1 for none), which program runs, the remote command (or the copy's
// local file) and the standard input, all templates of the placeholder table.
struct SshCommandStep {
    enum Program { kEnd, kCopy, kCommand };
    int32_t before;
    int32_t after;
    int32_t failure;
    Program program;
    const wchar_t* command;  // kCommand: the remote command; kCopy: the local file
    const wchar_t* input;
};

class CAgentUnixSSHInstaller : public CAgentInstallerBase {
public:
    enum SystemKind { kNotProbed = 0, kUnix = 1, kMac = 2 };

    explicit CAgentUnixSSHInstaller(const AgentInstallTarget& target);
    CAgentUnixSSHInstaller(const AgentInstallTarget& target, const SshInstallerOptions& options);
    ~CAgentUnixSSHInstaller() override;

    bool CanInstall() override;
    void Install() override;

    // Runs the steps of a table in order until its end step; the outputs of
    // the last step run stay in the two texts. Throws CKvLocalizedException
    // with the failing step's message.
    void RunCommandTable(const SshCommandStep* table, int timeoutMs, std::wstring& output, std::wstring& errors);

    SystemKind GetSystemKind() const { return m_systemKind; }
    // The tables, for callers that show or test them.
    static const SshCommandStep* InstallationTable();
    static const SshCommandStep* CleanUpTable();
    static const SshCommandStep* ProbeTable();
    static const SshCommandStep* WorkingDirectoryTable();

private:
    const CServerServiceConfig& Config() const;
    // Refuses (throws) a network name or login that could change a command.
    void CheckDestination() const;
    void FillPlaceHolders();
    void SetPackagePlaceHolders();
    void RegisterListener();
    void RunCleanUp(int timeoutMs, bool passFailureOn);
    [[noreturn]] void FailStep(const SshCommandStep& step, const std::wstring& parameter) const;

    SshInstallerOptions m_options;
    SystemKind m_systemKind = kNotProbed;
    // Values as they stand (local paths, the log) and quoted for the target's
    // shell (remote commands).
    CStringPlaceHoldersManager m_placeholders;
    CStringPlaceHoldersManager m_shellPlaceholders;
    SshDestination m_destination;
    bool m_credentialResolved = false;
    std::unique_ptr<CFileRefCntChecker> m_keyFileUser;
    std::wstring m_workingDirectory;

    std::shared_ptr<SshRegistrationSignal> m_registration;
    CEventListeners* m_listenerTable = nullptr;
    CEventListener* m_listener = nullptr;
};
