#pragma once
// One console user's session: created at a successful login, kept in the
// session manager's table under its number and ended at logout. It owns the
// session's node manager over the shared node tree, its reply queue and
// keep-alive checker and its working directory, checks the user's rights on
// the nodes concerned and carries out the console operations.
//
// The methods of each group of console operations are implemented in a unit
// of their own (CKvSession<Group>.cpp); each group keeps its declarations
// inside its marked block below.

#include "sessions/CUserAccount.h"
#include "service/CIpAddress.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAsyncKeepAliveChecker;
class CAsyncReplyQueue;
class CKvConfiguration;
class CKvSessionManager;
class CNodeContainer;
class CNodeManager;
class CSessionData;

class CKvSession {
public:
    CKvSession(const CKvSession&) = delete;
    CKvSession& operator=(const CKvSession&) = delete;
    virtual ~CKvSession();

    // ---- session core (CKvSession.cpp) ----
    // Runs once, right after the login created the session: reads
    // "KvConfig.ini" (message 3), prepares the "Temp" folder, the working
    // directories (message 9) and the node manager, hands the node tree's
    // start-up list to the session manager, and tells every session that the
    // agent defaults were merged (change 25). A second call throws code 1,
    // message 2.
    void Start();
    // Stops the keep-alive checker, closes the reply queue, tells the account
    // repository that the session ended and saves the job configuration
    // (the result).
    bool Stop();
    uint32_t GetUserId() const { return m_userId; }
    // The user's directory (unique per account).
    const std::wstring& GetSessionId() const { return m_userDirectory; }
    uint32_t GetSessionNumber() const { return m_sessionNumber; }
    CKvSessionManager& GetSessionManager() const { return m_manager; }
    bool IsStarted() const { return m_started; }
    // The account record (a copy), none when the account is gone.
    std::optional<CUserAccount> GetUserAccount() const;
    CSessionData& GetSessionData() { return *m_sessionData; }
    CAsyncReplyQueue& GetAsyncReplyQueue() { return *m_replyQueue; }
    const std::shared_ptr<CAsyncReplyQueue>& GetAsyncReplyQueueShared() const { return m_replyQueue; }
    // The keep-alive checker of the asynchronous channel.
    CAsyncKeepAliveChecker& GetSessionThread() { return *m_keepAlive; }
    // Null before Start.
    CNodeManager* GetNodeManager() { return m_nodeManager.get(); }
    CNodeContainer& GetNodeContainer();
    CKvConfiguration& GetJobConfiguration() { return *m_jobConfig; }
    // The peer address of the connection that logged the session in: the
    // only address a connection may re-attach from.
    CIpAddress GetLoginAddress() const { return CIpAddress(m_loginAddress.load()); }
    void SetLoginAddress(const CIpAddress& address) { m_loginAddress.store(address.GetAddress()); }

    // Returns when the user holds the right on every node of the list (virtual
    // groups stand for their member computers); else CKvLocalizedException
    // code -1, message 7371.
    void CheckNodesPermission(const std::vector<uint32_t>& nodeIds, const std::wstring& right);
    // The same for one node; the id 0xFFFFFFFF is never checked.
    void CheckNodePermission(uint32_t nodeId, const std::wstring& right);
    // Returns when the user's account holds the right "All" on the root
    // (server-wide administration); else as CheckNodesPermission.
    void CheckAdministrator();
    // The path of an uploaded file of that name in the session's "Temp" folder.
    std::wstring GetUploadFilePath(const std::wstring& fileName) const;

