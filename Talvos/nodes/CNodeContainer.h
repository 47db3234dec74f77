#pragma once
// The server's one in-memory tree of groups and computers. It owns the root
// group and, through it, every node; keeps the lookups by id, network name,
// display name and UUID; holds the lock that serialises all work on the
// tree; the flag that tells the interval saver that the tree must be
// written; and the storage that reads and writes "Nodes.xml".
//
// Locks, always taken in this order:
//   tree lock (re-entrant)  -> map lock (re-entrant; the maps and indexes)
//   tree lock               -> the virtual-groups handler's lock
//   tree lock               -> session table and reply-queue locks (changes
//                              are posted while the tree lock is held)
// Nothing that takes the tree lock runs under the map lock, and no agent
// connection is opened while the tree lock is held (callers copy what they
// need, release the lock, call the agent, and take the lock again to apply
// the answer).
//
// Only FindNode and GetComputerNode hand out nodes; they are for code that
// holds the tree lock for as long as it uses the node. Every other operation
// takes the tree lock itself and answers with copies. An unknown id gives
// false, 0, an empty text or 0xFFFFFFFF and changes nothing, except where an
// operation says it throws.

#include "nodes/CComputerNode.h"
#include "nodes/CGroupNode.h"
#include "nodes/CNodeBase.h"
#include "nodes/CNodeNameIndex.h"
#include "nodes/IComputerJobs.h"

#include "DataTypes/CConfigTree.h"
#include "DataTypes/ConsoleNodeRecord.h"
#include "corlibw/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

class CJobExecutor;
class CKvLocalizedLogFile;
class CStorage;
class IProductStateNotifier;
class ServerTaskList;

// One entry of an import comparison (ImportHosts) or of a bulk change
// (AddRemoveComputers).
struct ImportHostEntry {
    enum State : uint32_t { NotInTree = 0, InTree = 1 };
    enum Kind : uint32_t { Add = 0, Remove = 1 };

    std::wstring groupPath;  // "/"-separated, as EnsureGroupPath takes it
    std::wstring displayName;
    std::wstring netName;
    uint32_t state = NotInTree;  // ImportHosts' answer
    uint32_t nodeId = 0xFFFFFFFF;
    uint32_t kind = Add;  // AddRemoveComputers' input
};

// What an agent's registration tells about its computer.
struct AgentRegistrationInfo {
    std::vector<uint32_t> softwareIds;
    uint16_t port = CComputerNode::kDefaultAgentPort;
    uint32_t osVersion = 0;
    std::wstring hostName;     // the agent's own host name
    std::wstring netName;      // the name the agent registered under
    std::wstring serviceText;  // its client-service state text
};

// Counts over a set of nodes (GetGroupComputerInfo).
struct GroupComputerInfo {
    uint32_t computers = 0;
    uint32_t agentsAvailable = 0;
    // Software id -> number of computers that have it.
    std::map<uint32_t, uint32_t> computersPerSoftware;
};

class CNodeContainer {
public:
    using IdList = std::vector<uint32_t>;
    using ChildList = std::vector<std::pair<uint32_t, std::wstring>>;

    static constexpr uint32_t kNoNode = NODE_ID_NONE;
    static constexpr uint32_t kRootId = ROOT_NODE_ID;
    static constexpr uint32_t kAgentProductId = CNodeBase::kAgentProductId;

    // Builds the root (display name: message 37), registers it, and
    // registers this object as the process-wide container (SetNodeContainer)
    // while it lives. Not modified.
    explicit CNodeContainer(uint32_t jobContext);
    virtual ~CNodeContainer();

    CNodeContainer(const CNodeContainer&) = delete;
    CNodeContainer& operator=(const CNodeContainer&) = delete;

    // ==== Structure, locks, lookups ====

    // For callers that do several container operations as one step.
    CriticalSection& GetTreeLock() { return m_treeLock; }
    // Setting the flag also raises the process-wide node-data-changed flag
    // that the interval saver tests (except while the file is being loaded,
    // where only changes the loaded data needed count).
    void SetModified(bool modified);
    bool IsModified() const { return m_modified.load(); }
    uint32_t GetJobContext() const { return m_jobContext; }

