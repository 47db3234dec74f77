// The agent program: its start-up with the agent's service object.

#include "core/AgentMessages.h"
#include "core/CAgent.h"
#include "core/ntservapp.h"
#include "core/AgentUtils.h"
#include "core/CNetlinkChangeSource.h"

#include "plugins/CEventQueue.h"
#include "plugins/TaskFile.h"
#include "plugins/TaskScheduler.h"

#include "plugins/VerifyFileSignature.h"

#include "corlibw/CKvLogger.h"

namespace {

// Logs the outcome of the signature check of the agent's own program file.
void CheckOwnSignature(const std::wstring& programPath) {
    int32_t status = 0;
    const int32_t result = VerifyFileSignature(programPath, status);
    if (result == 0)
        KVLOG(KvLogInfo, L"The signature of " << programPath << L" is valid (status " << status << L").");
    else
        KVLOG(KvLogWarning, AgentMessage(MSG_SIGNATURE_CHECK_FAILED, {programPath})
                                << L" (result " << result << L", status " << status << L")");
}

}  // namespace

int main(int argc, char** argv) {
    CAgentParts parts;
    parts.createEventQueue = [](CAgent& agent, const std::wstring& file) -> std::unique_ptr<IAgentEventQueue> {
        auto queue = std::make_unique<CEventQueue>(file);
        AgentConfig& config = agent.GetConfiguration();
        queue->SetCommitInterval(config.GetEventsCommitInterval());
        queue->SetEventManager(agent.GetEvhostProxy());
        queue->SetServer(agent.GetServerProxy());
        queue->SetErrorOnCriticalEvent(config.IsErrorOnCriticalEventEnabled());
        return queue;
    };
    parts.createTaskScheduler = [](CAgent& agent) -> std::unique_ptr<IAgentTaskScheduler> {
        return std::make_unique<TaskScheduler>(GetAgentDataPath().getExtend(TASK_FILE_NAME),
                                               *agent.GetPluginContainer(), *agent.GetServerProxy(),
                                               [&agent] { return agent.GetAgentId(); });
    };
    parts.createNetworkChangeSource = []() -> std::unique_ptr<INetworkChangeSource> {
        return std::make_unique<CNetlinkChangeSource>();
    };
    parts.localCommandChannel = true;

    AgentStartup startup;
    // The service object is made once the start-up has set up the log and the
    // message table; it gets its parts then.
    startup.createService = [parts]() -> CNTService& {
        static bool partsGiven = false;
        CAgent& agent = CAgent::Instance();
        if (!partsGiven) {
            agent.SetParts(parts);
            partsGiven = true;
        }
        return agent;
    };
    startup.configuration = []() -> AgentConfig& { return CAgent::Instance().GetConfiguration(); };
    startup.checkOwnSignature = CheckOwnSignature;
    const int code = AgentMain(argc, argv, startup);
    // The agent's parts go before the process-wide objects they use.
    CAgent::ReleaseInstance();
    return code;
}