    // Methods several operations share.
    // The online flag is false when an agent at or below one of the nodes is
    // not available; the rest as CNodeContainer::GetNodesSoftwareInfo.
    bool GetNodesSoftwareInfo(const std::vector<uint32_t>& nodeIds, std::vector<uint32_t>& unionIds,
                              std::vector<uint32_t>& intersection, std::vector<uint32_t>* modifiable,
                              bool ignorePending, bool& online);
    void ClassifyNodes(const std::vector<uint32_t>& nodeIds, bool& hasGroup, bool& hasComputer);
    // The path of ids from the computer of that network name (any case) up to
    // the root; CKvLocalizedException -1/7651 when there is none.
    void FindNodeByNetName(const std::wstring& netName, std::vector<uint32_t>& path);
    // Builds the node tree's test tree below the root.
    void Test(uint32_t value);

    // Hooks called with a software package id when a package is added to or
    // removed from the repository; true.
    virtual bool OnSessionHook(uint32_t value);
    virtual bool OnSoftwareAdded(uint32_t softwareId);
    virtual bool OnSoftwareRemoved(uint32_t softwareId);
    // ---- end session core ----

    // ---- accounts and rights (CKvSessionAccounts.cpp) ----
    // Every account, in ascending user id order (no digests).
    std::vector<CUserAccount> GetUserAccounts();
    // The changes of accounts need "MANAGE_USERS" in the session user's own
    // account rights (else CKvLocalizedException -1/7371). A user whose
    // account lacks "All" can neither give "All" nor change, re-password or
    // remove an account that holds it (the same 7371).
    // A new account (the record's id is ignored); its user id.
    uint32_t AddUserAccount(const CUserAccount& account, const std::wstring& password);
    // Replaces the account's data; another user's account that loses a right
    // or is disabled has its connection closed. False for an unknown id.
    bool ModifyUserAccount(uint32_t userId, const CUserAccount& account);
    // Removes the account (7566 for the own, 7567 for the administrator's)
    // and the user's entries in every node's rights table.
    bool DeleteUserAccount(uint32_t userId);
    bool SetAccountPassword(uint32_t userId, const std::wstring& password);
    // The node's applicable rights table and whether it is an ancestor's;
    // needs "PERMISSIONS" on the node.
    void GetNodeUserPermissions(uint32_t nodeId, class CNodeUserPermissions& table, bool& inherited);
    // With inherited, the node's own table becomes empty (it inherits again);
    // otherwise the table is stored. Needs "PERMISSIONS" on the node; every
    // stored table (the root's always) gives the administrator "All".
    void SetNodeUserPermissions(uint32_t nodeId, const class CNodeUserPermissions& table, bool inherited);
    // The session user's rights over the nodes (virtual groups stand for
    // their members); the empty set for an empty list.
    CUserPermissions GetNodesPermissions(const std::vector<uint32_t>& nodeIds);
    // ---- end accounts and rights ----

    // ---- agents, states and versions (CKvSessionStatus.cpp) ----
    // The reads below need no right of their own.
    // The product states and module states of a computer: from its agent while
    // it answers (not in pull mode, state 20000 or 20008), the stored ones
    // otherwise; what the agent answers updates the stored product states.
    // Empty lists for groups and unknown ids.
    void GetNodeStatusInfo(uint32_t id, std::vector<struct NodeProductStatus>& products,
                           std::vector<struct NodeModuleStatus>& modules);
    // The module states of one product of the computer (the same source).
    void GetNodeProductStatusInfo(uint32_t id, uint32_t productId, std::vector<struct NodeModuleStatus>& modules);
    // The product versions, then the module versions of the computer (the
    // same source); only those of one product unless productId is
    // 0xFFFFFFFF.
    void GetNodeProductsVersionInfo(uint32_t id, uint32_t productId, std::vector<struct NodeVersionInfo>& versions);
    // The error entries of the product (0xFFFFFFFF: all) of every computer at
    // or below each node; a virtual group stands for its members; unknown ids
    // add nothing.
    void GetNodeErrorStateInfo(const std::vector<uint32_t>& ids, uint32_t productId,
                               std::vector<struct NodeErrorStateInfo>& out);
    // The products of the computer that are in an error state.
    void GetNodeProductErrors(uint32_t id, std::vector<uint32_t>& productIds);
    // Removes the error entries of the product and error id (0xFFFFFFFF: any)
    // at or below the node; every node whose error level changed (and each
    // group above) is announced (change 20). False when nothing was removed.
    bool ResetErrorState(uint32_t id, uint32_t productId, uint32_t errorId);
    // ---- end agents, states and versions ----

