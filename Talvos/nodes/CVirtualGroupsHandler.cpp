/*
 * Owns the virtual groups, filed under the id of their base node, keeps them in an ini file and
 * reports changes to consoles. Methods that need both locks take the node tree's lock before
 * m_lock; the reverse order anywhere could deadlock. Consoles see the groups beneath one container
 * node, which is withdrawn when the last group goes. Changes in the tree reach the groups through
 * ReevaluateNode and the passing of time through ReevaluateTimeDependent; both leave it to the
 * group to post the differences.
 */
#include "nodes/CVirtualGroupsHandler.h"

#include "nodes/AsyncReplies.h"
#include "nodes/CNodeContainer.h"
#include "nodes/NodeIdCounter.h"
#include "nodes/NodeTreeMessages.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/FileUtils.h"
#include "corlibw/IniFile.h"
#include "corlibw/StringUtils.h"
#include "service/ServerPaths.h"

#include <algorithm>
#include <atomic>
#include <set>

namespace {

// Not owned. The atomic covers only the pointer itself, so users must not keep it beyond the
// handler's lifetime.
std::atomic<CVirtualGroupsHandler*> g_handler{nullptr};

constexpr uint32_t kMessageUnknownGroup = 7670;
constexpr uint32_t kMessageMixedList = 7671;
constexpr uint32_t kMessageContainerInList = 7672;
constexpr uint32_t kMessageNameInUse = 7674;
constexpr uint32_t kMessageContainerName = 7675;
constexpr uint32_t kUndeterminedState = 19999;

const wchar_t* const kFileName = L"VirtualGroups.ini";
// Stands in for an absent base node key, which is how Load recognises the end of the list.
const wchar_t* const kSentinel = L"##no-base-node##";

// Load and Save share these keys. Renaming one makes existing files fall back to the default for
// that value, and renaming the base node key makes Load find no groups at all.
const wchar_t* const kKeyBase = L"BaseNodeID";
const wchar_t* const kKeyId = L"NodeID";
const wchar_t* const kKeyType = L"FilterType";
const wchar_t* const kKeyProduct = L"ProductID";
const wchar_t* const kKeyInstalled = L"Installed";
const wchar_t* const kKeyName = L"Name";
const wchar_t* const kKeyModuleType = L"ModuleErrorFilterType";
const wchar_t* const kKeyPattern = L"SearchPattern";
const wchar_t* const kKeyPeriod = L"LastNotificationPeriod";

std::wstring SectionName(size_t index) { return L"Group " + std::to_wstring(index); }

uint32_t FilterTypeMessage(const VirtualGroupFilterInfo& info) {
    switch (info.meFilterType) {
    case eFilterErrorState: return 7687;
    case eFilterModuleErrorState: return 7688;
    // One filter type covers both having and lacking the product, so the installed flag picks the
    // text.
    case eFilterProduct: return info.mbFilterInstalledProduct ? 7764 : 7689;
    case eFilterWildcardSearch: return 7765;
    case eFilterAgentNotification: return 7766;
    default: return 7690;
    }
}

}  // namespace

void SetVirtualGroupsHandler(CVirtualGroupsHandler* handler) { g_handler.store(handler); }

CVirtualGroupsHandler* GetVirtualGroupsHandler() { return g_handler.load(); }

// Loading evaluates every group at once, so the node tree must already be read; otherwise the base
// nodes would be missing and the groups left out.
CVirtualGroupsHandler::CVirtualGroupsHandler(CNodeContainer& container, const std::wstring& filePath)
    : m_container(container), m_filePath(filePath) {
    Load();
}

CVirtualGroupsHandler::CVirtualGroupsHandler(CNodeContainer& container)
    : CVirtualGroupsHandler(container, GetDataFilePath(kFileName)) {}

CVirtualGroupsHandler::~CVirtualGroupsHandler() {
    // Withdrawn first, so that later lookups no longer find a handler that is being torn down.
    // Another handler registered in its place stays registered.
    if (GetVirtualGroupsHandler() == this) SetVirtualGroupsHandler(nullptr);
    CriticalSectionLock hold(m_lock);
    // An exception that left the destructor would end the program, so a failed write is only
    // logged.
    try {
        Save();
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"The virtual groups could not be written to " << m_filePath << L": " << e.what());
    }
    m_groups.clear();
}

