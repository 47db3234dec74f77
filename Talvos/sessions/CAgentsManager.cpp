/*
 * Applies the registrations and reports of agents to the node tree. A registration finds or
 * creates its computer under the registration lock, calls the agent back unless it is behind NAT,
 * applies the product list and answers with id, name and GUID. The report methods test that the
 * computer exists but not who is calling; that is the work of CheckAgentComputer, which has to
 * come first. Tree changes made in several steps hold the tree lock, while the call back to an
 * agent and the deletion of product events happen outside it. Listeners are told through event
 * signals, and some default steps are left out when a listener is waiting.
 */
#include "sessions/CAgentsManager.h"

#include "sessions/AgentPeerCalls.h"
#include "sessions/CAgentConnectEventID.h"
#include "sessions/CAgentEventID.h"
#include "sessions/CAgentProductEventID.h"
#include "sessions/CProductAddRemoveEventID.h"

#include "nodes/AgentStates.h"
#include "nodes/AsyncReplies.h"
#include "nodes/CGroupIpFilters.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/IComputerJobs.h"
#include "nodes/IServerTaskSource.h"
#include "nodes/NodeTreeMessages.h"

#include "service/CKvLocalizedLogFile.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <chrono>
#include <cwctype>

namespace {

constexpr uint32_t kAgentProductId = CNodeContainer::kAgentProductId;
constexpr uint32_t kNoNode = CNodeContainer::kNoNode;

constexpr uint32_t kMessageUnknownComputer = 7558;
constexpr uint32_t kMessageNewComputersGroup = 7320;
constexpr uint32_t kMessageAgentNotAnswering = 7413;
constexpr uint32_t kMessageNoSuchGroup = 7800;

// At most this many new computers per caller address are accepted in a sliding window of 3600
// seconds, unless the configuration gives another bound.
constexpr uint32_t kDefaultNewAgentsPerAddress = 100;
constexpr int64_t kNewAgentsWindowSeconds = 3600;
// Refusals from one address are logged at most once in this many seconds.
constexpr int64_t kRefusalLogSeconds = 60;

// Without a configuration the value is empty, which the readers below turn into their defaults:
// the GUID is required and the bound is 100 new computers.
std::wstring CommunicationValue(const wchar_t* key) {
    const CServerServiceConfig* config = GetServerConfig();
    return config ? config->find_value(L"server", L"communication", key) : std::wstring();
}

// Only "0" and "false", in upper or lower case, count as false. An empty value or any other text,
// such as "no", leaves the flag on.
bool ConfigFlagFalse(const std::wstring& value) {
    std::wstring lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    return lower == L"false" || lower == L"0";
}

// The host name of the caller for the log: given, else the reverse lookup
// of its address, else empty.
std::wstring CallerHostName(const AgentCaller& caller) {
    if (!caller.hostName.empty() || !caller.address.IsValid()) return caller.hostName;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    // s_addr is in network byte order and the address is assigned without conversion, so
    // GetAddress has to deliver that order.
    peer.sin_addr.s_addr = caller.address.GetAddress();
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes the lookup fail when there is no name, instead of returning the address as
    // text. The lookup may wait for a name server, so this function should not be called with a
    // lock held.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&peer), sizeof peer, host, sizeof host, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return std::wstring();
    return Utf8ToWide(host);
}

// The order counts: {1, 2} and {2, 1} are different here. ApplyProductsChange then updates the
// node, although its loops find no product added or removed.
bool SameIds(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) { return a == b; }

bool Contains(const std::vector<uint32_t>& ids, uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void Reevaluate(uint32_t computerId) {
    if (CVirtualGroupsHandler* handler = GetVirtualGroupsHandler()) handler->ReevaluateNode(computerId, false);
}

// The registration's name: its display name, else its host name.
std::wstring RegistrationName(const EntityRecord& registration) {
    return registration.displayName.empty() ? registration.host : registration.displayName;
}

AgentRegistrationInfo ToNodeRegistration(const EntityRecord& registration) {
    // The product list is applied afterwards as a products change, so that
    // added and removed products are seen.
    AgentRegistrationInfo info;
    info.port = static_cast<uint16_t>(registration.port);
    info.osVersion = registration.osId;
    info.hostName = registration.host;
    info.netName = registration.host;
    return info;
}

}  // namespace

CAgentsManager::CAgentsManager(CNodeContainer& nodes, CKvLocalizedLogFile& serverLog)
    : m_nodes(nodes), m_log(serverLog) {
    // The setting is read here for the warning alone; CheckAgentComputer asks for it again at each
    // report that comes without a GUID.
    if (!IsAgentGuidRequired())
        KVLOG(KvLogWarning, L"require_agent_guid is off: agent reports without the agent's GUID are taken for "
                            L"any computer they name");
}

CAgentsManager::~CAgentsManager() = default;

bool CAgentsManager::IsAgentGuidRequired() { return !ConfigFlagFalse(CommunicationValue(L"require_agent_guid")); }

// Gives the bound for TakeNewComputerFromBound, where 0 means no bound. "250" gives 250, while
// "250x", "abc" and "-5" give the default of 100.
uint32_t CAgentsManager::GetNewAgentsPerAddress() {
    const std::wstring value = CommunicationValue(L"max_new_agents_per_address");
    if (value.empty()) return kDefaultNewAgentsPerAddress;
    wchar_t* end = nullptr;
    const unsigned long bound = std::wcstoul(value.c_str(), &end, 10);
    // wcstoul accepts a minus sign and wraps the number to a huge one, so a leading minus is
    // tested separately. The test of end refuses text without a number and text with something
    // behind it.
    if (end == value.c_str() || *end != L'\0' || value[0] == L'-') return kDefaultNewAgentsPerAddress;
    // Where unsigned long has 64 bits the number can exceed the result type; it is then cut to the
    // largest value instead of losing its upper bits.
    return bound > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bound);
}