    // ---- node tree, groups, node data, import (CKvSessionNodes.cpp) ----
    // Every method that changes the tree checks the user's rights first (a
    // refusal is CKvLocalizedException -1/7371, before anything changed).
    // Failures of the node tree pass unchanged (CKvNodeException 30005 while
    // a job holds a computer of the subtree, CKvLocalizedException).

    // Tree changes (CKvSessionNodes.cpp).
    // CREATE_GROUPS on the parent; true when the group was inserted (false
    // for an unknown parent, before any right is judged).
    bool InsertGroupNode(uint32_t parentId, const std::wstring& name, uint32_t& newId);
    // A display name in use throws 15 (before any right is checked), then
    // INSERT_COMPUTERS on the parent, then a network name in use throws 7098;
    // the computer is inserted and the virtual groups above it consider it.
    bool InsertComputerNode(uint32_t parentId, const std::wstring& name, const std::wstring& netName, uint32_t& newId);
    // The checks of InsertComputerNode alone.
    void CheckInsertComputerNode(uint32_t parentId, const std::wstring& name, const std::wstring& netName);
    // A virtual group through the virtual groups (rights on the group);
    // another node: INSERT_COMPUTERS on its parent (the root: on itself), a
    // name in use by another node throws 15.
    bool RenameNode(uint32_t id, const std::wstring& name);
    // INSERT_COMPUTERS on the computer's parent; a network name in use by
    // another computer throws 7098; unknown ids and groups throw 7080. The
    // computer's information is queried anew.
    void RenameNodeHostName(uint32_t id, const std::wstring& netName);
    // A computer: DELETE_COMPUTERS on it and INSERT_COMPUTERS on the new
    // parent; a group: DELETE_GROUPS and CREATE_GROUPS.
    bool MoveNode(uint32_t id, uint32_t newParentId);
    // BROWSE_NODES on the nodes and the rights of MoveNode by kind, all
    // checked before the first move; then one move after the other, stopping
    // at the first that fails.
    bool MoveNodes(const std::vector<uint32_t>& ids, uint32_t newParentId);
    // DELETE_GROUPS (groups, virtual groups) or DELETE_COMPUTERS on the node.
    // A virtual group is deleted through the virtual groups; another node
    // with its subtree, whose computers are then unregistered from the event
    // manager.
    bool DeleteNode(uint32_t id);
    // Virtual groups of the list first, then the other nodes; every right is
    // checked before the first deletion; stops at the first that fails.
    bool DeleteNodes(const std::vector<uint32_t>& ids);
    // CREATE_GROUPS, DELETE_GROUPS and INSERT_COMPUTERS on the root.
    void AddRemoveComputers(const std::vector<struct AddRemoveNodeRecord>& entries, bool move);
    // Whether the session's browse results show addresses instead of names.
    void ChangeNetworkSettings(bool displayIps);
    bool GetDisplayIps() const { return m_displayIps.load(); }