// ---- The file ----------------------------------------------------------------

void CVirtualGroupsHandler::Load() {
    CriticalSectionLock tree(m_container.GetTreeLock());
    CriticalSectionLock hold(m_lock);
    IniFile file;
    // A file that does not load leaves the handler without groups. That is the normal case after
    // Save has removed the file for an empty list.
    if (!file.Load(m_filePath)) return;
    // Sections must be numbered from 0 without gaps: with "Group 0" and "Group 2" but no "Group
    // 1", reading stops after the first.
    for (size_t index = 0;; ++index) {
        const std::wstring section = SectionName(index);
        const std::wstring base = file.GetString(section, kKeyBase, kSentinel);
        if (base == kSentinel) break;
        const uint32_t baseId = static_cast<uint32_t>(Str2Num(base));
        const uint32_t id = static_cast<uint32_t>(file.GetInt(section, kKeyId, -1));
        // Comes before the checks below, so that the counter also takes in the ids of groups that
        // are then left out.
        if (id != NODE_ID_NONE) RaiseNodeIdCounter(id);

        // Absent keys do not stop the load. A missing type, for example, gives a group without a
        // filter, which stays listed but has no members.
        VirtualGroupFilterInfo info;
        info.meFilterType = static_cast<EVirtualGroupFilterType>(file.GetInt(section, kKeyType, eFilterNone));
        info.mulProductID = static_cast<uint32_t>(file.GetInt(section, kKeyProduct, -1));
        info.mbFilterInstalledProduct = file.GetInt(section, kKeyInstalled, 0) != 0;
        info.mcFilterName = file.GetString(section, kKeyName, L"");
        info.meModuleErrorFilterType = static_cast<uint32_t>(file.GetInt(section, kKeyModuleType, -1));
        info.mcSearchCriteria = file.GetString(section, kKeyPattern, L"");
        info.mulLastNotificationPeriod = static_cast<uint32_t>(file.GetInt(section, kKeyPeriod, 0));

        // Groups and tree nodes share one range of ids, because consoles address both by id alone.
        // Of two groups with the same id in the file, the first is kept.
        if (id == NODE_ID_NONE || m_container.FindNode(id) || FindGroup(id)) {
            KVLOG(KvLogWarning, L"Virtual group \"" << info.mcFilterName << L"\" of " << m_filePath << L" has the id "
                                                    << id << L" of another node and is left out.");
            continue;
        }
        try {
            auto group = std::make_unique<CVirtualGroup>(m_container, info, baseId, id);
            m_groups.emplace(baseId, std::move(group));
        } catch (const CKvLocalizedException& e) {
            // A base node that vanished (a repaired node file, say) must not
            // keep the server from starting: the group is dropped and the
            // administrator told.
            KVLOG(KvLogWarning, L"Virtual group \"" << info.mcFilterName << L"\" (id " << id
                                                    << L") is left out: its base node " << baseId
                                                    << L" does not exist.");
            m_container.AddStartupMessage(e.text());
        }
    }
    // What was left out disappears from the file with the next write.
}

void CVirtualGroupsHandler::Save() {
    CriticalSectionLock hold(m_lock);
    // An empty list is stored as no file at all, so deleted groups cannot come back at the next
    // start.
    if (m_groups.empty()) {
        RemoveFile(m_filePath);
        return;
    }
    IniFile file;
    // Names and search patterns are free text, so the encoding must be able to hold any character
    // in them.
    file.SetEncoding(TextEncoding::Utf16LE);
    size_t index = 0;
    for (const auto& [baseId, group] : m_groups) {
        // Numbered afresh on each write, which closes the gaps left by deleted groups; Load would
        // stop at such a gap.
        const std::wstring section = SectionName(index++);
        const VirtualGroupFilterInfo& info = group->GetFilterInfo();
        file.WriteString(section, kKeyBase, Num2Str(baseId));
        file.WriteString(section, kKeyId, Num2Str(group->GetId()));
        file.WriteString(section, kKeyType, Num2Str(static_cast<int32_t>(info.meFilterType)));
        file.WriteString(section, kKeyProduct, Num2Str(info.mulProductID));
        file.WriteString(section, kKeyInstalled, info.mbFilterInstalledProduct ? L"1" : L"0");
        file.WriteString(section, kKeyName, info.mcFilterName);
        file.WriteString(section, kKeyModuleType, Num2Str(info.meModuleErrorFilterType));
        file.WriteString(section, kKeyPattern, info.mcSearchCriteria);
        file.WriteString(section, kKeyPeriod, Num2Str(info.mulLastNotificationPeriod));
    }
    // One replacement of the whole file: a crash leaves the old or the new
    // groups, never none.
    file.Save(m_filePath);
}

