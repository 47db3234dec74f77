// Runs the agent's start-up with a service object that takes the agent's
// options and otherwise runs until it is told to stop, so that the tests see
// what a real run of the program leaves behind: its exit code, agent.ini and
// the log file.

#include "core/AgentCommandLine.h"
#include "core/AgentConfig.h"
#include "core/AgentMessages.h"
#include "core/AgentUtils.h"
#include "core/ntservapp.h"

#include "corlibw/CNTService.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

class CStartupTestService : public CNTService {
public:
    CStartupTestService()
        : CNTService(L"Kestova Vek Center Agent", GetComponentName(COMPONENT_AGENT).c_str(),
                     LoadMessage(GetAgentMessageTable(), MSG_SERVICE_DESCRIPTION).c_str(), nullptr),
          m_config(AgentConfig::GetDefaultPath(), true) {
        SetDataDirectory(GetAgentDataPath());
    }

    bool HandleCommands(int argc, const wchar_t* const* argv) override {
        CNTService::HandleCommands(argc, argv);
        HandleAgentOptions(m_config, argc, argv, nullptr);
        return true;
    }

    void Run() override {
        while (CheckRun()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    AgentConfig& Config() { return m_config; }

private:
    AgentConfig m_config;
};

std::unique_ptr<CStartupTestService> g_service;

}  // namespace

int main(int argc, char** argv) {
    AgentStartup startup;
    startup.createService = []() -> CNTService& {
        if (!g_service) g_service = std::make_unique<CStartupTestService>();
        return *g_service;
    };
    startup.configuration = []() -> AgentConfig& { return g_service->Config(); };
    return AgentMain(argc, argv, startup);
}