    // Queries (CKvSessionNodes.cpp).
    // A virtual group (or the container): its members; another group:
    // BROWSE_NODES on it and its children, whose descriptions follow (under
    // the root also the virtual-group container). An unknown id throws 7080.
    void GetGroupNodeChildren(uint32_t id, class CNodeInfoTree& tree);
    // The node's description; a computer whose state is undetermined gets an
    // information job. An unknown id throws 7080.
    void GetNodeInfo(uint32_t id, class CNodeInfoTree& tree);
    // The ids from the node up to the root; 7080 for an unknown id.
    void GetNodePath(uint32_t id, std::vector<uint32_t>& path);
    bool GetNodeName(uint32_t id, std::wstring& name);
    // False for groups and unknown ids.
    bool GetNodeHostName(uint32_t id, std::wstring& netName);
    // The first node (ascending id) of that display name, any case; 7080.
    uint32_t GetNodeIDFromDisplayName(const std::wstring& displayName);
    // The path of the node of that display name, any case; 7651 when none.
    void FindNodeByName(const std::wstring& displayName, std::vector<uint32_t>& path);
    // The path of the next match of the pattern below the group after the
    // last found node (0: a first search), backwards for a direction other
    // than 0. A match found through a virtual group: the match, the virtual
    // group, its container and the root. None: 7651 (first search), 7652.
    void FindNodeByPattern(uint32_t groupId, const std::wstring& pattern, uint32_t lastFoundId, int32_t direction,
                           std::vector<uint32_t>& path);
    // 1504 when an id is unknown.
    void GetGroupComputerInfo(const std::vector<uint32_t>& ids, struct GroupComputerInfo& info);

    // Virtual groups and IP filters (CKvSessionNodesGroups.cpp). Changes need
    // CREATE_GROUPS and INSERT_COMPUTERS on the group (for a virtual group:
    // its base node when adding, otherwise as CheckVirtualGroupPermission).
    void AddVirtualGroup(uint32_t baseNodeId, const struct VirtualGroupFilterInfo& info);
    void ModifyVirtualGroup(uint32_t id, const struct VirtualGroupFilterInfo& info);
    void GetVirtualGroup(uint32_t id, struct VirtualGroupFilterInfo& info);
    std::wstring GetGroupIPFilterString(uint32_t groupId);
    void SetGroupIPFilterString(uint32_t groupId, const std::wstring& filter);

    // Node data and settings (CKvSessionNodesData.cpp). The right of a
    // product: the agent's (product 3) or the products' one.
    // Before a node's data sets are read: a virtual group with members
    // becomes its first member, an unknown id throws 7080, then the read
    // right (configuration: the configure right, else the setup right) is
    // checked on the node. Likewise the writers below refuse unknown ids
    // before they judge rights (false, or 7080 where they answer nothing).
    void PrepareNodeDataRead(uint32_t& nodeId, uint32_t productId, bool configuration);
    // A node's data set of a product (kind 0 setup, 1 configuration, 2
    // modification) after the root's set was refreshed from the product's
    // GUI plug-in defaults or its configuration template: the description
    // (the template's part; empty with plug-in defaults), the inherited,
    // effective and own data. False when a read fails; a missing or unusable
    // template throws 7166, 7468 or 7474 with the product's name.
    bool ReadNodeData(uint32_t nodeId, uint32_t productId, int kind, struct ConfigurationRecord& description,
                      class CConfigTree& inherited, class CConfigTree& effective, class CConfigTree& own);
    // The root's setup and configuration sets of the product again from its
    // defaults or template; failures are not reported.
    void RestoreRootProductData(uint32_t productId);
    // The agent's default configuration and setup data from its GUI plug-in
    // merged into the root (nothing without that plug-in).
    void MergeAgentDefaults();
    // The command at the position of the product's commands (its GUI
    // plug-in's, else its template's; 7469 for a position the template does
    // not have): its description and the node's stored data of it.
    bool GetNodeCommand(uint32_t nodeId, uint32_t softwareId, uint32_t commandId,
                        struct ConfigurationRecord& description, class CConfigTree& data);
    // The profiles of the product's configuration template, in order: one
    // (name, label) pair each time the profile label changes.
    std::vector<std::pair<std::wstring, std::wstring>> GetProfileInfo(uint32_t productId);
    // Virtual groups resolved to their members, the setup (configuration)
    // right checked over the list, the data stored on every node.
    bool SetNodesSetupData(std::vector<uint32_t> ids, uint32_t productId, const class CConfigTree& data);
    bool SetNodesConfigData(std::vector<uint32_t> ids, uint32_t productId, const class CConfigTree& data);
    // SetNodesSetupData, then the product is installed anew, in modify mode,
    // on the nodes; a refusal throws.
    void ModifyComputers(std::vector<uint32_t> ids, uint32_t productId, const class CConfigTree& data);
    // The configure right on every node; the nodes below lose their own data
    // of the product.
    void ResetAllChildren(std::vector<uint32_t> ids, uint32_t productId);
    // The configure right of the product over the whole tree.
    void RemoveProductSettings(uint32_t productId);
    bool HasProductSettings(uint32_t productId);
    // The configure rights of the three products over the whole tree.
    void CopyProductSettings(uint32_t packedSources, uint32_t targetProductId);
    // 7080 for an unknown id (likewise the two setters below).
    void GetAutomaticProductInstallationConfig(uint32_t id, struct ProductInstallSettings& settings);
    // INSTALL_PRODUCTS on the node, DEPLOY_AGENTS when the agent is part of
    // it, UNINSTALL_PRODUCTS when products are removed automatically.
    void SetAutomaticProductInstallationConfig(uint32_t id, const struct ProductInstallSettings& settings);
    // The settings in force (the defaults for an unknown id) and the names of
    // the update mirrors set up for automatic update; testModeActivated: the
    // selected mirror runs its test mode.
    void GetAutomaticUpdateModeNodeSettings(uint32_t id, struct AutoUpdateSettings& settings,
                                            std::vector<std::wstring>& serverNames, bool& testModeActivated);
    // CONFIGURE_PRODUCTS on the node.
    void SetAutomaticUpdateModeNodeSettings(uint32_t id, const struct AutoUpdateSettings& settings);
    // Kind 2 (the update mirror's HTTP port from the server's update
    // address) is answered here; the other kinds belong to the services
    // that serve them.
    bool GetStaticConfig(uint32_t kind, class CConfigTree& config);
    // "All"; then handed to the service of that kind.
    void SetStaticConfig(uint32_t kind, const class CConfigTree& config);