// The steady clock does not jump when the system time is set. Its starting point is arbitrary, so
// these seconds can be compared with each other but are no time of day.
int64_t CAgentsManager::NowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- Who may report for a computer --------------------------------------------

bool CAgentsManager::CheckAgentComputer(const AgentCaller& caller, uint32_t computerId) {
    // A GUID that was sent must match the stored one, whatever require_agent_guid says; a computer
    // without a stored GUID refuses such a caller. The setting decides only for callers that sent
    // none.
    bool accepted = m_nodes.IsComputer(computerId);
    if (accepted) {
        if (caller.hasGuid) {
            const std::wstring uuid = m_nodes.GetComputerUUIDString(computerId);
            accepted = !uuid.empty() && uuid == caller.guid;
        } else {
            accepted = !IsAgentGuidRequired();
        }
    }
    if (!accepted)
        m_log.Report(KvLogTrace, kMessageUnknownComputer, CallerHostName(caller), caller.address.ToString(),
                     CKvMessageParam(computerId, 10));
    if (accepted) {
        // The agent reports with its id (and GUID): it holds its registration's answer.
        std::lock_guard<std::mutex> lock(m_answerLock);
        // erase returns 1 for the first accepted report after a registration and 0 for later ones,
        // so the waiting jobs are woken once. notify_all is needed because waiters for different
        // computers share the condition variable, and each looks for its own id.
        if (m_answerNotTaken.erase(computerId) > 0) m_answerTaken.notify_all();
    }
    return accepted;
}

// Returns true as soon as the computer has no entry in m_answerNotTaken, which is at once when no
// registration answer is outstanding. It returns false at shutdown or when the limit has passed.
// The caller must not hold m_answerLock.
bool CAgentsManager::WaitUntilAgentHoldsAnswer(uint32_t computerId, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock<std::mutex> lock(m_answerLock);
    while (m_answerNotTaken.count(computerId) > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (IsServerShuttingDown()) return false;
        if (now >= deadline) {
            // One wait per registration: later jobs call the agent at once.
            m_answerNotTaken.erase(computerId);
            return false;
        }
        // The wait is cut into slices of at most 100 ms because a shutdown does not signal this
        // condition. With a limit of 250 ms the slices are about 100, 100 and 50 ms. The loop
        // tests the entry again after each one, so a spurious wake-up does no harm.
        m_answerTaken.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                                   std::chrono::milliseconds(100)));
    }
    return true;
}

// ---- Registration ---------------------------------------------------------------

std::wstring CAgentsManager::UniqueNodeName(const std::wstring& name) {
    if (!m_nodes.NodeNameExists(name)) return name;
    // With "PC7" and "PC7_1" taken the result is "PC7_2". The name is not reserved: it stays free
    // only because registrations look for a name and create the node under one hold of
    // m_registrationLock.
    for (uint32_t n = 1;; ++n) {
        std::wstring candidate = name + L"_" + std::to_wstring(n);
        if (!m_nodes.NodeNameExists(candidate)) return candidate;
    }
}

CIpAddress CAgentsManager::CallbackAddress(const AgentCaller& caller, const EntityRecord& registration) const {
    // The agent is called back where its registration came from: a
    // registration cannot point the server at another computer.
    if (caller.address.IsValid()) return caller.address;
    // This is reached only when the connection gave no valid address. The resolved address can be
    // invalid as well, which is why the group filter lookups test IsValid first.
    return CIpAddress::Resolve(registration.ip);
}

