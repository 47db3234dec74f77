/*
 * Keeps one node's data tree and its members in step and answers questions that need the node's
 * parents or children. Loading puts a whole tree into m_data and then reads rights, task version
 * and update settings out of its "specific" part; later changes to those members reach the tree
 * only through UpdateData, which GetData calls first. Plain getters walk the data sets and answer
 * null at the first missing level, while the Ensure methods create what is missing. Task version,
 * effective data and product installation are worked out along the parent chain, whereas error
 * levels, holds and log deletion go down through the owned children.
 */
#include "nodes/CNodeBase.h"

#include "nodes/ConfigTreeTools.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "service/CKvFileException.h"
#include "service/CKvMessage.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/NodeLogFileName.h"
#include "service/ServerGlobals.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>

namespace {

// These texts are the keys of the stored data, used for reading and writing alike; changing one
// leaves existing data under the old key unread.
constexpr const wchar_t* kInheritable = L"inheritable";
constexpr const wchar_t* kInheritableSetup = L"inheritablesetup";
constexpr const wchar_t* kInheritableConfig = L"inheritableconfig";
constexpr const wchar_t* kSpecific = L"specific";
constexpr const wchar_t* kTemporary = L"temporary";
constexpr const wchar_t* kName = L"name";
constexpr const wchar_t* kUsers = L"Users";
constexpr const wchar_t* kTaskVersion = L"TaskVersion";
constexpr const wchar_t* kAutoUpdateServer = L"AutomaticUpdate_server";
constexpr const wchar_t* kAutoUpdateTestMode = L"AutomaticUpdate_testmode";
constexpr const wchar_t* kSoftwareId = L"SoftwareID";
constexpr const wchar_t* kProductInstall = L"ProductInstall";
constexpr const wchar_t* kCommands = L"commands";

// The same decimal text is the key of a product's data sets and the value of its "SoftwareID", so
// 3 becomes "3" in both places.
std::wstring ProductKey(uint32_t productId) { return Num2StrU64(productId); }

// The first child of a name, added when missing; created tells whether it was.
CConfigTree& EnsureChild(CConfigTree& parent, const wchar_t* name, bool* created = nullptr) {
    CConfigTree* child = parent.GetChild(name);
    if (created) *created = child == nullptr;
    return child ? *child : *parent.AddChild(name);
}

CConfigTree& EnsureChild(CConfigTree& parent, const std::wstring& name) {
    CConfigTree* child = parent.GetChild(name);
    return child ? *child : *parent.AddChild(name);
}

bool IsTrue(const CConfigTree& parent, const wchar_t* key) {
    const CConfigTree* child = parent.GetChild(key);
    // Only the exact text "true" counts; a missing key, "1" or "True" gives false.
    return child && child->GetString() == L"true";
}

const wchar_t* TrueFalse(bool value) { return value ? L"true" : L"false"; }

}  // namespace

CNodeBase::CNodeBase(uint32_t ownerContext, CNodeBase* parent, uint32_t id)
    : m_id(id == NODE_ID_NONE ? TakeNextNodeId() : id), m_parent(parent), m_ownerContext(ownerContext) {
    // Tests m_id, not the argument, because NODE_ID_NONE has been replaced by a counter value by
    // now.
    if (m_id == ROOT_NODE_ID) m_autoUpdate.inherit = false;
}

CNodeBase::CNodeBase(uint32_t ownerContext, uint32_t id) : CNodeBase(ownerContext, nullptr, id) {}

CNodeBase::~CNodeBase() {
    // Children go first, each with its own subtree.
    while (!m_children.empty()) m_children.pop_back();
}

// ---- Virtual operations ----------------------------------------------------

bool CNodeBase::LoadData(const CConfigTree& tree) { return LoadData(CConfigTree(tree)); }

bool CNodeBase::LoadData(CConfigTree&& tree) {
    CConfigTree taken;
    // The content is taken out of tree before m_data is touched. After the second swap the old
    // data sits in taken and is destroyed on return, once the members have been read.
    taken.Swap(tree);
    m_data.Swap(taken);
    ReadMembers();
    return true;
}

bool CNodeBase::GetData(CConfigTree& out) {
    // UpdateData is virtual, so whatever a derived node writes back is part of the copy too.
    out.CopyFrom(UpdateData());
    return true;
}

CConfigTree& CNodeBase::UpdateData() {
    WriteMembers();
    return m_data;
}