    // Import and SSH keys (CKvSessionNodesImport.cpp).
    // The rights of every import: CREATE_GROUPS and INSERT_COMPUTERS on the
    // root (7371 otherwise).
    void CheckImportRights();
    // The import rights; the path in the
    // session's upload folder of the plain file name (7115 otherwise).
    std::wstring PrepareImportHostList(const std::wstring& fileName);
    // The same rights; reads the uploaded host list (the file is gone
    // afterwards) and answers the tree's comparison with it: action 0 for a
    // computer to add, 1 for one that the tree holds elsewhere.
    std::vector<struct AddRemoveNodeRecord> ImportHostList(const std::wstring& fileName);
    // The same rights (the server searches the directory with its own
    // credentials); the directory's computers arranged by the setting,
    // compared with the tree.
    std::vector<struct AddRemoveNodeRecord> ImportADS(uint32_t setting);
    // The same rights; (directory path, description) of the containers
    // that hold computers; empty when the directory cannot be searched.
    std::vector<std::pair<std::wstring, std::wstring>> GetADSStructureData();
    // The same rights (the server browses with its own credentials); the
    // computers of the whole network (all) or of this computer's own
    // workgroup, grouped by provider and domain, compared with the tree.
    std::vector<struct AddRemoveNodeRecord> ImportNetworkNeighbourhood(bool all);

private:
    // The rights on a virtual group are those on its members; a group
    // without members is judged on the root, below which it is shown.
    void CheckVirtualGroupPermission(uint32_t virtualGroupId, const std::wstring& right);
    // Tells the event manager that the computers' event sources are gone; a
    // failure is logged (the computers are deleted already).
    void UnregisterFromEventManager(const std::vector<uint32_t>& computerIds);

    std::atomic<bool> m_displayIps{false};

public:
    // ---- end node tree, groups, node data, import ----