// ---- Lookups -----------------------------------------------------------------

CVirtualGroupsHandler::GroupMap::iterator CVirtualGroupsHandler::FindEntry(uint32_t id) {
    // Walks all entries because the map is keyed by base node, not by group id. The caller holds
    // m_lock.
    for (auto it = m_groups.begin(); it != m_groups.end(); ++it)
        if (it->second->GetId() == id) return it;
    return m_groups.end();
}

// The pointer stays usable only while m_lock is held and the group is not erased.
CVirtualGroup* CVirtualGroupsHandler::FindGroup(uint32_t id) {
    auto it = FindEntry(id);
    return it == m_groups.end() ? nullptr : it->second.get();
}

// Compares without regard to case, so "Servers" is taken once "servers" exists. It looks at every
// group, including one that is about to be changed. The caller holds m_lock.
bool CVirtualGroupsHandler::NameInUse(const std::wstring& name) const {
    for (const auto& entry : m_groups)
        if (EqualsNoCase(entry.second->GetFilterInfo().mcFilterName, name)) return true;
    return false;
}

size_t CVirtualGroupsHandler::GetGroupCount() {
    CriticalSectionLock hold(m_lock);
    return m_groups.size();
}

// An unknown id leaves info as it came and raises no error, so a caller that must notice this has
// to preset it. GetVirtualGroupName behaves the same way.
void CVirtualGroupsHandler::GetVirtualGroupFilter(uint32_t id, VirtualGroupFilterInfo& info) {
    CriticalSectionLock hold(m_lock);
    if (CVirtualGroup* group = FindGroup(id)) info = group->GetFilterInfo();
}

void CVirtualGroupsHandler::GetVirtualGroupName(uint32_t id, std::wstring& name) {
    CriticalSectionLock hold(m_lock);
    if (CVirtualGroup* group = FindGroup(id)) name = group->GetFilterInfo().mcFilterName;
}

bool CVirtualGroupsHandler::IsVirtualGroup(uint32_t id) {
    CriticalSectionLock hold(m_lock);
    return id == m_containerId || FindGroup(id) != nullptr;
}

// Leaves the id unchanged when it is not a group or when the group has no members.
void CVirtualGroupsHandler::MapToFirstMember(uint32_t& id) {
    CriticalSectionLock hold(m_lock);
    CVirtualGroup* group = FindGroup(id);
    if (group && !group->GetMembers().empty()) id = group->GetMembers().front();
}

// Replaces a single group by its members and leaves a list of ordinary nodes alone. If group 12
// has members 4 and 7, {12} becomes {4, 7} and {4, 7} stays as it is, while {4, 12} throws 7671
// and {12, 13} with a second group 13 throws 7672. A group without members yields an empty list.
void CVirtualGroupsHandler::ResolveNodeIds(std::vector<uint32_t>& ids) {
    CriticalSectionLock hold(m_lock);
    if (ids.empty()) return;
    const bool firstIsGroup = FindGroup(ids.front()) != nullptr;
    // The whole list is checked before anything is replaced, so ids is unchanged when an exception
    // leaves here.
    for (uint32_t id : ids) {
        if (id == m_containerId) throw MakeNodeException(kMessageContainerInList, kListErrorCode);
        if ((FindGroup(id) != nullptr) != firstIsGroup) throw MakeNodeException(kMessageMixedList, kListErrorCode);
    }
    if (!firstIsGroup) return;
    if (ids.size() > 1) throw MakeNodeException(kMessageContainerInList, kListErrorCode);
    ids = FindGroup(ids.front())->GetMembers();
}

// ---- Changes -----------------------------------------------------------------