// Looks for the computer by GUID first and then by name. On false, newName holds the name to
// create the computer with; it is empty if the registration brought neither display name nor host,
// and RegisterAgent then refuses.
bool CAgentsManager::FindRegisteredComputer(const EntityRecord& registration, uint32_t& computerId,
                                            std::wstring& newName) {
    const std::wstring name = RegistrationName(registration);
    newName = name;
    if (!registration.guid.empty()) {
        uint32_t id = kNoNode;
        // The GUID outweighs the name, so an agent whose host was renamed keeps its computer. The
        // IsComputer test keeps a node of another kind from being taken.
        if (m_nodes.FindNodeByUUID(registration.guid, id) && m_nodes.IsComputer(id)) {
            computerId = id;
            return true;
        }
    }
    const CServerServiceConfig* config = GetServerConfig();
    uint32_t id = kNoNode;
    const bool named = !name.empty() && m_nodes.FindNodeByName(name, id) && m_nodes.IsComputer(id);
    if (named) {
        const bool hasOwnAgent = !m_nodes.GetComputerUUIDString(id).empty();
        // A computer whose agent has an id of its own is taken by name only
        // where the administrator asked for it; otherwise a registration
        // could re-address another agent's computer by naming it.
        if (hasOwnAgent) {
            if (config && config->GetMatchForHostname()) {
                computerId = id;
                return true;
            }
        } else if (!registration.guid.empty() || !config || config->GetMatchDisplayName()) {
            // The named computer has no GUID yet. An agent that brings one takes it over; an agent
            // without one does so if there is no configuration or GetMatchDisplayName allows it.
            computerId = id;
            return true;
        }
        // The name belongs to a computer that this registration may not take, so a separate one is
        // created: "PC7" becomes "PC7_1" if that is free.
        newName = UniqueNodeName(name);
    }
    return false;
}

// Places the new computer in the group whose IP filter covers the agent's address, or else in the
// group for new computers below the root, which is created if needed. Returns kNoNode on failure.
uint32_t CAgentsManager::CreateComputer(const AgentCaller& caller, const EntityRecord& registration,
                                        const std::wstring& name) {
    uint32_t groupId = kNoNode;
    const CIpAddress address = CallbackAddress(caller, registration);
    CGroupIpFilters* filters = GetGroupIpFilters();
    // A filter can name a group that is no longer in the tree, hence the FindNode test. If it
    // fails, EnsureGroup below sets groupId anew.
    if (!(filters && address.IsValid() && filters->FindGroupForAddress(address.ToString(), groupId) &&
          m_nodes.FindNode(groupId))) {
        bool created = false;
        if (!m_nodes.EnsureGroup(CNodeContainer::kRootId, NodeMessageText(kMessageNewComputersGroup), groupId, created))
            return kNoNode;
    }
    // One hold of the lock covers adding the node and opening its log, so the node cannot be
    // removed between the two steps while the pointer from FindNode is in use.
    CriticalSectionLock tree(m_nodes.GetTreeLock());
    const uint32_t id = m_nodes.AddComputerNode(groupId, name, registration.host, kNoNode, std::wstring(), false);
    if (id == kNoNode) return kNoNode;
    if (CNodeBase* node = m_nodes.FindNode(id)) node->InitLogFile(m_nodes.GetLogDirectory());
    return id;
}

bool CAgentsManager::RegistrationGuidAccepted(const AgentCaller& caller, const EntityRecord& registration) {
    // The header's GUID, when sent, must be the one the agent registers
    // with; a registration naming a known computer's GUID must send it.
    bool accepted = !caller.hasGuid || caller.guid == registration.guid;
    // A first registration may name a GUID without sending it in the header, because no computer
    // has it yet. Once a computer holds that GUID, the same request is refused.
    if (accepted && !caller.hasGuid && !registration.guid.empty()) {
        uint32_t id = kNoNode;
        accepted = !(m_nodes.FindNodeByUUID(registration.guid, id) && m_nodes.IsComputer(id));
    }
    if (!accepted)
        m_log.Report(KvLogTrace, kMessageUnknownComputer, CallerHostName(caller), caller.address.ToString(),
                     CKvMessageParam(registration.id, 10));
    return accepted;
}