// The return value speaks of this node alone; what the children removed is not reported. A node
// without specific data still passes the request on to its children.
bool CNodeBase::RemoveSoftwareID(uint32_t productId, bool recurse) {
    bool removed = false;
    if (CConfigTree* specific = GetSpecificData()) {
        const std::wstring value = ProductKey(productId);
        removed = RemoveChildrenIf(
                      *specific, kSoftwareId, [&](const CConfigTree& c) { return c.GetString() == value; }, true) != 0;
        // Done only when an id was really removed, so a product that was not listed keeps its
        // configuration and setup data.
        if (removed) RemoveProductData(productId);
    }
    if (recurse && !IsComputer()) {
        // Passing false stops the descent after one level: computers directly in this group are
        // reached, those in its subgroups are not.
        for (auto& child : m_children) child->RemoveSoftwareID(productId, false);
    }
    return removed;
}

void CNodeBase::GetSoftwareIDs(std::vector<uint32_t>& out, bool, bool) {
    // Cleared before the check for specific data, so a caller's old ids never survive an early
    // return.
    out.clear();
    const CConfigTree* specific = GetSpecificData();
    if (!specific) return;
    // Children are kept by name and a name may repeat, so each product has its own "SoftwareID"
    // entry and the range covers them all. Repeated values are passed on as they are.
    auto range = specific->GetChildren().equal_range(kSoftwareId);
    for (auto it = range.first; it != range.second; ++it) {
        const std::wstring value = it->second->GetString();
        if (value.empty() || value == L"-1") continue;
        out.push_back(static_cast<uint32_t>(Str2Num64(value)));
    }
}

// Level 1 outranks the others and ends the search at once. Otherwise the order of the children
// decides, not the size of the number: answers 3, 0, 2 give 2, and 3, 1, 2 give 1.
uint32_t CNodeBase::GetErrorLevel(uint32_t productId) {
    uint32_t level = 0;
    for (auto& child : m_children) {
        const uint32_t childLevel = child->GetErrorLevel(productId);
        if (childLevel == 1) return 1;
        if (childLevel != 0) level = childLevel;
    }
    return level;
}

bool CNodeBase::HasErrorState() {
    // Stops at the first child that says yes; a node without children answers false.
    return std::any_of(m_children.begin(), m_children.end(), [](auto& child) { return child->HasErrorState(); });
}

int32_t CNodeBase::GetStatus(CConfigTree& info) {
    bool hasProductData = false;
    if (const CConfigTree* inheritable = GetInheritableData()) {
        CConfigTree own(*inheritable);
        if (const CConfigTree* config = own.GetChild(kInheritableConfig)) {
            for (const auto& [name, product] : config->GetChildren()) {
                // An empty product entry, such as AddSoftwareID creates, does not count as
                // configuration; one entry with children is enough.
                if (!product->HasNoChildren()) {
                    hasProductData = true;
                    break;
                }
            }
        }
    }
    CKvMessage message(GetMessageLocalizer());
    info.SetChild(L"SpecificAvail", message.FormatText(hasProductData ? 7576 : 7577));
    return 19999;
}

// ---- Tree ------------------------------------------------------------------

CNodeBase* CNodeBase::AddChild(std::unique_ptr<CNodeBase> child) {
    if (!child) return nullptr;
    child->m_parent = this;
    m_children.push_back(std::move(child));
    // The pointer stays good when m_children grows, because the vector moves the owning pointers
    // and not the nodes. It ends with DeleteChild or DeleteChildren.
    return m_children.back().get();
}

bool CNodeBase::DeleteChild(CNodeBase* child) {
    auto it = std::find_if(m_children.begin(), m_children.end(), [&](auto& c) { return c.get() == child; });
    if (it == m_children.end()) return false;
    (*it)->DeleteLogFiles();
    // Destroys the child and its subtree, so the caller's pointer is dead afterwards. The log
    // files have to be deleted before this, since the log objects live in the nodes.
    m_children.erase(it);
    return true;
}

std::unique_ptr<CNodeBase> CNodeBase::DetachChild(CNodeBase* child) {
    auto it = std::find_if(m_children.begin(), m_children.end(), [&](auto& c) { return c.get() == child; });
    if (it == m_children.end()) return nullptr;
    // Ownership is moved out before the erase, which would otherwise destroy the node. The subtree
    // stays complete and its log files are left alone.
    std::unique_ptr<CNodeBase> detached = std::move(*it);
    m_children.erase(it);
    // With no parent, walks up the chain now end at the detached node, so its task version and
    // effective data no longer include the old ancestors.
    detached->m_parent = nullptr;
    return detached;
}