    CGroupNode& GetRoot() { return *m_root; }
    // Under the map lock only: the node or null. The caller holds the tree
    // lock while it uses the node.
    CNodeBase* FindNode(uint32_t id);
    // The computer's own log, or null for groups and unknown ids. The caller
    // holds the tree lock while it writes to it.
    CKvLocalizedLogFile* GetComputerNode(uint32_t id);

    bool IsComputer(uint32_t id);
    bool GetNodeName(uint32_t id, std::wstring& name);
    // False for groups.
    bool GetNodeNetName(uint32_t id, std::wstring& netName);
    // False for the root.
    bool GetParentId(uint32_t id, uint32_t& parentId);
    bool GetChildren(uint32_t id, ChildList& children);
    // The first child whose display name equals name without regard to case.
    bool FindChildByName(uint32_t parentId, const std::wstring& name, uint32_t& childId);
    // Computers only (groups do not count), case ignored.
    bool NetNameExists(const std::wstring& netName);
    bool NodeNameExists(const std::wstring& displayName);
    bool FindNodeByUUID(const std::wstring& uuid, uint32_t& id);
    // The node with the smallest id of that display name (groups too), case
    // ignored; through the name indexes, at any size of the tree.
    bool FindNodeByName(const std::wstring& displayName, uint32_t& id);
    // Likewise the computer with the smallest id of that network name.
    bool FindComputerByNetName(const std::wstring& netName, uint32_t& id);
    bool GetNodeLogFileName(uint32_t id, std::wstring& name);
    bool SetNodeLogFileName(uint32_t id, const std::wstring& name);
    // The node's id, its parent's, ..., 0 last. Throws CKvLocalizedException
    // 7080 for an unknown id (likewise the next two).
    void GetNodePath(uint32_t id, IdList& path);
    // The display names of the ancestors below the root, top down, joined by
    // "/" (the node's own name is not part of it).
    void GetNodePathText(uint32_t id, std::wstring& text);
    // Appends the computers at or below the node, depth first in child
    // order; with groups, a group's own id before those of its children.
    void CollectComputerIds(uint32_t id, IdList& ids, bool withGroups);
    // CollectComputerIds for each id; false when one of them is unknown
    // (the known ones are collected).
    bool CollectSubtree(const IdList& ids, IdList& out, bool withGroups);
    uint32_t CountComputers();

    std::vector<std::wstring> GetStartupMessages();
    void ClearStartupMessages();
    void AddStartupMessage(const std::wstring& text);

    // ==== Tree changes ====

    // A new group below the parent (requested id kNoNode: a new id);
    // kNoNode when the parent is unknown, is a computer, or the requested id
    // is in use.
    uint32_t InsertGroupNode(uint32_t parentId, const std::wstring& displayName, uint32_t requestedId,
                             const std::wstring& logFileName);
    // A new computer (network name stored upper-cased); with
    // applyInstallation the automatic product installation of its place runs
    // for it (push set).
    uint32_t AddComputerNode(uint32_t parentId, const std::wstring& displayName, const std::wstring& netName,
                             uint32_t requestedId, const std::wstring& logFileName, bool applyInstallation);
    // The child group of that name (case ignored) or a new one, with its own
    // log in the log directory and an insertion notice.
    bool EnsureGroup(uint32_t parentId, const std::wstring& name, uint32_t& id, bool& created);
    // EnsureGroup piece by piece from the root; 0 for an empty path. False
    // only when a piece cannot be had (the parent vanished).
    bool EnsureGroupPath(const std::wstring& path, uint32_t& id);
    // Follows the path without creating anything; "'" quotes a piece that
    // holds "/".
    bool ResolveGroupPath(const std::wstring& path, uint32_t& id);
    // Deletes the node with its subtree and appends the ids of its computers.
    // False for the root and unknown ids; throws CKvNodeException 30005 while
    // a job holds a computer of the subtree. Posts nothing (the caller does).
    bool DeleteNode(uint32_t id, IdList& computerIds);
    // Moves the node below the new parent. False for unknown ids, the root,
    // and a new parent that is a computer, the node itself or lies below it;
    // throws CKvNodeException 30005 while a job holds a computer of the
    // subtree.
    bool MoveNode(uint32_t id, uint32_t newParentId);
    bool RenameNode(uint32_t id, const std::wstring& displayName);
    bool SetNetName(uint32_t id, const std::wstring& netName);
    // Tells all consoles about a new or moved node (change 5).
    void OnNodeInserted(uint32_t id);
    // Change 6 for a node that left its former parent.
    void PostNodeLeftGroupNotification(uint32_t id, uint32_t formerParentId);
    // The node's record for consoles and, for a computer, the detail tree of
    // its state.
    bool FillNodeInfo(uint32_t id, ConsoleNodeRecord& record, CConfigTree* detail);
    // The first node of the start node's subtree (or of a virtual group's
    // members) after continueAfter (kNoNode: from the start), forwards or
    // backwards, whose display name or (computers) network name matches the
    // pattern.
    bool FindNodesByPattern(uint32_t startId, const std::wstring& pattern, uint32_t continueAfter, bool backwards,
                            uint32_t& foundId);