// Counts one new computer for the caller's address, or throws when the bound is reached. The
// caller must hold m_registrationLock, which guards m_newComputers and m_boundSweep here.
void CAgentsManager::TakeNewComputerFromBound(const AgentCaller& caller) {
    const uint32_t bound = GetNewAgentsPerAddress();
    if (bound == 0) return;
    const int64_t now = NowSeconds();
    const auto expired = [now](const NewComputerWindow& window) {
        // The newest entry is tested: once it is an hour old, all older ones are too.
        return window.created.empty() || window.created.back() <= now - kNewAgentsWindowSeconds;
    };
    // Now and then the addresses whose hour has passed are dropped.
    if (++m_boundSweep % 256 == 0)
        std::erase_if(m_newComputers, [&](const auto& entry) {
            // An entry is also kept until 60 seconds after its last logged refusal, since dropping
            // it would lose that time and with it the limit on log lines.
            return expired(entry.second) && entry.second.lastRefusalLogged <= now - kRefusalLogSeconds;
        });
    // Callers without a valid address share the entry with key 0, and so share one bound.
    NewComputerWindow& window = m_newComputers[caller.address.IsValid() ? caller.address.GetAddress() : 0];
    // Times are appended in ascending order, so the expired ones are all at the front. With a
    // bound of 100 filled at second 1000, a registration at 4599 is refused; at 4600 the entries
    // from 1000 are dropped and it is accepted.
    while (!window.created.empty() && window.created.front() <= now - kNewAgentsWindowSeconds)
        window.created.pop_front();
    if (window.created.size() >= bound) {
        const std::wstring address = caller.address.ToString();
        // Only the log line is limited; the exception below is thrown for each refused
        // registration.
        if (window.lastRefusalLogged <= now - kRefusalLogSeconds) {
            window.lastRefusalLogged = now;
            KVLOG(KvLogWarning, L"Registrations of new computers from "
                                    << address << L" refused: " << bound
                                    << L" were registered from there within the last hour");
        }
        throw Exception(L"Too many new computers were registered from " + address + L" within the last hour.", -1);
    }
    // The place is taken before the computer is created, so an attempt that fails in
    // CreateComputer counts as well.
    window.created.push_back(now);
}

bool CAgentsManager::RegisterAgent(const AgentCaller& caller, const EntityRecord& registration,
                                   RegisteredNodeInfo& answer, bool behindNat, uint32_t interfaceVersion) {
    // False means that the GUID was refused, that no name was given or that the computer could not
    // be created; answer is then left unset. Reaching the bound for new computers throws instead.
    if (!RegistrationGuidAccepted(caller, registration)) return false;
    uint32_t computerId = kNoNode;
    bool known = false;
    {
        // Finding or creating the computer is one step for all registrations
        // (two agents of one name must not take the same name); calling the
        // agent back is not part of it.
        CriticalSectionLock registering(m_registrationLock);
        std::wstring name;
        known = FindRegisteredComputer(registration, computerId, name);
        if (!known) {
            if (name.empty()) return false;
            TakeNewComputerFromBound(caller);
            computerId = CreateComputer(caller, registration, name);
            if (computerId == kNoNode) return false;
            m_nodes.UpdateRegisteredComputer(computerId, ToNodeRegistration(registration), behindNat, interfaceVersion);
            // The GUID is stored before the registration lock is released, so a second
            // registration with the same GUID finds this computer instead of creating another.
            if (!registration.guid.empty()) m_nodes.SetComputerUUID(computerId, registration.guid);
            std::wstring uuid;
            m_nodes.GetComputerUUID(computerId, uuid, true);
            // This comes last, when the registration data and the GUID are already in the node.
            m_nodes.OnNodeInserted(computerId);
        }
    }
    {
        // The agent learns a new id or GUID only from this answer; the jobs
        // the registration starts wait until it reports with them.
        std::lock_guard<std::mutex> lock(m_answerLock);
        // An agent that registers with id 12 and a GUID and is found as computer 12 learns nothing
        // new, so no wait is needed. One that sends another id, or no GUID, must first receive the
        // answer. The entry has to be set before the calls below, because they can start jobs for
        // this computer.
        if (registration.id != computerId || registration.guid.empty())
            m_answerNotTaken.insert(computerId);
        else
            m_answerNotTaken.erase(computerId);
    }
    if (known)
        RegisterKnownComputer(computerId, caller, registration, behindNat, interfaceVersion);
    else
        RegisterNewComputer(computerId, caller, registration, behindNat);

    answer.id = computerId;
    // The name is read back from the tree because it can differ from the requested one, as with
    // "PC7_1".
    m_nodes.GetNodeName(computerId, answer.displayName);
    m_nodes.GetComputerUUID(computerId, answer.guid, true);
    Reevaluate(computerId);
    // The signal comes after the product step on purpose of order: ApplyProductsChange asks
    // whether a listener waits for this same event and leaves the agent's configuration to it.
    m_agentConnect.Signal(CAgentConnectEventID(answer.guid));
    return true;
}