uint32_t CVirtualGroupsHandler::AddVirtualGroup(const VirtualGroupFilterInfo& info, uint32_t baseNodeId) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    CriticalSectionLock hold(m_lock);
    if (NameInUse(info.mcFilterName)) throw MakeNodeException(kMessageNameInUse, info.mcFilterName);
    // Built before anything is announced: an unknown base node changes nothing.
    auto group = std::make_unique<CVirtualGroup>(m_container, info, baseNodeId, NODE_ID_NONE);
    // The container has to be announced before the group, whose notice names it as the parent.
    if (m_containerId == kNoContainerId) {
        m_containerId = kContainerId;
        PostVirtualGroupAdded(kContainerId, 0, true, NodeMessageText(kMessageContainerName));
    }
    // Taken only after the group has been built, so a refused request uses up no id.
    const uint32_t id = TakeNextNodeId();
    group->SetId(id);
    // Must precede the notice: AddVirtualGroupValues finds the group by its id in the map, and
    // without the entry the notice would lack the base name and filter type.
    m_groups.emplace(baseNodeId, std::move(group));
    PostVirtualGroupAdded(id, m_containerId, true, info.mcFilterName);
    Save();
    return id;
}

void CVirtualGroupsHandler::ModifyVirtualGroup(const VirtualGroupFilterInfo& info, uint32_t id) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    CriticalSectionLock hold(m_lock);
    CVirtualGroup* group = FindGroup(id);
    if (!group) throw MakeNodeException(kMessageUnknownGroup, CKvMessageParam(id, 10));
    // NameInUse would also find the group itself and refuse an edit that keeps the name, so the
    // group is left out of the comparison here.
    for (const auto& entry : m_groups)
        if (entry.second.get() != group && EqualsNoCase(entry.second->GetFilterInfo().mcFilterName, info.mcFilterName))
            throw MakeNodeException(kMessageNameInUse, info.mcFilterName);
    // SetFilter leaves the old members in place, which lets Reevaluate compare old with new and
    // post only the differences.
    group->SetFilter(info);
    group->Reevaluate();
    // An acknowledged change must survive a crash.
    Save();
}

void CVirtualGroupsHandler::PostContainerRemoved() {
    ConsoleNodeRecord record;
    record.nodeId = m_containerId;
    record.kind = NodeKindUnknown;
    record.dataType = ChangeNodeRemoved;
    record.parentId = 0;
    record.nodeStatus = 0xFFFFFFFF;
    auto notice = std::make_unique<CNodeInfoTree>();
    notice->AddNode(record);
    PostToAllAsyncReplyQueues(std::move(notice));
}

// Does not save; the callers write the file once, after one or several removals. The iterator is
// invalid afterwards.
void CVirtualGroupsHandler::RemoveGroup(GroupMap::iterator entry) {
    // Posted before the erase, because the group itself supplies the id for the notice.
    entry->second->PostRemovedFromParent(m_containerId);
    m_groups.erase(entry);
    if (m_groups.empty()) {
        // The notice reads its node id from m_containerId, so that is reset only afterwards.
        PostContainerRemoved();
        m_containerId = kNoContainerId;
    }
}

void CVirtualGroupsHandler::DeleteVirtualGroup(uint32_t id) {
    CriticalSectionLock hold(m_lock);
    auto entry = FindEntry(id);
    if (entry == m_groups.end()) throw MakeNodeException(kMessageUnknownGroup, CKvMessageParam(id, 10));
    RemoveGroup(entry);
    Save();
}

void CVirtualGroupsHandler::DeleteVirtualGroupsOfBase(uint32_t nodeId) {
    CriticalSectionLock hold(m_lock);
    bool removed = false;
    // The range is looked up anew each round because RemoveGroup erases its first entry. Three
    // groups on one node take three rounds, and the fourth lookup gives an empty range.
    for (auto range = m_groups.equal_range(nodeId); range.first != range.second; range = m_groups.equal_range(nodeId)) {
        RemoveGroup(range.first);
        removed = true;
    }
    // Most nodes need no write here: the file is touched only when a group was actually based on
    // the node.
    if (removed) Save();
}