// Unlike DeleteChild, this does not call DeleteLogFiles on the children.
bool CNodeBase::DeleteChildren() {
    if (m_children.empty()) return false;
    while (!m_children.empty()) m_children.pop_back();
    return true;
}

// ---- Name, log -------------------------------------------------------------

void CNodeBase::SetName(const std::wstring& name) { EnsureSpecificData().SetChild(kName, name); }

void CNodeBase::GetName(std::wstring& out) const {
    const CConfigTree* specific = GetSpecificData();
    if (!specific) return;
    const CConfigTree* name = specific->GetChild(kName);
    // Specific data without a name empties out, whereas missing specific data leaves it as the
    // caller passed it.
    out = name ? name->GetString() : std::wstring();
}

std::wstring CNodeBase::GetName() const {
    std::wstring name;
    GetName(name);
    return name;
}

void CNodeBase::InitLogFile(const std::wstring& logDirectory) { StartLog(logDirectory, nullptr); }

void CNodeBase::InitLogFile(const std::wstring& logDirectory, const CKvLogDirectory& openDirectory) {
    StartLog(logDirectory, &openDirectory);
}

// Shared by both InitLogFile forms. The two exception types caught here are logged as warnings and
// not passed on, so one node's log cannot stop the start of the others.
void CNodeBase::StartLog(const std::wstring& logDirectory, const CKvLogDirectory* openDirectory) {
    try {
        std::wstring path;
        if (m_logFileName.empty()) {
            path = MakeNodeLogFileName(logDirectory, m_id);
            while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
            // Only the name is kept, without the directory, so a later start can use another
            // directory. It is stored before the log is opened and therefore stays even if opening
            // fails; if no name could be made, it stays empty and the next call tries again.
            m_logFileName = CPathString(path).GetName();
        } else {
            // Only the file-name part of the stored name is used, so that the
            // log stays inside the log directory.
            path = CPathString(logDirectory).getExtend(CPathString(m_logFileName).GetName());
        }
        const CServerServiceConfig* config = GetServerConfig();
        // Without a server configuration the node logs at info level.
        const int level = config ? config->GetLogLevel() : KvLogInfo;
        const CKvLoggerConfiguration configuration(level, kNodeLogFormat, kNodeLogMaxSize, true);
        if (openDirectory)
            m_log.initlog(path, configuration, *openDirectory);
        else
            m_log.initlog(path, configuration);
    } catch (const Exception& e) {
        KVLOG(KvLogWarning,
              L"The log file of node " << m_id << L" could not be opened in " << logDirectory << L": " << e.twhat());
    } catch (const CKvFileException& e) {
        // Every free name for the node's log is taken: the node goes on without one.
        KVLOG(KvLogWarning, L"No log file name is free for node "
                                << m_id << L" in " << logDirectory << L": "
                                << Utf8ToWide(std::strerror(static_cast<int>(e.code))));
    }
}

void CNodeBase::DeleteLogFiles() {
    m_log.DeleteLogFile();
    // Goes through the whole subtree, so DeleteChild needs just one call.
    for (auto& child : m_children) child->DeleteLogFiles();
}

// ---- Rights ----------------------------------------------------------------

void CNodeBase::ResetDefaultPermissions() {
    bool changed = false;
    m_permissions.SetRootDefaults(m_id, changed);
    // The flag is raised only for a real change, so loading a node whose rights already match the
    // defaults does not mark the data as changed.
    if (changed) SetNodesModified();
}

// ---- Task version ------------------------------------------------------------

int32_t CNodeBase::GetTaskVersion() const {
    int32_t sum = 0;
    // With 100 on the root, 20 on a group and 5 on a computer, the computer's answer is 125. A new
    // version on the group alone therefore changes the sum of everything below it.
    for (const CNodeBase* node = this; node; node = node->m_parent) sum += node->m_taskVersion;
    return sum;
}

int32_t CNodeBase::NewTaskVersion() {
    static std::mutex randomLock;
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int32_t> draw(0, 32767);
    // One generator serves all nodes and is not thread-safe by itself, so each draw happens under
    // this mutex.
    std::lock_guard<std::mutex> hold(randomLock);
    // A new value must differ from the old one, or agents would not notice
    // that their tasks changed.
    int32_t value = draw(random);
    while (value == m_taskVersion) value = draw(random);
    // Changes the member only; the data tree gets the value at the next UpdateData.
    m_taskVersion = value;
    return value;
}

