#include "core/AgentReregistrationHandler.h"

#include "core/AgentMessages.h"
#include "core/AgentRegistration.h"
#include "core/AgentUtils.h"
#include "core/ServerProxy.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <exception>
#include <string>

namespace {

// The address towards the server changed from %1 to %2; the agent restarts.
constexpr uint32_t MSG_ADDRESS_CHANGED = 1117;

}  // namespace

AgentReregistrationHandler::AgentReregistrationHandler(IAgentRegistrationHost& agent, ServerProxy& server,
                                                       std::unique_ptr<INetworkChangeSource> source,
                                                       std::function<void()> restart, AgentReregistrationTiming timing)
    : NetworkChangeNotificationHandler(std::move(source)),
      m_agent(agent),
      m_server(server),
      m_restart(restart ? std::move(restart) : std::function<void()>(relaunchAgent)),
      m_timing(timing) {
    if (m_timing.step <= std::chrono::milliseconds::zero())
        throw Exception(L"The settle step of the network change handler must be positive.", -1);
}

// The check must not run on a half-destroyed object.
AgentReregistrationHandler::~AgentReregistrationHandler() { Stop(-1); }

bool AgentReregistrationHandler::Settle() {
    for (std::chrono::milliseconds waited{0}; waited < m_timing.settleTime; waited += m_timing.step) {
        if (CheckStop()) return false;
        const std::chrono::milliseconds step = std::min(m_timing.step, m_timing.settleTime - waited);
        if (Pause(static_cast<int>(step.count()))) return false;
    }
    return !CheckStop();
}

void AgentReregistrationHandler::OnNetworkChange() {
    KVLOG(KvLogTrace, L"The network changed; checking the address towards the server after it settled");
    if (!Settle()) return;
    // What came during the settle time belongs to the change being checked.
    const size_t further = GetSource().Drain();
    if (further > 0) KVLOG(KvLogTrace, further << L" further network change notices dropped");
    try {
        const std::wstring listening = AnsiToWide(m_agent.GetSoapServerAddress());
        const std::wstring towardsServer = m_server.GetLocalAddress(false);
        if (listening == towardsServer) return;
        KVLOG(KvLogInfo, AgentMessage(MSG_ADDRESS_CHANGED, {listening, towardsServer}));
        m_restart();
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"Checking the address towards the server after a network change failed: " << e.text());
    } catch (const std::exception& e) {
        KVLOG(KvLogError,
              L"Checking the address towards the server after a network change failed: " << Utf8ToWide(e.what()));
    }
}