// Only the name changes, so nothing is evaluated and no notice is posted from here.
void CVirtualGroupsHandler::RenameVirtualGroup(uint32_t id, const std::wstring& name) {
    CriticalSectionLock hold(m_lock);
    CVirtualGroup* group = FindGroup(id);
    if (!group) throw MakeNodeException(kMessageUnknownGroup, CKvMessageParam(id, 10));
    if (NameInUse(name)) throw MakeNodeException(kMessageNameInUse, name);
    group->SetName(name);
    Save();
}

// ---- Consoles ----------------------------------------------------------------

void CVirtualGroupsHandler::PostVirtualGroupAdded(uint32_t id, uint32_t parentId, bool hasChildren,
                                                  const std::wstring& text) {
    ConsoleNodeRecord record;
    record.nodeId = id;
    record.kind = id == kContainerId ? NodeKindVirtualGroupContainer : NodeKindVirtualGroup;
    record.dataType = ChangeNodeAdded;
    record.parentId = parentId;
    record.displayName = text;
    record.hasChildren = hasChildren;
    auto notice = std::make_unique<CNodeInfoTree>();
    CConfigTree* item = notice->AddNode(record);
    // Adds nothing for the container, since its id belongs to no group.
    AddVirtualGroupValues(*item, id);
    PostToAllAsyncReplyQueues(std::move(notice));
}

// Takes both locks again although its callers here hold them, so both must allow nested entry. A
// caller holding m_lock alone would reverse the lock order.
void CVirtualGroupsHandler::AddVirtualGroupValues(CConfigTree& item, uint32_t id) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    CriticalSectionLock hold(m_lock);
    CVirtualGroup* group = FindGroup(id);
    if (!group) return;
    std::wstring baseName;
    m_container.GetNodeName(group->GetBaseNodeId(), baseName);
    item.SetChild(L"VirtualGroupBase", baseName);
    item.SetChild(L"VirtualGroupFilterType", NodeMessageText(FilterTypeMessage(group->GetFilterInfo())));
}

// The id decides the level: the root yields the container item, the container yields the groups,
// and a group yields its members. Any other id throws 7670.
void CVirtualGroupsHandler::GetVirtualGroupChildren(uint32_t id, CNodeInfoTree& tree) {
    CriticalSectionLock treeLock(m_container.GetTreeLock());
    CriticalSectionLock hold(m_lock);
    if (id == CNodeContainer::kRootId) {
        if (m_groups.empty() && m_containerId == kNoContainerId) return;
        // Load announces nothing and sets no container id, so for groups read from the file it is
        // set here, when the root's children are asked for.
        m_containerId = kContainerId;
        ConsoleNodeRecord record;
        record.nodeId = m_containerId;
        record.kind = NodeKindVirtualGroupContainer;
        record.dataType = ChangeVirtualGroupContainer;
        record.parentId = 0;
        record.displayName = NodeMessageText(kMessageContainerName);
        record.hasChildren = true;
        tree.AddNode(record);
        return;
    }
    if (id == m_containerId) {
        for (const auto& [baseId, group] : m_groups) {
            ConsoleNodeRecord record;
            record.nodeId = group->GetId();
            record.kind = NodeKindVirtualGroup;
            record.parentId = m_containerId;
            record.displayName = group->GetFilterInfo().mcFilterName;
            // Reflects the members as last evaluated; listing the groups does not evaluate them
            // again.
            record.hasChildren = !group->GetMembers().empty();
            AddVirtualGroupValues(*tree.AddNode(record), group->GetId());
        }
        return;
    }
    CVirtualGroup* group = FindGroup(id);
    if (!group) throw MakeNodeException(kMessageUnknownGroup, CKvMessageParam(id, 10));
    group->AddMembersToTree(tree);
    tree.SetDescribedParentID(id);
}

// Sends each group's description again with the base node's name read afresh, which matters when
// that node was renamed. Only groups based directly on the node are covered, and their members are
// not evaluated.
void CVirtualGroupsHandler::RefreshVirtualGroupsOfBase(uint32_t nodeId) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    CriticalSectionLock hold(m_lock);
    for (auto range = m_groups.equal_range(nodeId); range.first != range.second; ++range.first) {
        const CVirtualGroup& group = *range.first->second;
        ConsoleNodeRecord record;
        record.nodeId = group.GetId();
        record.kind = NodeKindUnknown;
        record.dataType = ChangeNodeInfo;
        record.parentId = 0;
        record.nodeStatus = kUndeterminedState;
        record.displayName = group.GetFilterInfo().mcFilterName;
        auto notice = std::make_unique<CNodeInfoTree>();
        AddVirtualGroupValues(*notice->AddNode(record), group.GetId());
        PostToAllAsyncReplyQueues(std::move(notice));
    }
}