// ---- Data sets ---------------------------------------------------------------

CConfigTree* CNodeBase::GetSpecificData() { return m_data.GetChild(kSpecific); }
const CConfigTree* CNodeBase::GetSpecificData() const { return m_data.GetChild(kSpecific); }
CConfigTree* CNodeBase::GetInheritableData() { return m_data.GetChild(kInheritable); }
const CConfigTree* CNodeBase::GetInheritableData() const { return m_data.GetChild(kInheritable); }
CConfigTree* CNodeBase::GetTemporaryData() { return m_data.GetChild(kTemporary); }

CConfigTree* CNodeBase::GetConfigData(uint32_t productId) {
    // The const overload does the search. Casting const away is allowed because this object is not
    // const here.
    return const_cast<CConfigTree*>(static_cast<const CNodeBase*>(this)->GetConfigData(productId));
}

const CConfigTree* CNodeBase::GetConfigData(uint32_t productId) const {
    const CConfigTree* inheritable = GetInheritableData();
    // Each level is checked before the next, so a missing one gives null and the lookup creates
    // nothing.
    const CConfigTree* config = inheritable ? inheritable->GetChild(kInheritableConfig) : nullptr;
    return config ? config->GetChild(ProductKey(productId)) : nullptr;
}

CConfigTree* CNodeBase::GetSetupData(uint32_t productId) {
    return const_cast<CConfigTree*>(static_cast<const CNodeBase*>(this)->GetSetupData(productId));
}

const CConfigTree* CNodeBase::GetSetupData(uint32_t productId) const {
    const CConfigTree* inheritable = GetInheritableData();
    const CConfigTree* setup = inheritable ? inheritable->GetChild(kInheritableSetup) : nullptr;
    return setup ? setup->GetChild(ProductKey(productId)) : nullptr;
}

CConfigTree& CNodeBase::EnsureSpecificData() { return EnsureChild(m_data, kSpecific); }
CConfigTree& CNodeBase::EnsureTemporaryData() { return EnsureChild(m_data, kTemporary); }

CConfigTree& CNodeBase::EnsureInheritableData(bool* inheritableCreated) {
    return EnsureChild(m_data, kInheritable, inheritableCreated);
}

CConfigTree& CNodeBase::EnsureConfigData(uint32_t productId, bool* inheritableCreated) {
    // The flag reports on the "inheritable" level alone; it stays false when just the
    // configuration level or the product's entry had to be created.
    CConfigTree& config = EnsureChild(EnsureInheritableData(inheritableCreated), kInheritableConfig);
    return EnsureChild(config, ProductKey(productId));
}

CConfigTree& CNodeBase::EnsureSetupData(uint32_t productId, bool* inheritableCreated) {
    CConfigTree& setup = EnsureChild(EnsureInheritableData(inheritableCreated), kInheritableSetup);
    return EnsureChild(setup, ProductKey(productId));
}

void CNodeBase::GetInheritableData(CConfigTree& out) const {
    const CConfigTree* own = GetInheritableData();
    if (!own) return;
    // The old set is removed first, because AddChild would put a second child of the same name
    // beside it.
    out.RemoveChild(kInheritable);
    out.AddChild(kInheritable)->CopyFrom(*own);
}

void CNodeBase::SetInheritableData(const CConfigTree& tree) {
    const CConfigTree* given = tree.GetChild(kInheritable);
    if (!given) return;
    // Copied before this node's data is changed, so tree may be the node's own data tree or a part
    // of it.
    CConfigTree copy(*given);
    EnsureInheritableData().CopyFrom(copy);
}

void CNodeBase::GetEffectiveData(CConfigTree& out) {
    // Whatever out held before is dropped, and the three sets are then present even when the node
    // has none of its own.
    out.DeleteChildren();
    CConfigTree* inheritable = out.AddChild(kInheritable);
    CConfigTree* specific = out.AddChild(kSpecific);
    CConfigTree* temporary = out.AddChild(kTemporary);
    if (const CConfigTree* own = GetSpecificData()) specific->CopyFrom(*own);
    if (const CConfigTree* own = GetTemporaryData()) temporary->CopyFrom(*own);
    // The chain is collected from this node upwards and merged in reverse, root first. If the root
    // sets a key to 1 and a group sets it to 2, a computer in that group without its own value
    // gets 2.
    std::vector<CNodeBase*> chain;
    for (CNodeBase* node = this; node; node = node->m_parent) chain.push_back(node);
    // EnsureInheritableData adds an empty set to each node on the chain that has none, so this
    // call can change the trees of the ancestors.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) inheritable->Merge((*it)->EnsureInheritableData());
}

