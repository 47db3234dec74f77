#include "core/AgentRegistration.h"

#include "core/AgentConfig.h"
#include "core/AgentMessages.h"
#include "core/AgentUtils.h"
#include "core/EvhostProxy.h"
#include "core/ServerProxy.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/ModuleInfo.h"
#include "corlibw/Network.h"
#include "corlibw/StringConv.h"
#include "corlibw/SystemInfo.h"

#include <ctime>
#include <thread>

namespace {

constexpr uint32_t MSG_AGENT_NAME = 1000;
constexpr uint32_t MSG_EVHOST_REGISTRATION_FAILED = 1040;
constexpr uint32_t MSG_REGISTERED = 1081;

// The agent's own product id and the entity type of an agent.
constexpr uint32_t kAgentProductId = 3;
constexpr uint32_t kAgentEntityType = 3;
// Error level of the report of a failed event-manager registration.
constexpr int32_t kEvhostFailureErrorLevel = 2;

}  // namespace

AgentRegistration::AgentRegistration(IAgentRegistrationHost& host, AgentConfig& config, ServerProxy& server,
                                     EvhostProxy& evhost, std::chrono::milliseconds retryStep)
    : m_host(host), m_config(config), m_server(server), m_evhost(evhost), m_retryStep(retryStep) {}

void AgentRegistration::FillEntityInfo(EntityInfo& info) {
    info.id = m_host.GetAgentId();
    info.type = kAgentEntityType;
    info.name = WideToUtf8(AgentMessage(MSG_AGENT_NAME));

    ModuleInfo module;
    GetModuleInfo(GetAgentPath().getExtend(AGENT_PROGRAM_NAME), module);
    info.version = WideToUtf8(module.version);

    info.display_name = WideToUtf8(m_config.GetDisplayName());
    info.guid = WideToUtf8(m_config.GetGuid());

    // The agent itself first, then every other loaded product once.
    info.product_ids.clear();
    info.product_ids.push_back(kAgentProductId);
    std::vector<int32_t> loaded;
    m_host.GetLoadedProductIds(loaded);
    for (int32_t id : loaded) {
        const auto wireId = static_cast<xsd__uint>(id);
        bool listed = false;
        for (xsd__uint present : info.product_ids) listed = listed || present == wireId;
        if (!listed) info.product_ids.push_back(wireId);
    }

    info.host = WideToUtf8(Network::getHostName());
    info.ip = m_host.GetSoapServerAddress();
    info.port = static_cast<xsd__uint>(m_host.GetSoapServerPort());
    std::wstring osName;
    info.os_id = GetOSVersion(osName);
    info.os_name = WideToUtf8(osName);
    info.connect_time = static_cast<xsd__uint>(static_cast<int64_t>(std::time(nullptr)) +
                                               static_cast<int64_t>(m_host.GetClockOffset()));
}

void AgentRegistration::registerWithServer() {
    if (!m_host.HasSoapServer()) {
        KVLOG(KvLogDebug, L"Cancelling server registration...");
        return;
    }

    EntityInfo info;
    FillEntityInfo(info);

    for (;;) {
        NodeInfo reply;
        const int status = m_config.IsPullModeEnabled()
                               ? m_server.RegisterAgentNat(info, reply)
                               : m_server.RegisterAgent(info, reply, m_host.GetOldestPluginInterfaceVersion());
        if (status == 0) {
            if (reply.id != m_host.GetAgentId()) {
                m_host.SetAgentId(reply.id);
                info.id = reply.id;
                m_config.SetVekId(reply.id);
                m_config.saveToFile();
            }
            if (reply.guid != info.guid) {
                if (reply.guid.empty()) {
                    // Keeping the agent's guid: without one no server request would pass
                    // the agent's request check any more.
                    KVLOG(KvLogWarning, L"The server answered the registration without a guid; the agent keeps "
                                        L"its guid");
                } else {
                    info.guid = reply.guid;
                    m_config.SetGuid(Utf8ToWide(reply.guid));
                    m_config.saveToFile();
                }
            }
            KVLOG(KvLogInfo, AgentMessage(MSG_REGISTERED, {std::to_wstring(m_host.GetAgentId())}));
            if (reply.display_name != info.display_name) {
                m_config.SetDisplayName(Utf8ToWide(reply.display_name));
                m_config.saveToFile();
            }
            break;
        }

        // The client has logged the failure; wait and try again with the same record.
        for (int step = 0; step < RETRY_WAIT_STEPS; ++step) {
            std::this_thread::sleep_for(m_retryStep);
            if (!m_host.CheckRun()) return;
        }
    }

    int32_t offset = m_host.GetClockOffset();
    std::wstring fault;
    if (m_evhost.RegisterSource(info, offset, fault) != 0) {
        m_server.NotifyError(m_host.GetAgentId(), static_cast<int32_t>(kAgentProductId), kEvhostFailureErrorLevel,
                             AgentMessage(MSG_EVHOST_REGISTRATION_FAILED, {fault}));
        return;
    }
    m_host.SetClockOffset(offset);
}
