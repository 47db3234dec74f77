/*
 * Evaluates one group's filter over the computers below its base node and tells consoles what
 * changed. The constructor fills the member list silently; later evaluations compare with that
 * list, post the joins and leaves, and bring it up to date. Members are kept as node ids, not
 * pointers, so each use looks the node up in the container again.
 */
#include "nodes/CVirtualGroup.h"

#include "nodes/AsyncReplies.h"
#include "nodes/CNodeContainer.h"
#include "nodes/NodeTreeMessages.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/CriticalSection.h"

#include <algorithm>

namespace {

// Matches also throws this for an id that is unknown or not a computer, so the catcher cannot tell
// the cases apart.
constexpr uint32_t kMessageBaseNodeMissing = 7673;

}  // namespace

CVirtualGroup::CVirtualGroup(CNodeContainer& container, const VirtualGroupFilterInfo& info, uint32_t baseNodeId,
                             uint32_t id)
    : m_container(container),
      m_filter(CreateVirtualGroupFilter(info)),
      m_info(info),
      m_id(id),
      m_baseNodeId(baseNodeId) {
    ComputeMembers(m_members);
}

// The filter is owned through its base class and goes with the group.
CVirtualGroup::~CVirtualGroup() = default;

bool CVirtualGroup::Matches(uint32_t computerId) const {
    CNodeBase* node = m_container.FindNode(computerId);
    if (!node || !node->IsComputer()) throw MakeNodeException(kMessageBaseNodeMissing);
    return m_filter && m_filter->Match(static_cast<CComputerNode&>(*node));
}

void CVirtualGroup::ComputeMembers(std::vector<uint32_t>& out) const {
    // Held from collecting to matching, so that each collected id still resolves in Matches.
    // Callers may already hold this lock, so it must allow nested entry.
    CriticalSectionLock tree(m_container.GetTreeLock());
    out.clear();
    if (!m_container.FindNode(m_baseNodeId)) throw MakeNodeException(kMessageBaseNodeMissing);
    std::vector<uint32_t> candidates;
    m_container.CollectComputerIds(m_baseNodeId, candidates, false);
    for (uint32_t id : candidates)
        if (Matches(id)) out.push_back(id);
}

// Computes into a separate list first, so an exception leaves the old members in place. With
// members {4, 7} and a fresh result {7, 9}, it posts 9 as joined and 4 as left, then stores {7,
// 9}.
void CVirtualGroup::Reevaluate() {
    std::vector<uint32_t> fresh;
    ComputeMembers(fresh);
    auto has = [](const std::vector<uint32_t>& list, uint32_t id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    for (uint32_t id : fresh)
        if (!has(m_members, id)) PostMemberAdded(id);
    for (uint32_t id : m_members)
        if (!has(fresh, id)) PostMemberRemoved(id);
    m_members = std::move(fresh);
}

// Does not check that the computer lies below the base node; the caller must ensure that. A
// joining computer is appended, so tree order returns only with the next Reevaluate.
void CVirtualGroup::ReevaluateMember(uint32_t computerId) {
    const bool match = Matches(computerId);
    auto it = std::find(m_members.begin(), m_members.end(), computerId);
    const bool member = it != m_members.end();
    if (match && !member) {
        m_members.push_back(computerId);
        PostMemberAdded(computerId);
    } else if (!match && member) {
        PostMemberRemoved(computerId);
        m_members.erase(it);
    }
}

bool CVirtualGroup::NeedsPeriodicCheck() const { return m_filter && m_filter->IsTimeDependent(); }

// A type without a filter leaves m_filter null; the next Reevaluate then posts every member as
// left.
void CVirtualGroup::SetFilter(const VirtualGroupFilterInfo& info) {
    m_info = info;
    m_filter = CreateVirtualGroupFilter(info);
}

void CVirtualGroup::AddMembersToTree(CNodeInfoTree& tree) const {
    for (uint32_t id : m_members) {
        ConsoleNodeRecord record;
        CConfigTree detail;
        if (!m_container.FillNodeInfo(id, record, &detail)) continue;
        // Set after the record is filled, so that the console files the computer under the group.
        record.parentId = m_id;
        tree.AddNode(record)->Merge(detail);
    }
}

void CVirtualGroup::PostMemberAdded(uint32_t computerId) const {
    ConsoleNodeRecord record;
    CConfigTree detail;
    if (!m_container.FillNodeInfo(computerId, record, &detail)) return;
    record.parentId = m_id;
    record.dataType = ChangeNodeAdded;
    auto notice = std::make_unique<CNodeInfoTree>();
    notice->AddNode(record)->Merge(detail);
    PostToAllAsyncReplyQueues(std::move(notice));
}

namespace {

// Built from the ids alone, without asking the container, so it also works for a node that is no
// longer in the tree.
void PostLeft(uint32_t id, uint32_t parentId) {
    ConsoleNodeRecord record;
    record.nodeId = id;
    record.kind = NodeKindUnknown;
    record.dataType = ChangeNodeRemoved;
    record.parentId = parentId;
    record.nodeStatus = 0xFFFFFFFF;
    auto notice = std::make_unique<CNodeInfoTree>();
    notice->AddNode(record);
    PostToAllAsyncReplyQueues(std::move(notice));
}

}  // namespace

void CVirtualGroup::PostMemberRemoved(uint32_t computerId) const { PostLeft(computerId, m_id); }

void CVirtualGroup::PostRemovedFromParent(uint32_t parentId) const { PostLeft(m_id, parentId); }
