#include "jobs/CComputerInfoJob.h"
#include "jobs/CServerJobBase.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CriticalSection.h"
#include "corlibw/Exception.h"
#include "jobs/SshProbe.h"
#include "nodes/AgentStates.h"
#include "nodes/AsyncReplies.h"
#include "nodes/CNodeContainer.h"
#include "nodes/IAgentConnection.h"
#include "peers/CClientServiceConnection.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/IAdminShare.h"
#include "service/NetTools.h"
#include "service/ServerGlobals.h"
#include "sessions/AgentStateProbes.h"

#include "DataTypes/CConfigTree.h"

#include <memory>

namespace {

constexpr int kInfo = 2;
constexpr uint32_t kProbeTimeoutMs = 2500;
constexpr size_t kMaxCredential = 259;
constexpr size_t kMaxOsText = 1024;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;

std::wstring DisplayTextOf(const Exception& e) {
    if (const auto* localized = dynamic_cast<const CKvLocalizedException*>(&e)) return localized->GetDisplayText();
    return e.text();
}

// What a target printed: one line, no control characters, bounded.
std::wstring CleanOsText(std::wstring text) {
    const size_t end = text.find_first_of(L"\r\n");
    if (end != std::wstring::npos) text.resize(end);
    for (wchar_t& c : text)
        if (c < 0x20 || c == 0x7F) c = L' ';
    if (text.size() > kMaxOsText) text.resize(kMaxOsText);
    while (!text.empty() && text.back() == L' ') text.pop_back();
    while (!text.empty() && text.front() == L' ') text.erase(0, 1);
    return text.empty() ? std::wstring(L"-") : text;
}

}  // namespace

CComputerInfoJob::CComputerInfoJob(uint32_t owner, uint32_t kind, uint32_t nodeId, const std::wstring& netName,
                                   bool fullProbe, const std::wstring& login, const std::wstring& password)
    : CKvVekMessage(GetMessageLocalizer()),
      m_owner(owner),
      m_kind(kind),
      m_nodeId(nodeId),
      m_netName(netName),
      m_fullProbe(fullProbe),
      m_login(login),
      m_password(password) {
    m_sshProbe = [](const CServerServiceConfig& config, const CIpAddress& address, const std::wstring& user,
                    const std::wstring& password,
                    std::wstring& text) { return RunUnameOverSsh(config, address, user, password, text); };
}

CComputerInfoJob::~CComputerInfoJob() { std::fill(m_password.begin(), m_password.end(), L'\0'); }

void CComputerInfoJob::OnLevelMessage(int level, const std::wstring& text) {
    if (m_kind != kKindTreeComputer) return;
    CNodeContainer* nodes = GetNodeContainer();
    if (nodes == nullptr) return;
    // The node's log is only used under the tree lock: the node may go meanwhile.
    CriticalSectionLock tree(nodes->GetTreeLock());
    if (CKvLocalizedLogFile* log = nodes->GetComputerNode(m_nodeId)) log->log(level, text, nullptr, -1);
}

void CComputerInfoJob::ReportFailure(const wchar_t* what) {
    try {
        throw;
    } catch (const Exception& e) {
        OnLevelMessage(kInfo, DisplayTextOf(e));
        KVLOG(KvLogDebug, what << L" of " << m_netName << L" failed: " << DisplayTextOf(e));
    } catch (const std::exception& e) {
        KVLOG(KvLogDebug, what << L" of " << m_netName << L" failed: " << e.what());
    }
}

void CComputerInfoJob::Run() {
    if (IsServerShuttingDown()) return;
    const CServerServiceConfig* config = GetServerConfig();
    if (config == nullptr) {
        KVLOG(KvLogError, L"The computer information of " << m_netName << L" cannot be probed: no configuration");
        return;
    }
    const CIpAddress address = CIpAddress::Resolve(m_netName);
    if (!m_fullProbe) {
        LightRefresh(*config, address);
        return;
    }
    FullProbe(*config, address);
}