    // ==== Computer state ====

    // The node's state query (groups answer too); 0 for an unknown id.
    int32_t GetNodeStatus(uint32_t id, CConfigTree& detail);
    bool SetComputerStatus(uint32_t id, int32_t state, bool updateTime, const CConfigTree* detail);
    // The busy form of the state while operations wait, the plain form
    // when none is left; posts the state when it changed.
    void RefreshPendingStatus(uint32_t id);
    bool SetAgentAvailable(uint32_t id, bool available);
    // A group: every computer below (an empty group: true).
    bool AllAgentsAvailable(uint32_t id);
    bool IsNodeBusy(uint32_t id);
    bool GetUsePull(uint32_t id);
    bool SetUsePull(uint32_t id, bool usePull);
    uint32_t GetOsVersion(uint32_t id);
    bool SetOsVersion(uint32_t id, uint32_t version);
    uint32_t GetAgentRevision(uint32_t id);
    bool SetAgentRevision(uint32_t id, uint32_t revision);
    bool GetComputerUUID(uint32_t id, std::wstring& uuid, bool create);
    std::wstring GetComputerUUIDString(uint32_t id);
    bool SetComputerUUID(uint32_t id, const std::wstring& uuid);
    bool ClearComputerUUID(uint32_t id);
    bool UpdateRegisteredComputer(uint32_t id, const AgentRegistrationInfo& info, bool usePull, uint32_t agentRevision);
    // The client-service text of the computer's state.
    bool SetClientServiceState(uint32_t id, const std::wstring& text);

    // Software ids.
    bool SetNodeSoftwareID(uint32_t id, uint32_t softwareId, bool toChildren);
    bool RemoveNodeSoftwareID(uint32_t id, uint32_t softwareId, bool toChildren);
    bool NodeHasSoftwareID(uint32_t id, uint32_t softwareId, bool includeUnavailable, bool unadjusted);
    bool GetNodeSoftwareIDs(uint32_t id, IdList& ids, bool includeUnavailable, bool unadjusted);
    bool UpdateNodeSoftware(uint32_t id, const IdList& softwareIds);

    // Pending operations.
    bool AddPendingOperation(uint32_t id, std::unique_ptr<CPendingOperation> operation);
    bool HasPendingOperations(uint32_t id);
    // The stored form of the operations of the computer (or of every
    // computer below a group, depth first): one "PendingOp" item each, in
    // the form CPendingOperations::Save writes; the node id of each in ids.
    bool GetAllPendingOperations(uint32_t id, std::vector<CConfigTree>& operations, IdList* nodeIds = nullptr);
    bool FlushPendingOperations(uint32_t id);
    bool RemovePendingOperation(uint32_t id, uint32_t operationId);
    bool DropPendingOperations(uint32_t id, bool requery);
    bool RemovePendingOperationById(uint32_t id, uint32_t operationId);
    bool RemovePendingOperationsOf(uint32_t id, uint32_t softwareId);
    bool DeletePendingOperation(uint32_t id, uint32_t operationId);

    // Error states.
    uint32_t AddNodeError(uint32_t id, uint32_t productId, const std::wstring& text, uint32_t level, bool rollUp);
    bool GetNodeErrorStateInfo(uint32_t id, uint32_t productId, std::vector<NodeErrorStateInfo>& out);
    bool GetProductErrorStates(uint32_t id, IdList& productIds);
    bool HasProductErrorState(uint32_t id, uint32_t productId);
    bool EnterProductErrorState(uint32_t id, uint32_t productId);
    bool LeaveProductErrorState(uint32_t id, uint32_t productId);
    // True when the product entered or left its error state.
    bool SetProductState(uint32_t id, uint32_t productId, bool inError);
    void NotifyProductErrorLevels(uint32_t id);
    bool ResetErrorState(uint32_t id, uint32_t productId, uint32_t errorId);
    void AgeErrorStates(uint32_t maximumAgeSeconds);
    // Posts code 20 for the node and each ancestor, root first.
    void RollUpErrorLevel(uint32_t id, uint32_t level);