// ---- Evaluation --------------------------------------------------------------

std::vector<CVirtualGroup*> CVirtualGroupsHandler::GroupsRelatedTo(uint32_t id, const std::vector<uint32_t>& path) {
    std::vector<CVirtualGroup*> related;
    std::set<const CVirtualGroup*> seen;
    auto add = [&](CVirtualGroup* group) {
        if (seen.insert(group).second) related.push_back(group);
    };
    // Groups based on the node or above it.
    for (uint32_t ancestor : path)
        for (auto range = m_groups.equal_range(ancestor); range.first != range.second; ++range.first)
            add(range.first->second.get());
    // Groups based below it (a computer has nothing below).
    CNodeBase* node = m_container.FindNode(id);
    if (node && node->IsComputer()) return related;
    for (const auto& [baseId, group] : m_groups) {
        // Groups based on the node itself were already added from its path.
        if (baseId == id) continue;
        std::vector<uint32_t> basePath;
        // A base without a path cannot be placed below the node, so its groups are passed over and
        // the search goes on.
        try {
            m_container.GetNodePath(baseId, basePath);
        } catch (const CKvLocalizedException&) {
            continue;
        }
        if (std::find(basePath.begin(), basePath.end(), id) != basePath.end()) add(group.get());
    }
    return related;
}

// With wholeGroups the related groups are recomputed in full; otherwise the filter is applied
// again only to the computers at or below the node. The second way cannot drop a computer that has
// left a base node's branch, so a move in the tree needs the first.
void CVirtualGroupsHandler::ReevaluateNode(uint32_t nodeId, bool wholeGroups) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    CriticalSectionLock hold(m_lock);
    if (m_groups.empty() || !m_container.FindNode(nodeId)) return;
    auto guarded = [&](CVirtualGroup& group, auto&& work) {
        // One group that cannot be evaluated must not stop the change that
        // asked for the evaluation, nor the other groups.
        try {
            work(group);
        } catch (const CKvLocalizedException& e) {
            KVLOG(KvLogWarning, L"Virtual group " << group.GetId() << L" could not be evaluated: " << e.text());
        }
    };
    if (wholeGroups) {
        std::vector<uint32_t> path;
        m_container.GetNodePath(nodeId, path);
        for (CVirtualGroup* group : GroupsRelatedTo(nodeId, path))
            guarded(*group, [](CVirtualGroup& g) { g.Reevaluate(); });
        return;
    }
    std::vector<uint32_t> computers;
    m_container.CollectComputerIds(nodeId, computers, false);
    for (uint32_t computer : computers) {
        // For a computer, GroupsRelatedTo returns only groups based on its own path.
        // ReevaluateMember relies on this, as it does not check the branch itself.
        std::vector<uint32_t> path;
        m_container.GetNodePath(computer, path);
        for (CVirtualGroup* group : GroupsRelatedTo(computer, path))
            guarded(*group, [computer](CVirtualGroup& g) { g.ReevaluateMember(computer); });
    }
}

// Nothing here starts a timer, so the caller must repeat this call for silent agents to be
// noticed. Groups whose filter does not depend on the clock are skipped.
void CVirtualGroupsHandler::ReevaluateTimeDependent() {
    CriticalSectionLock tree(m_container.GetTreeLock());
    CriticalSectionLock hold(m_lock);
    for (const auto& [baseId, group] : m_groups) {
        if (!group->NeedsPeriodicCheck()) continue;
        // A group that fails is logged and the rest still get their turn. It keeps its old
        // members, since Reevaluate computes the new list before it changes anything.
        try {
            group->Reevaluate();
        } catch (const CKvLocalizedException& e) {
            KVLOG(KvLogWarning, L"Virtual group " << group->GetId() << L" could not be evaluated: " << e.text());
        }
    }
}