// Sets the first state of a computer that RegisterAgent has just created. Unlike for a known
// computer, the product list is applied even if the agent does not answer the call.
void CAgentsManager::RegisterNewComputer(uint32_t computerId, const AgentCaller& caller,
                                         const EntityRecord& registration, bool behindNat) {
    const std::wstring uuid = m_nodes.GetComputerUUIDString(computerId);

    if (behindNat) {
        // An agent behind NAT is never called; it reached the server.
        CriticalSectionLock tree(m_nodes.GetTreeLock());
        CConfigTree detail;
        m_nodes.GetNodeStatus(computerId, detail);
        // A computer with operations waiting gets the busy form of the reachable state.
        // GetNextPendingOperation sets it back to plain reachable when the agent asks and nothing
        // is left.
        const int32_t state = m_nodes.HasPendingOperations(computerId) ? ToBusyAgentState(AGENT_STATE_AGENT_REACHABLE)
                                                                       : AGENT_STATE_AGENT_REACHABLE;
        m_nodes.SetComputerStatus(computerId, state, true, &detail);
        // The detail is read again after the status was set, so the notification carries what the
        // node now holds.
        m_nodes.GetNodeStatus(computerId, detail);
        PostNodeStateNotification(computerId, static_cast<uint32_t>(state), &detail, std::wstring());
    } else {
        const CIpAddress address = CallbackAddress(caller, registration);
        // The call goes over the network and can take long, so it is made before the tree lock is
        // taken; otherwise each user of the tree would wait for this agent.
        const bool answered = CallAgentBack(address, registration.port, uuid);
        CriticalSectionLock tree(m_nodes.GetTreeLock());
        CConfigTree detail;
        m_nodes.GetNodeStatus(computerId, detail);
        if (!answered) {
            m_nodes.SetComputerStatus(computerId, AGENT_STATE_AGENT_NOT_ANSWERING, false, &detail);
            m_nodes.SetAgentAvailable(computerId, false);
            m_nodes.AddNodeError(computerId, kAgentProductId,
                                 NodeMessagePortable(kMessageAgentNotAnswering, CKvMessageParam(registration.port, 10),
                                                     address.ToString()),
                                 ERROR_LEVEL_ERROR, true);
            PostNodeStateNotification(computerId, AGENT_STATE_AGENT_NOT_ANSWERING, &detail, std::wstring());
        } else {
            const int32_t state = m_nodes.HasPendingOperations(computerId)
                                      ? ToBusyAgentState(AGENT_STATE_AGENT_REACHABLE)
                                      : AGENT_STATE_AGENT_REACHABLE;
            m_nodes.SetComputerStatus(computerId, state, true, &detail);
            m_nodes.SetAgentAvailable(computerId, true);
            m_nodes.GetNodeStatus(computerId, detail);
            PostNodeStateNotification(computerId, static_cast<uint32_t>(state), &detail, std::wstring());
        }
    }
    // The scopes above have released the tree lock by now. NotifyProductsChange relies on that,
    // because it deletes product events without holding the lock.
    ApplyProducts(computerId, registration.productIds);
}

void CAgentsManager::RegisterKnownComputer(uint32_t computerId, const AgentCaller& caller,
                                           const EntityRecord& registration, bool behindNat,
                                           uint32_t interfaceVersion) {
    const CIpAddress address = CallbackAddress(caller, registration);
    std::wstring uuid = registration.guid;
    // An agent that registers without a GUID is called with the one kept for its computer.
    if (uuid.empty()) m_nodes.GetComputerUUID(computerId, uuid, true);
    // An agent behind NAT cannot be called; having reached the server, it
    // counts as answering.
    const bool answered = behindNat || CallAgentBack(address, registration.port, uuid);

    // UpdateKnownComputer returns false when the agent did not answer or the computer is gone. The
    // reported products are then ignored and the computer keeps its former list.
    if (UpdateKnownComputer(computerId, address, registration, behindNat, interfaceVersion, answered))
        ApplyProducts(computerId, registration.productIds);
}