    // The product-status mail of the jobs subsystem (null: nobody is told).
    void SetProductStateNotifier(IProductStateNotifier* notifier) { m_productStateNotifier = notifier; }

    // ==== Node data, configuration and propagation ====

    bool GetNodeSetupData(uint32_t id, uint32_t productId, CConfigTree& out, bool ownOnly);
    bool GetNodeConfigData(uint32_t id, uint32_t productId, CConfigTree& out, bool ownOnly);
    bool SetNodesSetupData(const IdList& ids, uint32_t productId, const CConfigTree& data);
    bool SetNodesConfigData(const IdList& ids, uint32_t productId, const CConfigTree& data);
    bool ResetAllChildren(const IdList& ids, uint32_t productId);
    bool HasProductSettings(uint32_t productId);
    void RemoveProductSettings(uint32_t productId);
    // packedSources: first product in the low 16 bits, second in the high
    // 16 bits (0: none).
    void CopyProductSettings(uint32_t packedSources, uint32_t targetProductId);
    bool IsPullModeConfigured(uint32_t id);
    // The node's "commands" data (copied), or one command of it.
    bool GetNodeCommands(uint32_t id, CConfigTree& commands);
    bool GetNodeCommand(uint32_t id, const std::wstring& commandName, CConfigTree& command);

    bool QueueProductConfiguration(uint32_t id, uint32_t productId, CJobExecutor* executor, uint32_t kind,
                                   bool forcePending);
    bool NotifyConfigurationChange(uint32_t id, uint32_t productId, CJobExecutor* executor, uint32_t kind, bool full);

    // 0xFFFFFFFF for an unknown id.
    uint32_t GetTaskVersion(uint32_t id);
    uint32_t NewTaskVersion(uint32_t id);
    void NotifyTasksChanged(uint32_t id, bool upwards);
    void ScheduleServerTaskSync(uint32_t id);
    bool CollectServerTasksOnPath(uint32_t id, ServerTaskList& out);

    AutoUpdateSettings GetAutomaticUpdateSettings(uint32_t id);
    bool SetAutomaticUpdateSettings(uint32_t id, const AutoUpdateSettings& settings);
    void IsGuxUsed(const std::wstring& serverName, bool& used);

    bool SetAutomaticProductInstallData(uint32_t id, const CConfigTree& data);
    bool SetAutomaticProductInstallationConfig(uint32_t id, const ProductInstallSettings& settings);
    void ApplyAutomaticProductInstallation(uint32_t id, bool push);

    bool GetNodeUserPermissions(uint32_t id, CNodeUserPermissions& table, bool& inherited);
    bool SetNodeUserPermissions(uint32_t id, const CNodeUserPermissions& table);
    void RemoveUserFromPermissions(uint32_t userId);
    void GetEffectivePermissions(uint32_t userId, const IdList& ids, CUserPermissions& out);
    bool HasPermission(uint32_t userId, const IdList& ids, const std::wstring& permission);

    bool GetNodesSoftwareInfo(const IdList& ids, IdList& unionIds, IdList& intersection, IdList* modifiable,
                              bool includeUnavailable);
    // Throws CKvLocalizedException 1504 after counting the known ids when one
    // is unknown.
    void GetGroupComputerInfo(const IdList& ids, GroupComputerInfo& out);

    // ==== Loading, saving, bulk changes ====

    // Reads the node tree file; false when it had to be repaired (the
    // start-up messages say how). logDirectory: where the nodes' own logs go.
    bool Load(const std::wstring& path, const std::wstring& logDirectory);
    // Writes the file when the tree is marked modified. True; a failed write
    // throws (and leaves the tree marked).
    bool Save(const std::wstring& path);
    // Back to the constructed state: the root alone, registered.
    bool Clear();
    // The node-tree reader's hand-over of a created node's data.
    bool LoadNodeData(uint32_t id, const CConfigTree& data);
    // The same, taking over data itself (left empty).
    bool LoadNodeData(uint32_t id, CConfigTree&& data);
    // The root's default rights; the node-data-changed flag when they had to
    // be made.
    void EnsureRootPermissions();
    void InitLogFiles(CNodeBase& node, const std::wstring& logDirectory);
    void InitLogFiles(CNodeBase& node, const std::wstring& logDirectory, const CKvLogDirectory& openDirectory);
    void MigrateStatusRecords();
    void ImportHosts(const std::vector<ImportHostEntry>& hosts, std::vector<ImportHostEntry>& out);
    void AddRemoveComputers(const std::vector<ImportHostEntry>& entries, bool move);

