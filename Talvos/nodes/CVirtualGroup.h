#pragma once
// One virtual group: the computers at or below a base node of the tree that
// pass a filter. The member list is kept current by the handler
// (CVirtualGroupsHandler); consoles learn of each change as an item of
// change 5 (joined) or 6 (left) with the group as parent.
//
// Every operation runs with the node tree's lock and the handler's lock held.

#include "nodes/CVirtualGroupFilterBase.h"
#include "nodes/VirtualGroupFilterInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

class CNodeContainer;
class CNodeInfoTree;

class CVirtualGroup {
public:
    // Computes the members at once (no notifications). Throws
    // CKvLocalizedException 7673 when the base node is unknown.
    CVirtualGroup(CNodeContainer& container, const VirtualGroupFilterInfo& info, uint32_t baseNodeId, uint32_t id);
    ~CVirtualGroup();

    CVirtualGroup(const CVirtualGroup&) = delete;
    CVirtualGroup& operator=(const CVirtualGroup&) = delete;

    // The computers at or below the base node that pass the filter, depth
    // first in tree order. Throws 7673 for an unknown base node.
    void ComputeMembers(std::vector<uint32_t>& out) const;
    // Recomputes the members and posts the differences (joined first, in
    // the new order, then left, in the old order).
    void Reevaluate();
    // Applies the filter to one computer and posts its joining or leaving.
    void ReevaluateMember(uint32_t computerId);
    bool NeedsPeriodicCheck() const;

    const std::vector<uint32_t>& GetMembers() const { return m_members; }
    const VirtualGroupFilterInfo& GetFilterInfo() const { return m_info; }
    uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    uint32_t GetBaseNodeId() const { return m_baseNodeId; }
    void SetName(const std::wstring& name) { m_info.mcFilterName = name; }
    // Replaces the description and the filter (the members stay until the
    // next evaluation).
    void SetFilter(const VirtualGroupFilterInfo& info);

    // One ordinary node-information item per member (parent: this group).
    void AddMembersToTree(CNodeInfoTree& tree) const;
    void PostMemberAdded(uint32_t computerId) const;
    void PostMemberRemoved(uint32_t computerId) const;
    void PostRemovedFromParent(uint32_t parentId) const;

private:
    bool Matches(uint32_t computerId) const;

    CNodeContainer& m_container;
    std::unique_ptr<CVirtualGroupFilterBase> m_filter;
    VirtualGroupFilterInfo m_info;
    std::vector<uint32_t> m_members;
    uint32_t m_id;
    uint32_t m_baseNodeId;
};
