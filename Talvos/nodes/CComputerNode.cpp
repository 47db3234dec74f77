/*
 * Keeps one computer's agent data in the node's configuration tree and translates between that
 * tree and typed values. Simple values such as the port or the status are read from and written to
 * the tree directly, while pending operations, error states, pull mode and agent revision live in
 * members. LoadData fills these members from the tree and UpdateData writes them back, so the tree
 * can be behind them in between. Setters create the specific data when it is missing; getters
 * accept its absence and return a default. Changes made through the error methods here also have
 * the virtual groups judge the computer again.
 */
#include "nodes/CComputerNode.h"

#include "nodes/AgentStates.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/ConfigTreeTools.h"

#include "corlibw/Interlocked.h"
#include "corlibw/StringUtils.h"
#include "corlibw/TimeUtils.h"
#include "service/CKvMessage.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/ServerGlobals.h"

#include <cstdio>
#include <ctime>

namespace {

// The same constants serve writing and reading, so a renamed key would leave values already stored
// under the old name unread.
constexpr const wchar_t* kNetName = L"NetName";
constexpr const wchar_t* kPort = L"Port";
constexpr const wchar_t* kUuid = L"UUID";
constexpr const wchar_t* kOsVersion = L"OsVersion";
constexpr const wchar_t* kStatus = L"Status";
constexpr const wchar_t* kOs = L"Os";
constexpr const wchar_t* kClientService = L"ClientService";
constexpr const wchar_t* kLastAvail = L"LastAvail";
constexpr const wchar_t* kPendingOps = L"PendingOps";
constexpr const wchar_t* kUsePull = L"UsePull";
constexpr const wchar_t* kAgentRevision = L"AgentRevision";
constexpr const wchar_t* kUseUpdateTestUri = L"UseUpdateTestUri";
constexpr const wchar_t* kProductVersionInfo = L"ProductVersionInfo";
constexpr const wchar_t* kModuleVersionInfo = L"ModuleVersionInfo";
// Entry key inside both version lists; it repeats once per entry, so entries are added with
// AddChild and found with equal_range.
constexpr const wchar_t* kVersionInfo = L"VersionInfo";
constexpr const wchar_t* kStatusInfo = L"StatusInfo";
constexpr const wchar_t* kProductStatusInfo = L"ProductStatusInfo";
constexpr const wchar_t* kModuleStatusInfo = L"ModuleStatusInfo";

// Upper case, without prefix or leading zeros: 2570 becomes "A0A". A 32-bit value has at most 8
// digits, so the buffer always suffices.
std::wstring Hex(uint32_t value) {
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%X", value);
    return buffer;
}

// Reads up to the first character that is no hexadecimal digit, so "1F rest" gives 31, while empty
// text and "0x1F" both give 0.
uint32_t ParseHex(const std::wstring& text) {
    uint32_t value = 0;
    for (wchar_t c : text) {
        uint32_t digit;
        if (c >= L'0' && c <= L'9')
            digit = static_cast<uint32_t>(c - L'0');
        else if (c >= L'a' && c <= L'f')
            digit = static_cast<uint32_t>(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F')
            digit = static_cast<uint32_t>(c - L'A' + 10);
        else
            break;
        // Unsigned arithmetic keeps the low 32 bits: "A0A" runs through 10, 160 and 2570, and
        // "FFFFFFFF" fills the whole range without signed overflow.
        value = value * 16 + digit;
    }
    return value;
}

// A missing child and a child with empty text look alike here; callers that must tell them apart
// test HasKey first.
std::wstring ChildText(const CConfigTree& item, const wchar_t* key) {
    const CConfigTree* child = item.GetChild(key);
    return child ? child->GetString() : std::wstring();
}

uint32_t ChildNumber(const CConfigTree& item, const wchar_t* key) {
    return static_cast<uint32_t>(Str2Num(ChildText(item, key)));
}

// Only appends; SetVersionInfo empties the list beforehand, otherwise old entries would stay next
// to the new ones.
void WriteVersions(CConfigTree& list, const std::vector<NodeVersionInfo>& entries) {
    for (const auto& e : entries) {
        CConfigTree* item = list.AddChild(kVersionInfo);
        item->AddChild(L"VersionInfoComponent", e.component);
        item->AddChild(L"VersionInfoVersion", e.version);
        item->AddChild(L"VersionInfoDetails", e.details);
        item->AddChild(L"VersionInfoProgID", Num2Str(e.productId));
    }
}

void ReadVersions(const CConfigTree& list, std::vector<NodeVersionInfo>& out) {
    out.clear();
    // The children are ordered by key and a key may repeat, so equal_range yields just the version
    // entries and passes over other children.
    auto range = list.GetChildren().equal_range(kVersionInfo);
    for (auto it = range.first; it != range.second; ++it) {
        NodeVersionInfo e;
        e.component = ChildText(*it->second, L"VersionInfoComponent");
        e.version = ChildText(*it->second, L"VersionInfoVersion");
        e.details = ChildText(*it->second, L"VersionInfoDetails");
        // An entry without a product id gets -1, the default of the struct, instead of a number
        // parsed from empty text.
        e.productId =
            it->second->HasKey(L"VersionInfoProgID") ? Str2Num(ChildText(*it->second, L"VersionInfoProgID")) : -1;
        out.push_back(e);
    }
}

}  // namespace

// SetNetName creates the specific data if needed, so a new node already has a place for its agent
// values. The agent counts as unavailable until LoadData or SetAgentAvailable says otherwise.
CComputerNode::CComputerNode(uint32_t ownerContext, const std::wstring& displayName, const std::wstring& netName,
                             uint32_t id)
    : CNodeBase(ownerContext, id), m_pendingOperations(ownerContext) {
    SetNetName(netName);
    SetName(displayName);
}

CComputerNode::~CComputerNode() = default;

// The base class takes over the tree first, because everything after it reads the specific data
// from there. Without specific data the members below keep their values and the load still
// succeeds.
bool CComputerNode::LoadData(CConfigTree&& tree) {
    CNodeBase::LoadData(std::move(tree));
    const CConfigTree* specific = GetSpecificData();
    if (!specific) return true;
    if (specific->HasKey(kUseUpdateTestUri)) {
        // The older key for a computer of its own that uses the test mirror.
        const CServerServiceConfig* config = GetServerConfig();
        m_autoUpdate.inherit = false;
        m_autoUpdate.server = config ? config->GetVekDefaultGux() : std::wstring();
        m_autoUpdate.testMode = true;
        m_autoUpdate.testModeActivated = false;
        // Marks the nodes as changed, so that the converted setting gets stored; UpdateData then
        // removes the old key, and a later load does not convert again over newer settings.
        SetNodesModified();
    }
    // The presence of the key is the value; its text is not looked at.
    m_usePull = specific->HasKey(kUsePull);
    if (const CConfigTree* pending = specific->GetChild(kPendingOps))
        m_pendingOperations.Load(m_id, GetNetName(), *pending);
    else
        m_pendingOperations.Clear();
    m_errorStates.Load(*specific);
    // GetStatus needs a tree to fill, but only the returned state matters here, so this one is
    // thrown away.
    CConfigTree info;
    // Availability is not stored on its own; after a load it follows from the last stored state
    // until SetAgentAvailable changes it.
    m_agentAvailable = IsAgentReachableState(GetStatus(info));
    if (const CConfigTree* revision = specific->GetChild(kAgentRevision))
        m_agentRevision = static_cast<uint32_t>(Str2Num(revision->GetString()));
    return true;
}

// Must run before the tree is saved or sent, since setters such as SetUsesPull change only the
// member. The members go into the specific data first and the base class then completes and
// returns the tree.
CConfigTree& CComputerNode::UpdateData() {
    if (CConfigTree* specific = GetSpecificData()) {
        CConfigTree* pending = specific->GetChild(kPendingOps);
        if (!pending) pending = specific->AddChild(kPendingOps);
        m_pendingOperations.Save(*pending);
        m_errorStates.Save(*specific);
        specific->RemoveChild(kUseUpdateTestUri);
        if (m_usePull) {
            // Added only when absent, because AddChild on an existing key would create a second
            // one.
            if (!specific->HasKey(kUsePull)) specific->AddChild(kUsePull);
        } else {
            specific->RemoveChild(kUsePull);
        }
        specific->SetChild(kAgentRevision, Num2Str(m_agentRevision));
    }
    return CNodeBase::UpdateData();
}

// The result tells only whether the base class removed the id. Errors, versions and status entries
// of the product are cleared either way, so leftovers go even if the id was no longer listed.
bool CComputerNode::RemoveSoftwareID(uint32_t productId, bool recurse) {
    const bool removed = CNodeBase::RemoveSoftwareID(productId, recurse);
    m_errorStates.RemoveProductError(productId);
    m_errorStates.RemoveErrors(productId, ERROR_ANY);
    if (CConfigTree* specific = GetSpecificData()) {
        // Version entries hold the id as a signed number, with -1 for none, so the comparison is
        // made in that type.
        const int32_t id = static_cast<int32_t>(productId);
        for (const wchar_t* list : {kProductVersionInfo, kModuleVersionInfo}) {
            if (CConfigTree* versions = specific->GetChild(list)) {
                RemoveChildrenIf(
                    *versions, kVersionInfo,
                    [&](const CConfigTree& item) {
                        // The key is tested first, so an entry without an id is kept rather than
                        // compared through the number of an empty text.
                        return item.HasKey(L"VersionInfoProgID") &&
                               Str2Num(ChildText(item, L"VersionInfoProgID")) == id;
                    },
                    false);
            }
        }
        if (CConfigTree* status = specific->GetChild(kStatusInfo)) {
            // One test for both kinds of entry: it picks the id key that the entry carries, and an
            // entry with neither key is kept.
            auto ofProduct = [&](const CConfigTree& item) {
                const wchar_t* key =
                    item.HasKey(L"ProductStatusInfoID") ? L"ProductStatusInfoID" : L"ModuleStatusInfoID";
                return item.HasKey(key) && ChildNumber(item, key) == productId;
            };
            RemoveChildrenIf(*status, kProductStatusInfo, ofProduct, false);
            RemoveChildrenIf(*status, kModuleStatusInfo, ofProduct, false);
        }
    }
    return removed;
}

// The list is emptied before the availability test, so a caller never sees ids left over from an
// earlier call. The pending operations adjust the list last, on top of what the base class found.
void CComputerNode::GetSoftwareIDs(std::vector<uint32_t>& out, bool includeUnavailable, bool unadjusted) {
    out.clear();
    if (!m_agentAvailable && !includeUnavailable) return;
    CNodeBase::GetSoftwareIDs(out, includeUnavailable, unadjusted);
    if (!unadjusted) m_pendingOperations.AdjustSoftwareIDs(out);
}

uint32_t CComputerNode::GetErrorLevel(uint32_t productId) { return m_errorStates.GetErrorLevel(productId); }

bool CComputerNode::HasErrorState() { return m_errorStates.HasErrorEntries() || m_errorStates.HasProductErrors(); }

// Adds this computer to changedIds only if an entry was really removed; the list is not cleared,
// so one list can collect the ids of several nodes.
bool CComputerNode::ResetErrorStates(uint32_t productId, uint32_t errorId, std::vector<uint32_t>& changedIds) {
    if (!m_errorStates.RemoveErrors(productId, errorId)) return false;
    changedIds.push_back(m_id);
    ReevaluateVirtualGroups();
    return true;
}

// Fills info as a side effect, so even the result AGENT_STATE_NONE can come with values from the
// base class when only the status is missing.
int32_t CComputerNode::GetStatus(CConfigTree& info) {
    if (!GetSpecificData()) return AGENT_STATE_NONE;
    CNodeBase::GetStatus(info);
    const CConfigTree* status = GetSpecificData()->GetChild(kStatus);
    if (!status) return AGENT_STATE_NONE;
    // Absent children are skipped, so info holds no empty placeholders for them.
    for (const wchar_t* key : {kOs, kClientService, kLastAvail}) {
        if (const CConfigTree* child = status->GetChild(key)) info.SetChild(key, child->GetString());
    }
    // The cast restores negative states: -1 is stored as "FFFFFFFF", parsed as 4294967295 and
    // returned as -1.
    return static_cast<int32_t>(ParseHex(status->GetString()));
}

// ---- Agent data ----------------------------------------------------------------

void CComputerNode::SetNetName(const std::wstring& netName) { EnsureSpecificData().SetChild(kNetName, netName); }

std::wstring CComputerNode::GetNetName() const {
    const CConfigTree* specific = GetSpecificData();
    return specific ? ChildText(*specific, kNetName) : std::wstring();
}

void CComputerNode::SetPort(uint16_t port) { EnsureSpecificData().SetChild(kPort, Num2Str(port)); }

uint16_t CComputerNode::GetPort() const {
    const CConfigTree* specific = GetSpecificData();
    // An absent port means the default, while HasPort tells whether one was stored; a stored port
    // equal to the default still counts as stored.
    if (!specific || !specific->HasKey(kPort)) return kDefaultAgentPort;
    return static_cast<uint16_t>(Str2Num(ChildText(*specific, kPort)));
}

bool CComputerNode::HasPort() const {
    const CConfigTree* specific = GetSpecificData();
    return specific && specific->HasKey(kPort);
}

void CComputerNode::SetUUID(const std::wstring& uuid) { EnsureSpecificData().SetChild(kUuid, uuid); }

std::wstring CComputerNode::GetUUID() const {
    const CConfigTree* specific = GetSpecificData();
    return specific ? ChildText(*specific, kUuid) : std::wstring();
}

// Stored in hexadecimal, so it must be read back with ParseHex; a decimal reading of "A00" would
// lose the value.
void CComputerNode::SetOsVersion(uint32_t version) { EnsureSpecificData().SetChild(kOsVersion, Hex(version)); }

uint32_t CComputerNode::GetOsVersion() const {
    const CConfigTree* specific = GetSpecificData();
    // 0 stands for an unknown version, so a stored 0 cannot be told from a missing one.
    return specific && specific->HasKey(kOsVersion) ? ParseHex(ChildText(*specific, kOsVersion)) : 0;
}

void CComputerNode::SetStatus(int32_t state, const CConfigTree* details, bool updateTime) {
    // The state goes through uint32_t because Hex takes an unsigned value; GetStatus reverses
    // this.
    CConfigTree& status = *EnsureSpecificData().SetChild(kStatus, Hex(static_cast<uint32_t>(state)));
    if (details && details->HasKey(kOs)) status.SetChild(kOs, details->GetChild(kOs)->GetString());
    if (details && details->HasKey(kClientService)) {
        status.SetChild(kClientService, details->GetChild(kClientService)->GetString());
    } else {
        // Without a text from the caller, the agent counts as installed if it was just reached or
        // if its product is among the computer's software ids.
        const bool installed = state == AGENT_STATE_AGENT_REACHABLE || HasSoftwareID(kAgentProductId, true, true);
        status.SetChild(kClientService, CKvMessage(GetMessageLocalizer()).FormatText(installed ? 2004 : 2005));
    }
    if (updateTime) status.SetChild(kLastAvail, Num2Str(normalizeTime(static_cast<int64_t>(std::time(nullptr)))));
    // Comes after the time is written, so a state without an installed agent ends without a time
    // even when updateTime is set.
    if (!IsAgentInstalledState(state)) status.RemoveChild(kLastAvail);
}

// The chain of null tests lets a computer without specific data, status or time give -1, which
// keeps "unknown" apart from a real time.
int64_t CComputerNode::GetLastAvailable() const {
    const CConfigTree* specific = GetSpecificData();
    const CConfigTree* status = specific ? specific->GetChild(kStatus) : nullptr;
    const CConfigTree* last = status ? status->GetChild(kLastAvail) : nullptr;
    return last ? Str2Num64(last->GetString()) : -1;
}

// ---- Versions and status lists ------------------------------------------------------

void CComputerNode::SetVersionInfo(const std::vector<NodeVersionInfo>& products,
                                   const std::vector<NodeVersionInfo>& modules) {
    CConfigTree& specific = EnsureSpecificData();
    // Pointers to the two vectors are paired with their keys, so the entries are not copied and
    // both lists are replaced in the same way.
    for (const auto& [key, list] :
         {std::pair{kProductVersionInfo, &products}, std::pair{kModuleVersionInfo, &modules}}) {
        // An existing list node is reused and emptied; adding another under the same key would
        // leave two lists.
        CConfigTree* node = specific.GetChild(key);
        if (node)
            node->DeleteChildren();
        else
            node = specific.AddChild(key);
        WriteVersions(*node, *list);
    }
}

// The product list alone decides the result: without it both vectors are empty and the result is
// false, even if a module list exists. A missing module list just leaves modules empty.
bool CComputerNode::GetVersionInfo(std::vector<NodeVersionInfo>& products,
                                   std::vector<NodeVersionInfo>& modules) const {
    products.clear();
    modules.clear();
    const CConfigTree* specific = GetSpecificData();
    const CConfigTree* productList = specific ? specific->GetChild(kProductVersionInfo) : nullptr;
    if (!productList) return false;
    ReadVersions(*productList, products);
    if (const CConfigTree* moduleList = specific->GetChild(kModuleVersionInfo)) ReadVersions(*moduleList, modules);
    return true;
}

// Products and modules share one list and differ only by entry key, so emptying it replaces both;
// a caller that wants to keep one kind must pass it in again.
void CComputerNode::SetStatusInfo(const std::vector<NodeProductStatus>& products,
                                  const std::vector<NodeModuleStatus>& modules) {
    CConfigTree& specific = EnsureSpecificData();
    CConfigTree* status = specific.GetChild(kStatusInfo);
    if (status)
        status->DeleteChildren();
    else
        status = specific.AddChild(kStatusInfo);
    for (const auto& p : products) {
        CConfigTree* item = status->AddChild(kProductStatusInfo);
        item->AddChild(L"ProductStatusInfoID", Num2Str(p.productId));
        item->AddChild(L"ProductStatusInfoErrState", Num2Str(p.errorState));
        item->AddChild(L"ProductStatusInfoDetails", p.details);
    }
    for (const auto& m : modules) {
        CConfigTree* item = status->AddChild(kModuleStatusInfo);
        item->AddChild(L"ModuleStatusInfoName", m.name);
        item->AddChild(L"ModuleStatusInfoErrState", Num2Str(m.errorState));
        item->AddChild(L"ModuleStatusInfoExecState", Num2Str(m.execState));
        item->AddChild(L"ModuleStatusInfoDetails", m.details);
        item->AddChild(L"ModuleStatusInfoID", Num2Str(m.productId));
    }
}

// False means that no status was ever stored, whereas true with empty vectors means that a stored
// list had no entries.
bool CComputerNode::GetStatusInfo(std::vector<NodeProductStatus>& products,
                                  std::vector<NodeModuleStatus>& modules) const {
    products.clear();
    modules.clear();
    const CConfigTree* specific = GetSpecificData();
    const CConfigTree* status = specific ? specific->GetChild(kStatusInfo) : nullptr;
    if (!status) return false;
    // A single pass sorts the entries by key into the two vectors; entries with other keys are
    // ignored.
    for (const auto& [name, item] : status->GetChildren()) {
        if (name == kProductStatusInfo) {
            NodeProductStatus p;
            p.productId = ChildNumber(*item, L"ProductStatusInfoID");
            p.errorState = ChildNumber(*item, L"ProductStatusInfoErrState");
            p.details = ChildText(*item, L"ProductStatusInfoDetails");
            products.push_back(p);
        } else if (name == kModuleStatusInfo) {
            NodeModuleStatus m;
            m.name = ChildText(*item, L"ModuleStatusInfoName");
            m.errorState = ChildNumber(*item, L"ModuleStatusInfoErrState");
            m.execState = ChildNumber(*item, L"ModuleStatusInfoExecState");
            m.details = ChildText(*item, L"ModuleStatusInfoDetails");
            m.productId = ChildNumber(*item, L"ModuleStatusInfoID");
            modules.push_back(m);
        }
    }
    return true;
}

// ---- Error states ------------------------------------------------------------------

uint32_t CComputerNode::AddError(uint32_t productId, const std::wstring& text, uint32_t level) {
    // The id is kept before the groups are re-evaluated, so the caller gets that of the new entry,
    // usable for ResetErrorStates.
    const uint32_t id = m_errorStates.AddError(productId, text, level, ERROR_ANY);
    ReevaluateVirtualGroups();
    return id;
}

void CComputerNode::AddProductError(uint32_t productId) {
    m_errorStates.AddProductError(productId);
    ReevaluateVirtualGroups();
}

// The groups are asked again even if the product had no mark, since the manager's result is not
// looked at.
void CComputerNode::RemoveProductError(uint32_t productId) {
    m_errorStates.RemoveProductError(productId);
    ReevaluateVirtualGroups();
}

void CComputerNode::GetProductErrors(std::vector<uint32_t>& out) const { m_errorStates.GetProductErrors(out); }

// Appends without clearing, so the entries of several computers can be gathered in one vector,
// told apart by the name and id added here.
void CComputerNode::GetErrorStateInfos(std::vector<NodeErrorStateInfo>& out, uint32_t productId) const {
    std::vector<NodeErrorEntry> entries;
    m_errorStates.CollectErrors(entries, productId);
    const std::wstring name = GetName();
    for (const auto& e : entries) out.push_back(NodeErrorStateInfo{e, name, m_id});
}

// Does nothing while no handler is set, so errors can be recorded without virtual groups.
void CComputerNode::ReevaluateVirtualGroups() {
    if (CVirtualGroupsHandler* handler = GetVirtualGroupsHandler()) handler->ReevaluateNode(m_id, false);
}

// ---- Pending operations and busy state --------------------------------------------------

bool CComputerNode::AddPendingOperation(std::unique_ptr<CPendingOperation> operation) {
    // The operation belongs to the pending operations after the move; the caller's pointer is
    // empty from then on.
    return m_pendingOperations.Add(std::move(operation), m_id, GetNetName());
}

// Each Hold needs one matching Release; the count is changed atomically, so holders on different
// threads do not lose an update.
void CComputerNode::Hold() { InterlockedIncrement(&m_holdCount); }

void CComputerNode::Release() {
    // Cleared while this hold still counts, so that a thread seeing the count fall to 0 does not
    // find the stop request meant for the finished work.
    m_stopFlag = 0;
    InterlockedDecrement(&m_holdCount);
}

// An atomic read to match the interlocked changes. The value may be outdated as soon as it is
// returned, so it reports a state and reserves nothing.
int32_t CComputerNode::GetHoldCount() const { return __atomic_load_n(&m_holdCount, __ATOMIC_SEQ_CST); }