    // Where the own logs of nodes go that the container creates itself
    // (imports, group paths): the directory given to Load, else the server's
    // "logs" directory.
    void SetLogDirectory(const std::wstring& directory);
    std::wstring GetLogDirectory();

    CStorage& GetStorage() { return *m_storage; }

private:
    // Registration in the maps and indexes (map lock inside). Without
    // indexNames the name indexes are left to the caller (a node made by
    // loading is indexed by LoadNodeData once its stored data is in).
    void RegisterNode(CNodeBase& node, bool indexNames = true);
    void UnregisterNode(CNodeBase& node);
    void UnregisterSubtree(CNodeBase& node);
    void RegisterSubtree(CNodeBase& node);
    // The node's names in the name indexes (map lock held); the keys it was
    // entered under are kept, so that it leaves the indexes exactly.
    void IndexNames(CNodeBase& node);
    void UnindexNames(uint32_t id);
    static std::wstring NetNameOf(const CNodeBase& node);
    static std::wstring UuidOf(const CNodeBase& node);

    CComputerNode* FindComputer(uint32_t id);
    // Runs `use` on the computer with this id while holding the tree lock and
    // returns its answer; an unknown id or a group gives `unknown` instead.
    template <typename Use>
    std::invoke_result_t<Use, CComputerNode&> WithComputer(uint32_t id, Use&& use,
                                                           std::invoke_result_t<Use, CComputerNode&> unknown = {}) {
        CriticalSectionLock tree(m_treeLock);
        CComputerNode* computer = FindComputer(id);
        return computer ? use(*computer) : unknown;
    }
    void CollectComputers(CNodeBase& node, IdList& ids, bool withGroups);
    void CollectComputerNodes(CNodeBase& node, std::vector<CComputerNode*>& out);
    bool IsInSubtreeOf(const CNodeBase& candidate, const CNodeBase& ancestor) const;
    void ResetRootName();
    bool QueueInfoJob(CComputerNode& computer);
    void ApplyAutomaticProductInstallationTo(CComputerNode& computer, bool push);
    bool RemoveSoftwareIdFrom(CNodeBase& node, uint32_t softwareId, bool toChildren);
    CUserPermissions MergedPermissions(uint32_t userId, const std::vector<CNodeBase*>& nodes);
    const CNodeUserPermissions* ApplicableTable(CNodeBase& node, bool* inherited);
    void ReevaluateVirtualGroups(uint32_t id, bool wholeGroups);
    // Structural re-evaluations of virtual groups wait while a bulk change
    // runs (it re-evaluates everything once at its end).
    void ReevaluateAfterStructuralChange(uint32_t id);

    std::unique_ptr<CGroupNode> m_root;
    std::map<uint32_t, CNodeBase*> m_idMap;
    std::map<const CNodeBase*, uint32_t> m_reverseMap;
    CriticalSection m_treeLock;
    CriticalSection m_mapLock;
    std::unique_ptr<CStorage> m_storage;
    std::atomic<bool> m_modified{false};
    std::atomic<bool> m_loading{false};
    int m_bulkChanges = 0;
    // Name indexes: network and display names of computers, display names
    // of groups; and the keys each node is entered under.
    struct IndexedNames {
        std::wstring name;
        std::wstring netName;
        bool computer = false;
    };
    CNodeNameIndex m_netNameIndex;
    CNodeNameIndex m_computerNameIndex;
    CNodeNameIndex m_groupNameIndex;
    std::unordered_map<uint32_t, IndexedNames> m_indexedNames;
    std::map<std::wstring, uint32_t> m_uuidIndex;
    CriticalSection m_startupLock;
    std::vector<std::wstring> m_startupMessages;
    uint32_t m_jobContext;
    std::wstring m_logDirectory;
    IProductStateNotifier* m_productStateNotifier = nullptr;
};
