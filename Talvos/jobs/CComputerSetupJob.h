#pragma once
// The job that installs, removes or modifies one software package (the
// agent itself or a product) on one computer: it decides from the
// computer's state and recorded software whether anything is to be done,
// deploys the agent when it is missing, asks the agent to install or remove
// a product and waits for the agent to report the change. An agent that
// cannot be reached gets the work as a pending installation operation.

#include "jobs/CServerJobBase.h"

#include "nodes/IComputerJobs.h"

#include "DataTypes/CConfigTree.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CAgentInstallerPaths;
class CEventID;
class CEventListeners;

// The parameter-text form of a configuration tree that the agent installers
// hand to the new agent: "[section]$key=value$..." for every section and
// key, without the last "$".
std::wstring ToParameterText(const CConfigTree& tree);

class CComputerSetupJob : public CServerJobBase {
public:
    // The agent's software id.
    static constexpr uint32_t kAgentSoftwareId = 3;

    CComputerSetupJob(CAgentInstallerPaths* paths, uint32_t requesterId, uint32_t nodeId, const std::wstring& netName,
                      uint32_t softwareId, uint32_t productId, const CConfigTree& setupConfig, bool uninstall,
                      const std::wstring& login, const std::wstring& password, bool fromPending, bool agentFirst,
                      const SetupFileParameters* fileParameters, bool modify);
    ~CComputerSetupJob() override;

    void OnLevelMessage(int level, const std::wstring& text) override;
    std::wstring GetJobText() override;
    bool DoWork(int32_t& agentState, std::wstring& details) override;

private:
    // What a run decided; the end state follows from it.
    enum class Outcome { NothingDone, Done, Queued, AgentRemoved };

    Outcome Modify(int32_t agentState);
    Outcome Install(int32_t agentState);
    Outcome Uninstall(int32_t agentState);
    void DeployAgent();
    bool InstallThroughAgent();
    bool InstallWithInstaller();
    bool CopyPackageFiles();
    // Waits for the listener table to signal the event; false at the end of
    // the wait.
    bool WaitForEvent(CEventListeners& table, const CEventID& event, uint32_t waitMs,
                      const std::function<bool()>& request);

    // The computer's software list: with the agents that are unavailable,
    // and with the effect of its pending operations unless this job came
    // from one.
    bool StillNeeded();
    bool AgentRecorded();
    bool OsSupported();
    bool QueuePendingInstall();
    std::wstring PackageName();
    [[noreturn]] void Fail(uint32_t id);
    [[noreturn]] void Fail(uint32_t id, const std::wstring& parameter);

    CAgentInstallerPaths* m_paths;
    uint32_t m_softwareId;
    CConfigTree m_setupConfig;
    bool m_uninstall;
    std::wstring m_login;
    std::wstring m_password;
    bool m_agentFirst;
    bool m_modify;
    std::optional<SetupFileParameters> m_fileParameters;
    bool m_haveJobText = false;
    std::wstring m_jobText;
};