void CComputerInfoJob::LightRefresh(const CServerServiceConfig& config, const CIpAddress&) {
    CNodeContainer* nodes = GetNodeContainer();
    if (m_kind != kKindTreeComputer || nodes == nullptr) return;
    if (nodes->GetUsePull(m_nodeId)) {
        try {
            CClientServiceConnection agent(config, m_netName, GetComputerAgentPort(*nodes, m_nodeId, config),
                                           nodes->GetComputerUUIDString(m_nodeId));
            agent.DoServerSync();
        } catch (...) {
            ReportFailure(L"The synchronisation request");
        }
    }
    CConfigTree detail;
    const int32_t state = nodes->GetNodeStatus(m_nodeId, detail);
    m_state = state;
    PostNodeStateNotification(m_nodeId, static_cast<uint32_t>(state), &detail, m_netName);
}

void CComputerInfoJob::FullProbe(const CServerServiceConfig& config, const CIpAddress& address) {
    CNodeContainer* nodes = m_kind == kKindTreeComputer ? GetNodeContainer() : nullptr;
    if (m_kind == kKindTreeComputer && nodes == nullptr) return;
    m_osText = L"-";
    const std::wstring uuid = nodes ? nodes->GetComputerUUIDString(m_nodeId) : std::wstring();
    // A computer of the tree is asked at the port its agent registered with.
    const int32_t port =
        nodes ? static_cast<int32_t>(GetComputerAgentPort(*nodes, m_nodeId, config)) : config.GetAgentPort();

    int32_t state;
    std::unique_ptr<IAgentConnection> probe;
    if (nodes != nullptr) {
        if (IAgentConnectionFactory* factory = GetAgentConnectionFactory())
            probe = factory->Open(m_netName, port, uuid);
        state = DetermineAgentState(*nodes, m_nodeId, address, probe.get(), true);
    } else {
        state = GetUnmanagedComputerState(address);
    }

    if (IsComputerReachableState(state)) {
        if (IsAgentReachableState(state) && m_kind != kKindNetworkEntry) {
            try {
                CClientServiceConnection agent(config, m_netName, static_cast<uint32_t>(port), uuid);
                std::wstring name;
                uint32_t id = 0;
                if (agent.GetOSVersionInfo(name, id)) {
                    m_osText = CleanOsText(name);
                    if (nodes) nodes->SetOsVersion(m_nodeId, id);
                }
            } catch (...) {
                ReportFailure(L"The operating-system query");
            }
            // The node takes the agent's own account of its products.
            if (nodes != nullptr && probe != nullptr) {
                std::vector<NodeProductStatus> products;
                std::vector<NodeModuleStatus> modules;
                if (probe->QueryProductStatus(products, modules)) {
                    CriticalSectionLock tree(nodes->GetTreeLock());
                    for (const NodeProductStatus& product : products)
                        nodes->SetProductState(m_nodeId, product.productId, product.errorState > 1);
                }
            }
        } else {
            m_osText = ProbeOperatingSystem(config, address);
        }
    }

    Report(kInfo, 2003);
    if (nodes != nullptr && nodes->HasPendingOperations(m_nodeId)) state = ToBusyAgentState(state);
    m_state = state;

    CConfigTree detail;
    detail.SetChild(L"Os", m_osText);
    detail.SetChild(L"ClientService", FormatText(IsAgentInstalledState(state) ? 2004 : 2005));
    if (nodes != nullptr) nodes->SetComputerStatus(m_nodeId, state, false, &detail);
    PostNodeStateNotification(m_nodeId, static_cast<uint32_t>(state), &detail, m_netName);
}

std::wstring CComputerInfoJob::ProbeOperatingSystem(const CServerServiceConfig& config, const CIpAddress& address) {
    if (m_login == L"root" && TestTcpConnect(address, m_sshPort, kProbeTimeoutMs)) {
        std::wstring text;
        if (m_sshProbe && m_sshProbe(config, address, m_login, m_password, text)) return CleanOsText(text);
    }
    const std::wstring login = m_login.substr(0, std::min(m_login.size(), kMaxCredential));
    std::wstring password =
        login.empty() ? std::wstring() : m_password.substr(0, std::min(m_password.size(), kMaxCredential));
    std::unique_ptr<IAdminShare> share = MakeSmbAdminShare();
    const uint32_t connected = share->Connect(address, login, password);
    std::wstring text = L"-";
    if (connected == 0) {
        std::wstring name;
        const uint32_t code = GetRemoteOsVersionAs(address.ToString(), login, password, name);
        if (code == 0) {
            text = CleanOsText(name);
        } else if (code == ERROR_ACCESS_DENIED) {
            Report(kInfo, 2001);
        }
        share->Disconnect();
    }
    std::fill(password.begin(), password.end(), L'\0');
    return text;
}