bool CNodeBase::UsesPullMode() {
    CConfigTree effective;
    GetEffectiveData(effective);
    const CConfigTree* node = effective.GetChild(kInheritable);
    // The path is "inheritableconfig", "3", "agent.general", "use_pull_mode", starting from the
    // merged data, so a value set on a group counts for its computers. The null check at the top
    // of the loop covers each step but the last, which the return statement checks.
    for (const std::wstring& key : {std::wstring(kInheritableConfig), ProductKey(kAgentProductId),
                                    std::wstring(L"agent.general"), std::wstring(L"use_pull_mode")}) {
        if (!node) return false;
        node = node->GetChild(key);
    }
    return node && node->GetString() == L"true";
}

void CNodeBase::RemoveProductData(uint32_t productId) {
    CConfigTree* inheritable = GetInheritableData();
    if (!inheritable) return;
    // Only the product's own entries go; the surrounding levels stay even when they become empty,
    // and "SoftwareID" is not touched.
    if (CConfigTree* config = inheritable->GetChild(kInheritableConfig)) config->RemoveChild(ProductKey(productId));
    if (CConfigTree* setup = inheritable->GetChild(kInheritableSetup)) setup->RemoveChild(ProductKey(productId));
}

bool CNodeBase::HasProductData(uint32_t productId) const {
    // Existence is enough, so the empty sets made by AddSoftwareID already count.
    return GetConfigData(productId) != nullptr || GetSetupData(productId) != nullptr;
}

bool CNodeBase::AddSoftwareID(uint32_t productId, bool recurse) {
    CConfigTree& specific = EnsureSpecificData();
    if (!IsComputer()) {
        if (!recurse) return false;
        bool all = true;
        // The call stands before "&& all" so that every child is asked even after one has answered
        // false. If one of two computers already has the id, the other still gets it and the
        // result is false. A subgroup also answers false, as it is called without recurse; a group
        // without children answers true.
        for (auto& child : m_children) all = child->AddSoftwareID(productId, false) && all;
        return all;
    }
    const std::wstring value = ProductKey(productId);
    // False means that nothing was added, and the data sets are not created either.
    if (HasBareChild(specific, kSoftwareId, value)) return false;
    specific.AddChild(kSoftwareId, value);
    EnsureConfigData(productId);
    EnsureSetupData(productId);
    return true;
}

bool CNodeBase::HasSoftwareID(uint32_t productId, bool includeUnavailable, bool unadjusted) {
    std::vector<uint32_t> ids;
    // Goes through the virtual method, so a derived node that uses the flags decides here too.
    GetSoftwareIDs(ids, includeUnavailable, unadjusted);
    return std::find(ids.begin(), ids.end(), productId) != ids.end();
}

void CNodeBase::SetProductInstall(const ProductInstallSettings& settings) {
    CConfigTree& specific = EnsureSpecificData();
    if (settings.inherited) {
        // Inheriting is stored as the absence of the record; GetProductInstall then moves on to
        // the parent.
        specific.RemoveChild(kProductInstall);
        return;
    }
    CConfigTree& install = EnsureChild(specific, kProductInstall);
    std::wstring ids;
    // The ids are joined by commas without spaces, so 3 and 11 become "3,11"; GetProductInstall
    // splits the text at the same sign.
    for (uint32_t id : settings.productIds) {
        if (!ids.empty()) ids += L',';
        ids += ProductKey(id);
    }
    install.SetChild(L"SoftwareIDs", ids);
    install.SetChild(L"Enabled", TrueFalse(settings.enabled));
    install.SetChild(L"agent", TrueFalse(settings.agent));
    install.SetChild(L"uninstall", TrueFalse(settings.uninstall));
}

