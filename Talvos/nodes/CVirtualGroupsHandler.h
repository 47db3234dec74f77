#pragma once
// Every virtual group of the server. The groups appear to consoles under one
// extra node, the virtual-group container (id 0x40000000 while it exists,
// 0x40000001 when there is none); their ids come from the node-id counter.
// Stored in "VirtualGroups.ini": one section "Group <index>" per group,
// numbered from 0 without gaps, with the keys BaseNodeID, NodeID,
// FilterType, ProductID, Installed, Name, ModuleErrorFilterType,
// SearchPattern, LastNotificationPeriod (numbers as signed decimal, so
// 0xFFFFFFFF is -1). The file is replaced atomically after every change.
//
// Locks: the node tree's lock is always taken before the handler's own.
// Failures are CKvLocalizedException: 7670 unknown group, 7671 a list mixes
// virtual groups and other nodes, 7672 the container or several groups in a
// list (both with code 0x20007547), 7673 a base node missing during
// evaluation, 7674 a name in use.

#include "nodes/CVirtualGroup.h"
#include "nodes/VirtualGroupFilterInfo.h"

#include "corlibw/CriticalSection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CConfigTree;
class CNodeContainer;
class CNodeInfoTree;

class CVirtualGroupsHandler {
public:
    static constexpr uint32_t kContainerId = 0x40000000;
    static constexpr uint32_t kNoContainerId = 0x40000001;
    static constexpr int32_t kListErrorCode = 0x20007547;

    // Reads the file (a missing file: no groups). A stored group whose base
    // node is missing is skipped with a start-up message of the container
    // and left out of the next write.
    CVirtualGroupsHandler(CNodeContainer& container, const std::wstring& filePath);
    // The file "VirtualGroups.ini" of the server data directory.
    explicit CVirtualGroupsHandler(CNodeContainer& container);
    virtual ~CVirtualGroupsHandler();

    CVirtualGroupsHandler(const CVirtualGroupsHandler&) = delete;
    CVirtualGroupsHandler& operator=(const CVirtualGroupsHandler&) = delete;

    uint32_t AddVirtualGroup(const VirtualGroupFilterInfo& info, uint32_t baseNodeId);
    // Replaces the description and filter, re-evaluates the group and writes
    // the file.
    void ModifyVirtualGroup(const VirtualGroupFilterInfo& info, uint32_t id);
    void DeleteVirtualGroup(uint32_t id);
    void DeleteVirtualGroupsOfBase(uint32_t nodeId);
    void RenameVirtualGroup(uint32_t id, const std::wstring& name);
    // Unknown ids leave the output unchanged.
    void GetVirtualGroupFilter(uint32_t id, VirtualGroupFilterInfo& info);
    void GetVirtualGroupName(uint32_t id, std::wstring& name);
    bool IsVirtualGroup(uint32_t id);
    bool IsContainerId(uint32_t id) const { return id == m_containerId; }
    uint32_t GetContainerId() const { return m_containerId; }
    // A group with members: id becomes its first member's id.
    void MapToFirstMember(uint32_t& id);
    // A list of exactly one group becomes the group's members; a list
    // without groups stays; anything else throws (7671, 7672).
    void ResolveNodeIds(std::vector<uint32_t>& ids);
    void GetVirtualGroupChildren(uint32_t id, CNodeInfoTree& tree);
    void AddVirtualGroupValues(CConfigTree& item, uint32_t id);
    void RefreshVirtualGroupsOfBase(uint32_t nodeId);
    // wholeGroups false: the computers at or below the node are re-applied
    // to every group above or below them; true: those groups are recomputed
    // whole, each once.
    void ReevaluateNode(uint32_t nodeId, bool wholeGroups);
    void ReevaluateTimeDependent();
    // Writes the file anew (atomically).
    void Save();

    const std::wstring& GetFilePath() const { return m_filePath; }
    size_t GetGroupCount();

private:
    using GroupMap = std::multimap<uint32_t, std::unique_ptr<CVirtualGroup>>;

    void Load();
    CVirtualGroup* FindGroup(uint32_t id);
    GroupMap::iterator FindEntry(uint32_t id);
    bool NameInUse(const std::wstring& name) const;
    void PostVirtualGroupAdded(uint32_t id, uint32_t parentId, bool hasChildren, const std::wstring& text);
    void PostContainerRemoved();
    void RemoveGroup(GroupMap::iterator entry);
    // The groups based on a node of the path of id (id and its ancestors)
    // and those based at or below id.
    std::vector<CVirtualGroup*> GroupsRelatedTo(uint32_t id, const std::vector<uint32_t>& path);

    CNodeContainer& m_container;
    std::wstring m_filePath;
    GroupMap m_groups;
    uint32_t m_containerId = kNoContainerId;
    CriticalSection m_lock;
};

// The server's handler (registered at start after the node tree was loaded,
// cleared at stop); null while there is none.
void SetVirtualGroupsHandler(CVirtualGroupsHandler* handler);
CVirtualGroupsHandler* GetVirtualGroupsHandler();