// Stores the result of a repeated registration under one hold of the tree lock and starts the
// follow-up work. The lock was free during the call to the agent, so the existence of the computer
// is tested again first.
bool CAgentsManager::UpdateKnownComputer(uint32_t computerId, const CIpAddress& address,
                                         const EntityRecord& registration, bool behindNat, uint32_t interfaceVersion,
                                         bool answered) {
    CriticalSectionLock tree(m_nodes.GetTreeLock());
    if (!m_nodes.IsComputer(computerId)) return false;  // deleted meanwhile
    std::wstring oldNetName;
    m_nodes.GetNodeNetName(computerId, oldNetName);
    CConfigTree detail;
    // The old net name and state must be read before the update below overwrites them; they decide
    // later whether a notification is due.
    const int32_t oldState = m_nodes.GetNodeStatus(computerId, detail);

    m_nodes.UpdateRegisteredComputer(computerId, ToNodeRegistration(registration), behindNat, interfaceVersion);
    // The GUID differs when the computer was found by name, or has none stored. Writing only on a
    // difference avoids marking the tree as modified at each registration.
    if (!registration.guid.empty() && m_nodes.GetComputerUUIDString(computerId) != registration.guid) {
        m_nodes.SetComputerUUID(computerId, registration.guid);
        m_nodes.SetModified(true);
    }

    int32_t state = AGENT_STATE_AGENT_NOT_ANSWERING;
    if (answered)
        state = m_nodes.HasPendingOperations(computerId) ? ToBusyAgentState(AGENT_STATE_AGENT_REACHABLE)
                                                         : AGENT_STATE_AGENT_REACHABLE;
    m_nodes.GetNodeStatus(computerId, detail);
    m_nodes.SetComputerStatus(computerId, state, answered, &detail);
    m_nodes.SetAgentAvailable(computerId, answered);

    std::wstring newNetName;
    m_nodes.GetNodeNetName(computerId, newNetName);
    // While the node is busy, the new state is still stored, but neither the error entry nor the
    // notification is made.
    if (!m_nodes.IsNodeBusy(computerId)) {
        if (!answered)
            m_nodes.AddNodeError(computerId, kAgentProductId,
                                 NodeMessagePortable(kMessageAgentNotAnswering, CKvMessageParam(registration.port, 10),
                                                     address.ToString()),
                                 ERROR_LEVEL_ERROR, true);
        // A repeated registration that changes neither state nor net name is not announced, which
        // spares the consoles a message for each agent that merely registers again.
        if (state != oldState || newNetName != oldNetName) {
            m_nodes.GetNodeStatus(computerId, detail);
            PostNodeStateNotification(computerId, static_cast<uint32_t>(state), &detail, std::wstring());
        }
    }
    // Without an answer there is nothing to send to the agent, and the computer is not moved to
    // another group either.
    if (!answered) return false;

    if (m_nodes.HasPendingOperations(computerId)) {
        // Waiting operations are pushed to an agent that can be called. One behind NAT has to
        // fetch them itself through GetNextPendingOperation.
        if (!behindNat) m_nodes.FlushPendingOperations(computerId);
    } else if (!behindNat) {
        // With no operations waiting, a probe job is queued to collect the computer's information;
        // this is left out behind NAT.
        if (IComputerJobs* jobs = GetComputerJobs())
            jobs->QueueComputerInfoJob(GetJobExecutor(), m_nodes.GetJobContext(), IComputerJobs::kInfoModeProbe,
                                       computerId, newNetName, true, std::wstring(), std::wstring());
    }

    // Moves the computer if an IP filter assigns its current address to another existing group. A
    // computer that was put elsewhere by hand therefore returns to the filter's group at its next
    // answered registration.
    uint32_t filterGroup = kNoNode;
    uint32_t parentId = kNoNode;
    CGroupIpFilters* filters = GetGroupIpFilters();
    if (filters && address.IsValid() && filters->FindGroupForAddress(address.ToString(), filterGroup) &&
        m_nodes.GetParentId(computerId, parentId) && filterGroup != parentId && m_nodes.FindNode(filterGroup)) {
        if (m_nodes.MoveNode(computerId, filterGroup)) {
            // parentId was read before the move and still names the old group, which is the one
            // that has to be told.
            m_nodes.PostNodeLeftGroupNotification(computerId, parentId);
            m_nodes.OnNodeInserted(computerId);
        }
    }
    return true;
}

// Asking for the interface version serves as a sign of life; the version itself is dropped.
bool CAgentsManager::CallAgentBack(const CIpAddress& address, uint32_t port, const std::wstring& guid) {
    uint32_t version = 0;
    return CallAgentForInterfaceVersion(address, port, guid, version);
}

// ---- Product lists ----------------------------------------------------------------

void CAgentsManager::ApplyProducts(uint32_t computerId, const std::vector<uint32_t>& productIds) {
    // The result is dropped: false would mean that the computer was deleted meanwhile, and then
    // there is nothing left to update.
    NotifyProductsChange(computerId, productIds);
}

bool CAgentsManager::NotifyProductsChange(uint32_t computerId, const std::vector<uint32_t>& productIds) {
    // Filled by ApplyProductsChange under the tree lock and worked off after its release. It stays
    // empty when the reported list equals the old one.
    std::vector<uint32_t> removed;
    if (!ApplyProductsChange(computerId, productIds, removed)) return false;
    // The event manager is asked without the tree lock held.
    for (uint32_t productId : removed) DeleteProductEventsOfComputer(computerId, productId);
    return true;
}