void CNodeBase::GetProductInstall(ProductInstallSettings& out, bool own) const {
    const CConfigTree* specific = GetSpecificData();
    const CConfigTree* install = specific ? specific->GetChild(kProductInstall) : nullptr;
    if (install) {
        // Reset first, because the ids are appended below and the caller's record may still hold
        // others.
        out = ProductInstallSettings();
        if (const CConfigTree* ids = install->GetChild(L"SoftwareIDs")) {
            std::vector<std::wstring> pieces;
            Tokenize(ids->GetString(), pieces, L",", true);
            for (const auto& piece : pieces) out.productIds.push_back(static_cast<uint32_t>(Str2Num64(piece)));
        }
        out.enabled = IsTrue(*install, L"Enabled");
        out.agent = IsTrue(*install, L"agent");
        out.uninstall = false;
        // The first call normally passes own as true and the step to the parent passes false, so
        // the record itself shows where it was found.
        out.inherited = !own;
        return;
    }
    if (m_parent) {
        m_parent->GetProductInstall(out, false);
        out.inherited = true;
        return;
    }
    // Reached on a node without a parent when no record was found on the way up.
    out = ProductInstallSettings();
}

void CNodeBase::SetCommand(const std::wstring& name, const CConfigTree& command) {
    // command may be a part of this node's own data, which EnsureChild can change.
    CConfigTree copy(command);  // NOLINT(performance-unnecessary-copy-initialization)
    // Missing levels are created, and an earlier command of the same name is replaced.
    EnsureChild(EnsureChild(EnsureSpecificData(), kCommands), name).CopyFrom(copy);
}

bool CNodeBase::GetCommand(const std::wstring& name, CConfigTree& out) const {
    const CConfigTree* specific = GetSpecificData();
    const CConfigTree* commands = specific ? specific->GetChild(kCommands) : nullptr;
    const CConfigTree* command = commands ? commands->GetChild(name) : nullptr;
    // On false, out keeps its content.
    if (!command) return false;
    out.CopyFrom(*command);
    return true;
}

bool CNodeBase::IsHeldInSubtree() const {
    // Jobs change the count without holding the tree lock, so it is read atomically. A group has
    // no count of its own to check and asks its children until one is held.
    if (IsComputer()) return __atomic_load_n(&m_holdCount, __ATOMIC_SEQ_CST) != 0;
    return std::any_of(m_children.begin(), m_children.end(), [](auto& child) { return child->IsHeldInSubtree(); });
}

// ---- Members in the specific data ------------------------------------------------

void CNodeBase::ReadMembers() {
    const CConfigTree* specific = GetSpecificData();
    const CConfigTree* users = specific ? specific->GetChild(kUsers) : nullptr;
    if (users) {
        // Rights from data loaded earlier are dropped before the stored ones are read.
        m_permissions.Clear();
        m_permissions.LoadFromNodeData(*users);
    } else {
        // Also taken when there is no specific data at all, which is why the rights are settled
        // before the early return below.
        ResetDefaultPermissions();
    }
    // The administrator always holds every right on the root.
    if (m_id == ROOT_NODE_ID) m_permissions.GrantAdministrator();
    // Task version and update settings then keep the values they had before the load.
    if (!specific) return;

    if (const CConfigTree* version = specific->GetChild(kTaskVersion)) m_taskVersion = Str2Num(version->GetString());
    const CConfigTree* server = specific->GetChild(kAutoUpdateServer);
    // The presence of the key decides, not its text: an empty stored server still means the node
    // has its own setting.
    m_autoUpdate.inherit = server == nullptr;
    if (server) m_autoUpdate.server = server->GetString();
    // A root without a stored server keeps the one it already has, such as the default mirror set
    // by CGroupNode, and still does not inherit.
    if (m_id == ROOT_NODE_ID) m_autoUpdate.inherit = false;
    // Any value of this key switches test mode on, so WriteMembers removes the key to switch it
    // off.
    m_autoUpdate.testMode = specific->HasKey(kAutoUpdateTestMode);
}

void CNodeBase::WriteMembers() {
    CConfigTree* specific = GetSpecificData();
    // No specific data is created here; for such a node the values stay in the members.
    if (!specific) return;
    specific->SetChild(kTaskVersion, Num2Str(m_taskVersion));
    // The key must go when the node inherits, since ReadMembers takes its mere presence as an own
    // setting.
    if (m_autoUpdate.inherit)
        specific->RemoveChild(kAutoUpdateServer);
    else
        specific->SetChild(kAutoUpdateServer, m_autoUpdate.server);
    if (m_autoUpdate.testMode)
        specific->SetChild(kAutoUpdateTestMode, L"true");
    else
        specific->RemoveChild(kAutoUpdateTestMode);
    // "Users" is created when missing, so the next load reads the stored rights instead of setting
    // the defaults.
    m_permissions.SaveToNodeData(EnsureChild(*specific, kUsers));
}