    // ---- computers, pending operations, repository, mirror (CKvSessionComputers.cpp) ----
    // Work on computers. Each method checks the rights named with it first
    // (CKvLocalizedException -1/7371 before anything changes) and passes the
    // node tree's failures on (CKvNodeException 30005 while a job holds a
    // computer, CKvLocalizedException). False for an unknown node.

    // Fails the request because a part of the server that the work needs is
    // not in this build: Exception, code -1, "<what> is not available yet.".
    [[noreturn]] static void ThrowNotAvailableYet(const std::wstring& what);
    // The ids with a virtual group replaced by its member computers.
    std::vector<uint32_t> ResolveNodeIds(const std::vector<uint32_t>& nodeIds);

    // EXECUTE_COMMANDS on the node. The command's first entry becomes the
    // node's stored data of that command; then the command is queued for the
    // computer or every computer below the group.
    bool SendCommandAsync(uint32_t nodeId, uint32_t softwareId, const class CConfigTree& command);
    // EXECUTE_COMMANDS on the node; asks the computer's agent at once.
    bool SendTempSync(uint32_t nodeId, uint32_t softwareId, const class CConfigTree& command,
                      class CConfigTree& answer);
    // Computer-information jobs for the computer, or the computers of the
    // group: mode 0 a light refresh (a pull-mode agent is asked to poll),
    // modes 1 and 2 a full probe with the credentials. A browsed network
    // entry (networkNode): its browsed computers (NetworkManager).
    bool RequestComputerInfo(uint32_t nodeId, bool networkNode, uint32_t mode, const std::wstring& login,
                             const std::wstring& password);
    // DEPLOY_AGENTS (software 3) or INSTALL_PRODUCTS on the whole list, then
    // one request per node; true when every node accepted.
    bool InstallComputers(const std::vector<uint32_t>& nodeIds, uint32_t softwareId, const std::wstring& login,
                          const std::wstring& password);
    // UNINSTALL_AGENTS (software 3) or UNINSTALL_PRODUCTS, as InstallComputers.
    bool UnInstallComputers(const std::vector<uint32_t>& nodeIds, uint32_t softwareId);
    // CONFIGURE_AGENTS (software 3) or CONFIGURE_PRODUCTS; one configuration
    // push for the list.
    bool UpdateComputerConfig(const std::vector<uint32_t>& nodeIds, uint32_t softwareId);
    // The rights of a file copy: CONFIGURE_AGENTS for the agent (3), else
    // INSTALL_PRODUCTS and then CONFIGURE_PRODUCTS, on the whole list.
    void CheckFileCopyPermission(const std::vector<uint32_t>& nodeIds, uint32_t productId);
    // Queues the copy of a temporary software's files to the computers below
    // the node (no rights check: the operations check the list first).
    bool CopyFileToComputers(uint32_t nodeId, uint32_t productId, uint32_t tempSoftwareId, const std::wstring& fileName,
                             const std::wstring& commandLine);
    // The commands that the software offers (from its package).
    bool GetSoftwareCommands(uint32_t softwareId, std::vector<struct NodeCommandRecord>& commands);
    // SERVERTASKS on the node; the tasks of the node and of every node below
    // it, each with the name and id of its node.
    void GetCommandTasks(uint32_t nodeId, class ServerTaskList& tasks);
    // A file of the computer's agent, fetched into the session's "Temp"
    // folder (BROWSE_NODES on the node). Node 0 is the server itself: "All",
    // and only a file of the server's own log listing (a canonical path in
    // the server's "logs" folder) is given; any other name gives false.
    bool GetFileFromAgent(uint32_t nodeId, uint32_t softwareId, const std::wstring& fileName, std::wstring& localPath);

