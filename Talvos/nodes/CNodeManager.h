#pragma once
// A console session's facade over the node tree: most operations forward to
// the node container; the others add what one console request needs around
// the tree (node log files, agent connections, computer jobs and pending
// operations, virtual-group re-evaluation, a test tree) and the requests
// over whole subtrees (installation, configuration, commands, computer
// information, copied files, browsed computers, and the merges into the
// root's data sets).
//
// The manager keeps no lock of its own; it takes the container's tree lock
// around every find-then-use sequence. Agent connections are opened without
// the tree lock: what a call needs is copied under the lock, the lock is
// left, the agent is asked, and the answer is applied under the lock again.
//
// Failures of the container pass unchanged (CKvNodeException 30005 while a
// job holds a computer of the subtree, CKvLocalizedException). Messages to a
// computer's own log go through its localized log.

#include "nodes/CNodeContainer.h"
#include "nodes/IComputerJobs.h"
#include "nodes/INodeSessionData.h"
#include "nodes/NodeDataMerge.h"

#include "DataTypes/ConsoleNodeRecord.h"

#include <cstdint>
#include <string>
#include <vector>

class CNodeManager {
public:
    using IdList = CNodeContainer::IdList;

    CNodeManager(CNodeContainer& container, INodeSessionData* session, uint32_t currentNodeId);
    virtual ~CNodeManager();

    CNodeManager(const CNodeManager&) = delete;
    CNodeManager& operator=(const CNodeManager&) = delete;

    // ---- Forwarders ----
    std::vector<std::wstring> GetStartupNodeList();
    void ClearStartupNodeList();
    bool NetNameExists(const std::wstring& netName);
    bool NodeNameExists(const std::wstring& displayName);
    bool MoveNode(uint32_t id, uint32_t newParentId);
    bool GetNodeName(uint32_t id, std::wstring& name);
    bool RenameNode(uint32_t id, const std::wstring& name);
    bool IsComputer(uint32_t id);
    void OnNodeInserted(uint32_t id);
    CNodeContainer& GetNodeContainer() { return m_container; }
    void SetModified(bool modified);
    bool NodeHasSoftwareID(uint32_t id, uint32_t productId);
    void PostNodeDeleted(uint32_t id, uint32_t formerParentId);

    // ---- Own decisions ----
    // Id 0 stands for the manager's current node. The caller holds the tree
    // lock while it uses the node.
    CNodeBase* FindNode(uint32_t id);
    // The whole content of the node's log file; false when it has none or it
    // cannot be read.
    bool GetComputerLogFile(uint32_t id, std::string& content);
    bool GetComputerLogFilePath(uint32_t id, const std::wstring& name, std::wstring& path);
    // The server's own log files (id 0) or the list a computer's agent gives,
    // through the session's log-file collection.
    bool GetLogFilesList(uint32_t id, std::vector<CLogFileRecord>& files);
    // Whether the browsed entry's display name is already a node's.
    bool BrowseEntryNameExists(uint32_t entryId);
    // The new node's id, or kNoNode; the node's own log is set up in the
    // session's logs directory.
    uint32_t InsertGroupNode(uint32_t parentId, const std::wstring& name);
    // Also announces the computer, queues its information job and lets the
    // virtual groups above it consider it.
    uint32_t InsertComputerNode(uint32_t parentId, const std::wstring& displayName, const std::wstring& netName);
    // Deletes the node and tells the consoles that it left its parent.
    bool DeleteNode(uint32_t id, IdList& computerIds);
    // The node's record; a computer whose state is still undetermined
    // (19999) gets an information job.
    bool GetNodeInfo(uint32_t id, ConsoleNodeRecord& record, CConfigTree* detail = nullptr);
    bool GetGroupNodeChildren(uint32_t id, std::vector<ConsoleNodeRecord>& children);
    // Asks the computer's agent twice whether it answers; throws
    // CKvLocalizedException 4506 when it does not (node log: 4507 for the
    // first question, 4506 for the second). False otherwise.
    bool SendTempSync(uint32_t id);
    // Node 0 is the server itself: localPath becomes remoteName. Otherwise
    // the agent's file is fetched into the session's temporary directory
    // (under the last component of remoteName only). An agent that does not
    // answer leaves the computer in state 20001 and throws 4503.
    bool GetFileFromAgent(uint32_t id, const std::wstring& remoteName, std::wstring& localPath);
    bool IsSoftwareInUseByJob(uint32_t productId);
    // From the agent while it answers (state 20000 or 20008, no pull mode),
    // else from what is stored with the computer. False for unknown ids and
    // groups.
    bool GetNodeProductsVersionInfo(uint32_t id, std::vector<NodeVersionInfo>& products,
                                    std::vector<NodeVersionInfo>& modules);
    bool GetNodeStatusInfo(uint32_t id, std::vector<NodeProductStatus>& products,
                           std::vector<NodeModuleStatus>& modules);
    bool GetNodeProductStatusInfo(uint32_t id, std::vector<NodeProductStatus>& products);
    // "TestWurzel" below the parent, ten "MittelKnoten %d" groups, and 1000
    // computers "Blatt %d.%d" in each.
    bool CreateTestTree(uint32_t parentId);