// Replaces the product list and acts on the difference. With {10, 20} before and {20, 30}
// reported, 30 is treated as added and 10 as removed, while 20 is left alone. False means that the
// computer does not exist.
bool CAgentsManager::ApplyProductsChange(uint32_t computerId, const std::vector<uint32_t>& productIds,
                                         std::vector<uint32_t>& removed) {
    CriticalSectionLock tree(m_nodes.GetTreeLock());
    if (!m_nodes.IsComputer(computerId)) return false;
    std::vector<uint32_t> old;
    m_nodes.GetNodeSoftwareIDs(computerId, old, true, true);
    if (SameIds(old, productIds)) return true;

    m_nodes.UpdateNodeSoftware(computerId, productIds);
    CConfigTree detail;
    int32_t state = m_nodes.GetNodeStatus(computerId, detail);
    if (productIds.empty()) {
        // No product, not even the agent: the agent is gone.
        m_nodes.SetAgentAvailable(computerId, false);
        const std::wstring uuid = m_nodes.GetComputerUUIDString(computerId);
        // The GUID is kept while a listener waits for an agent with this GUID to connect; clearing
        // it would let the returning agent be taken for an unknown one.
        if (uuid.empty() || !m_agentConnect.HasListener(CAgentConnectEventID(uuid)))
            m_nodes.ClearComputerUUID(computerId);
        m_nodes.SetUsePull(computerId, false);
        state = AGENT_STATE_REACHABLE_NO_AGENT;
    }
    m_nodes.SetComputerStatus(computerId, state, false, &detail);
    m_nodes.GetNodeStatus(computerId, detail);
    PostNodeStateNotification(computerId, static_cast<uint32_t>(state), &detail, std::wstring());

    bool agentConfigured = false;
    for (uint32_t productId : productIds) {
        // The agent's own product is left to the block after this loop, which has further
        // conditions for it.
        if (Contains(old, productId) || productId == kAgentProductId) continue;
        const CProductAddRemoveEventID added(computerId, productId, true);
        // A listener that waits for this product takes over what follows; without one, the
        // configuration change is started here.
        if (m_productAdded.HasListener(added))
            m_productAdded.Signal(added);
        else
            m_nodes.NotifyConfigurationChange(computerId, productId, GetJobExecutor(),
                                              IComputerJobs::kConfigKindConfiguration, false);
    }
    // The agent itself is new on the computer. Its configuration is sent only if no listener waits
    // for its connection, but the signal and the scheduling of the server task sync happen in both
    // cases.
    if (Contains(productIds, kAgentProductId) && !Contains(old, kAgentProductId)) {
        const std::wstring uuid = m_nodes.GetComputerUUIDString(computerId);
        if (uuid.empty() || !m_agentConnect.HasListener(CAgentConnectEventID(uuid))) {
            m_nodes.NotifyConfigurationChange(computerId, kAgentProductId, GetJobExecutor(),
                                              IComputerJobs::kConfigKindConfiguration, true);
            agentConfigured = true;
        }
        m_productAdded.Signal(CProductAddRemoveEventID(computerId, kAgentProductId, true));
        m_nodes.ScheduleServerTaskSync(computerId);
    }
    for (uint32_t productId : old) {
        if (Contains(productIds, productId)) continue;
        m_productRemoved.Signal(CProductAddRemoveEventID(computerId, productId, false));
        // Operations still waiting for a removed product have lost their target and are dropped
        // with it.
        m_nodes.RemovePendingOperationsOf(computerId, productId);
        removed.push_back(productId);
    }
    Reevaluate(computerId);
    // Automatic installation is skipped when the agent's configuration was started above, and also
    // when the list is empty, because then no agent is there to carry it out.
    if (!agentConfigured && !productIds.empty()) m_nodes.ApplyAutomaticProductInstallation(computerId, true);
    return true;
}

// ---- Reports --------------------------------------------------------------------------

bool CAgentsManager::UnregisterAgent(uint32_t computerId) {
    {
        // The computer stays in the tree and is only marked as unreachable with an agent. The lock
        // ends with this block, so the signal below reaches the listeners without it.
        CriticalSectionLock tree(m_nodes.GetTreeLock());
        if (!m_nodes.IsComputer(computerId)) return false;
        CConfigTree detail;
        m_nodes.GetNodeStatus(computerId, detail);
        m_nodes.SetComputerStatus(computerId, AGENT_STATE_UNREACHABLE_WITH_AGENT, false, &detail);
        m_nodes.SetAgentAvailable(computerId, false);
        // If a listener waits for this agent to go, the state notification is left out and the
        // signal alone tells of it.
        if (!m_agentGone.HasListener(CAgentEventID(computerId))) {
            m_nodes.GetNodeStatus(computerId, detail);
            PostNodeStateNotification(computerId, AGENT_STATE_UNREACHABLE_WITH_AGENT, &detail, std::wstring());
        }
    }
    m_agentGone.Signal(CAgentEventID(computerId));
    return true;
}

bool CAgentsManager::NotifyStatusChange(uint32_t computerId, uint32_t productId, uint32_t state) {
    // 0 and 1 are taken as no error; 2, for example, sets the product in error.
    const bool inError = state != 0 && state != 1;
    {
        CriticalSectionLock tree(m_nodes.GetTreeLock());
        if (!m_nodes.IsComputer(computerId)) return false;
        // The virtual groups are evaluated again only when SetProductState returns true. The
        // notification below is posted in either case, after the lock is released.
        if (m_nodes.SetProductState(computerId, productId, inError)) Reevaluate(computerId);
    }
    PostNodeChangedNotification(computerId);
    return true;
}