    // Pending operations and log files.
    // The pending operations of the computer or of every computer below the
    // group.
    bool GetAllPendingOps(uint32_t nodeId, std::vector<struct PendingOperationRecord>& operations);
    // Drops one pending operation of the computer. The right is the one
    // that queues that kind of work: CONFIGURE_AGENTS/CONFIGURE_PRODUCTS for
    // a configuration, EXECUTE_COMMANDS for a command, DEPLOY_AGENTS/
    // INSTALL_PRODUCTS for a setup or a product update, SERVERTASKS for a
    // task synchronisation, "All" for any other kind. False when the
    // computer has no such operation.
    bool DeletePendingOp(uint32_t nodeId, uint32_t operationId);
    // The whole node log of the computer (node 0: the server's log, "All").
    bool GetComputerNodeLogFile(uint32_t nodeId, std::string& content);
    // Node 0: the server's own log files; a computer: its agent's list.
    bool GetLogFilesList(uint32_t nodeId, std::vector<struct CLogFileRecord>& files);

    // Software repository and update mirror.
    // DEPLOY_AGENTS (product 3) or INSTALL_PRODUCTS on the node; an update of
    // the product on every computer at or below the node that has a network
    // name: a job for computers the server contacts, a pending update for
    // pull-mode computers that have the product.
    void UpdateProduct(uint32_t nodeId, uint32_t productId);
    std::wstring GetVekDefaultGux() const;
    // "All"; stored in the server configuration at once.
    void SetVekDefaultGux(const std::wstring& name);
    bool IsGuxUsed(const std::wstring& name);
    // ---- end computers, pending operations, repository, mirror ----

    // ---- tasks, reports, event manager (CKvSessionTasks.cpp) ----
    // The server's scheduled tasks. Each first checks the right SERVERTASKS:
    // on every node named, and on the root for the server's own tasks (node
    // id 0xFFFFFFFF) and for listings; then it works on the server task table.
    void GetServerTasks(int32_t taskType, class ServerTaskList& out);
    // With store false only the rights are checked.
    void AddNodeTask(const std::vector<uint32_t>& nodeIds, uint32_t softwareId, const struct ServerTaskData& task,
                     bool store);
    void ModifyServerTask(uint32_t nodeId, uint32_t taskId, const struct ServerTaskData& task);
    // With remove false only the rights are checked.
    void DeleteServerTask(uint32_t nodeId, uint32_t taskId, bool remove);
    void ExecuteServerTask(uint32_t nodeId, uint32_t taskId);
    // A task of the server itself (kinds 2 to 5); import parameters only for
    // an import task.
    void CreateServerTask(uint32_t type, const struct ServerTaskData& task, const struct ImportTaskParameters* import);
    // Writes the backup archive of the server's data (right "All"); its
    // path. False when the archive could not be written.
    bool BackupServer(std::wstring& path);
    // Deleting every event of the event manager (right "All").
    void CheckDeleteAllEvents();
    // ---- end tasks, reports, event manager ----

protected:
    // Creates the user's directory with its missing parents (message 9 on
    // failure, thrown as CKvLocalizedException -1/9).
    CKvSession(CKvSessionManager& manager, const std::wstring& userDirectory, uint32_t userId, uint32_t sessionNumber);

    // ---- session core members ----
    CKvSessionManager& m_manager;
    std::wstring m_userDirectory;
    uint32_t m_userId;
    uint32_t m_sessionNumber;
    bool m_started = false;
    std::atomic<uint32_t> m_loginAddress{CIpAddress::NO_ADDRESS};
    std::unique_ptr<CKvConfiguration> m_jobConfig;
    std::unique_ptr<CSessionData> m_sessionData;
    std::shared_ptr<CAsyncReplyQueue> m_replyQueue;
    std::unique_ptr<CAsyncKeepAliveChecker> m_keepAlive;
    std::unique_ptr<CNodeManager> m_nodeManager;
    // ---- end session core members ----
};

// The files that the installer list ("talvosfiles.ini" of the server data
// directory) names in the section ("Agent", "AgentInstaller", "UnixAgent",
// "MacAgent"): the values of "File 0", "File 1", ... up to the first key
// that is absent; empty when "File 0" is absent. Each value is at most 520
// characters.
std::vector<std::wstring> ReadInstallerFileList(const std::wstring& section);