    // ---- Requests over subtrees ----
    bool QueueComputerInfoJobs(uint32_t id, bool direct, const std::wstring& text1, const std::wstring& text2);
    bool UpdateComputerConfig(const IdList& ids, uint32_t productId, uint32_t kind, bool full);
    // Throws CKvLocalizedException 4505 when a command job is refused.
    bool SendCommandAsync(uint32_t id, uint32_t productId, const CConfigTree& command);
    // Throws 17 (no package), 16 (setup data unreadable), 7761 (computers
    // left to automatic installation, named) and 30005 (busy).
    bool InstallComputers(uint32_t id, uint32_t productId, bool modify, const std::wstring& text1,
                          const std::wstring& text2);
    bool UnInstallComputers(uint32_t id, uint32_t productId);
    bool CopyFileToComputers(uint32_t id, uint32_t productId, uint32_t softwareId,
                             const SetupFileParameters& fileParameters, const std::wstring& text1,
                             const std::wstring& text2);
    // 0, 80 (some computers were already in the tree), 2 (no such entry or
    // the target is no group), 1208 (a container's children could not be
    // listed). The ids of the inserted computers are appended.
    uint32_t DragDropNetworkNode(uint32_t groupId, uint32_t entryId, IdList& inserted, bool createGroup);
    uint32_t DragDropNetworkNodes(uint32_t groupId, const IdList& entryIds);
    bool SetRootConfigData(uint32_t productId, const NodeDataTemplate& templ);
    bool SetRootSetupData(uint32_t productId, const NodeDataTemplate& templ);
    bool MergeRootConfigDefaults(uint32_t productId, const NodeDataTemplate& defaults);
    bool MergeRootSetupDefaults(uint32_t productId, const NodeDataTemplate& defaults);

    const std::wstring& GetCollectedErrors() const { return m_collectedErrors; }
    uint32_t GetCurrentNodeId() const { return m_currentNodeId; }

    static constexpr uint32_t kDropDone = 0;
    static constexpr uint32_t kDropSkipped = 80;
    static constexpr uint32_t kDropRefused = 2;
    static constexpr uint32_t kDropFailed = 1208;

private:
    struct AgentAddress {
        std::wstring netName;
        std::wstring uuid;
        int32_t port = 0;
        bool reachable = false;
    };

    bool CopyAgentAddress(uint32_t id, AgentAddress& address);
    void ReportToNodeLog(uint32_t id, int level, uint32_t messageId);
    void ReportToNodeLog(uint32_t id, int level, uint32_t messageId, const std::wstring& parameter);
    void RecordProductStates(uint32_t id, const std::vector<NodeProductStatus>& products);
    bool InstallOn(CComputerNode& computer, uint32_t productId, bool modify, const std::wstring& text1,
                   const std::wstring& text2);
    bool UnInstallOn(CComputerNode& computer, uint32_t productId);
    // For work over a subtree, with the caller holding the tree lock: the ids
    // of the computers at and below node `id`; false for an unknown id, and a
    // subtree with a job running on it throws 30005.
    bool CollectComputersToWorkOn(uint32_t id, IdList& computers);
    // The computer with this id, null for an unknown id or a group; the
    // caller holds the tree lock.
    CComputerNode* FindComputerNode(uint32_t id);
    bool CommandOn(CNodeBase& node, uint32_t productId, const CConfigTree& command);
    bool InfoJobsOn(CNodeBase& node, bool direct, const std::wstring& text1, const std::wstring& text2);
    bool QueueInfoJob(CComputerNode& computer, bool direct, const std::wstring& text1, const std::wstring& text2);
    uint32_t DropEntry(uint32_t groupId, const NetworkBrowseEntry& entry, IdList& inserted, bool createGroup);
    bool MergeIntoRoot(uint32_t productId, const NodeDataTemplate& templ, bool setup);
    CJobExecutor* InfoExecutor();
    CJobExecutor* ConfigExecutor();
    CJobExecutor* SetupExecutor();
    uint32_t JobContext();
    std::wstring LogsPath();

    CNodeContainer& m_container;
    uint32_t m_currentNodeId;
    INodeSessionData* m_session;
    std::wstring m_collectedErrors;
};