bool CAgentsManager::NotifyError(uint32_t computerId, uint32_t productId, uint32_t errorLevel,
                                 const std::wstring& text) {
    if (!m_nodes.IsComputer(computerId)) return false;
    const CAgentProductEventID event(computerId, productId);
    // Asked before the signal, because the answer decides how the error is entered. The entry is
    // made before the signal, so a woken listener finds it in place.
    const bool awaited = m_productError.HasListener(event);
    m_nodes.AddNodeError(computerId, productId, text, errorLevel, !awaited);
    m_productError.Signal(event);
    return true;
}

// The renew flag has no influence here; each report starts the same configuration change.
bool CAgentsManager::NotifyConfigurationChange(uint32_t computerId, uint32_t productId, bool /*renew*/) {
    if (!m_nodes.IsComputer(computerId)) return false;
    return m_nodes.NotifyConfigurationChange(computerId, productId, GetJobExecutor(),
                                             IComputerJobs::kConfigKindConfiguration, false);
}

void CAgentsManager::NotifyGroupChange(uint32_t computerId, const std::wstring& groupPath) {
    CriticalSectionLock tree(m_nodes.GetTreeLock());
    uint32_t groupId = kNoNode;
    uint32_t parentId = kNoNode;
    // A path can also lead to a computer, which cannot hold other computers; it is refused like an
    // unknown path, with an exception that names the computer and the path.
    if (!m_nodes.ResolveGroupPath(groupPath, groupId) || m_nodes.IsComputer(groupId)) {
        std::wstring name;
        m_nodes.GetNodeName(computerId, name);
        throw MakeNodeException(kMessageNoSuchGroup, name, groupPath);
    }
    // A report of the group the computer is already in ends here, without a move or notifications.
    if (!m_nodes.GetParentId(computerId, parentId) || parentId == groupId) return;
    if (m_nodes.MoveNode(computerId, groupId)) {
        m_nodes.PostNodeLeftGroupNotification(computerId, parentId);
        m_nodes.OnNodeInserted(computerId);
    }
}

bool CAgentsManager::NotifyStatus(uint32_t computerId, const std::vector<NodeProductStatus>& products,
                                  const std::vector<NodeModuleStatus>& modules) {
    CriticalSectionLock tree(m_nodes.GetTreeLock());
    CNodeBase* node = m_nodes.FindNode(computerId);
    if (!node || !node->IsComputer()) return false;
    // The cast relies on the IsComputer test above, and the pointer on the tree lock, which must
    // be held until the data is stored.
    static_cast<CComputerNode*>(node)->SetStatusInfo(products, modules);
    m_nodes.SetModified(true);
    return true;
}

bool CAgentsManager::NotifyVersionInfo(uint32_t computerId, const std::vector<NodeVersionInfo>& products,
                                       const std::vector<NodeVersionInfo>& modules) {
    CriticalSectionLock tree(m_nodes.GetTreeLock());
    CNodeBase* node = m_nodes.FindNode(computerId);
    if (!node || !node->IsComputer()) return false;
    // The same rules apply as in NotifyStatus: test the kind of node before the cast and keep the
    // lock while using the pointer.
    static_cast<CComputerNode*>(node)->SetVersionInfo(products, modules);
    m_nodes.SetModified(true);
    return true;
}

// ---- Pending operations and server tasks ---------------------------------------------

bool CAgentsManager::GetNextPendingOperation(uint32_t computerId, PendingOpRecord& operation) {
    // True means that operation was filled. False covers an unknown computer, a list without
    // anything to hand out and an empty list; only the last one also ends the busy state.
    CriticalSectionLock tree(m_nodes.GetTreeLock());
    CNodeBase* node = m_nodes.FindNode(computerId);
    if (!node || !node->IsComputer()) return false;
    CPendingOperations& operations = static_cast<CComputerNode*>(node)->GetPendingOperations();
    if (operations.GetFirstAsWire(operation)) return true;
    // Only entries that cannot be handed out: the computer stays busy with them.
    if (operations.HasOperations()) return false;
    CConfigTree detail;
    // The present detail is read first and passed back, so that the change of state does not lose
    // it.
    m_nodes.GetNodeStatus(computerId, detail);
    m_nodes.SetComputerStatus(computerId, AGENT_STATE_AGENT_REACHABLE, true, &detail);
    Reevaluate(computerId);
    return false;
}

bool CAgentsManager::RemovePendingOperation(uint32_t computerId, uint32_t operationId) {
    return m_nodes.RemovePendingOperationById(computerId, operationId);
}

bool CAgentsManager::GetServerTasks(uint32_t computerId, ServerTaskList& out) {
    // Without a task source, false is returned and out is not touched.
    if (!GetServerTaskSource()) return false;
    return m_nodes.CollectServerTasksOnPath(computerId, out);
}

uint32_t CAgentsManager::GetServerTaskVersion(uint32_t computerId) { return m_nodes.GetTaskVersion(computerId); }
