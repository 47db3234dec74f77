#pragma once
// The console's connection to the server: one SOAP context under one lock,
// kept alive between calls, and one wrapper per server operation. Every
// wrapper answers false at once without a connection (no traffic), clears
// the previous call's data, and reports a failure through HandleSoapFault
// (a box and the log) before it answers false. The server binds the session
// to the connection that logged in; when the server closed the connection
// (it does after every fault), the next call first re-attaches with
// ReInitServer2 on a new connection.

#include "ConfigurationRecords.h"
#include "ConsoleRecords.h"
#include "KvCommon/CUserPermissions.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct soap;
class CConfigTree;
class CNodeInfoTree;

// How to reach the server, taken from the console settings at login.
// One product command of a node list (GetNodesCommands).
struct CNodeCommandRecord {
    uint32_t softwareId = 0;
    std::wstring name;
    std::wstring label;
    std::wstring help;
    uint32_t commandId = 0;
};

struct ServerConnectionSettings {
    std::string host = "127.0.0.1";
    int syncPort = 7000;
    int asyncPort = 7001;
    bool useSsl = true;
    std::string caFile;  // the CA that verifies the server
    bool serverAuth = true;
    bool commonNameCheck = true;
    std::string proxyHost;  // empty: no proxy
    int proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
    int connectTimeoutSeconds = 5;
};

class CServerConnection {
public:
    explicit CServerConnection(ServerConnectionSettings settings);
    // Logs off (DeInitServer) when logged in, then frees the context.
    ~CServerConnection();
    CServerConnection(const CServerConnection&) = delete;
    CServerConnection& operator=(const CServerConnection&) = delete;

    const ServerConnectionSettings& Settings() const { return m_settings; }
    // "https://host:port/" or "http://..." for the sync port or another.
    std::string Endpoint(int port) const;

    // Makes the context and prepares TLS. False (with a readable reason)
    // when TLS cannot be set up or the CA file is missing while the server
    // is checked.
    bool Setup(std::wstring& error);

    // Keep-alive, the namespaces, time-outs, the proxy and TLS of a client
    // context for these settings; false with the reason when TLS cannot be
    // set up or the CA file is missing while the server is checked.
    static bool PrepareContext(struct soap* soap, const ServerConnectionSettings& settings, int ioTimeout,
                               std::wstring& error);

    // InitServer4; on a client fault (an older server) InitServer3, then
    // InitServer2, then InitServer. The connect time-out bounds connect and
    // the login exchange. Refusals are reported (HandleSoapFault); true when
    // a session was opened.
    bool Login(const std::wstring& user, const std::wstring& password);
    bool IsConnected() const { return m_loggedIn; }
    uint32_t GetSessionId() const { return m_sessionId; }
    // DeInitServer when logged in; the connection is gone afterwards.
    bool Logoff();

    // Reports the failed call of the context: a warning box, caption 7017
    // (7019 when the code has bit 30), no box for bit 29; the server's text
    // rendered by the catalogue, 7083 without text, 7096 without fault
    // record; a failure of the transport names server and port. Logged at
    // info. The code with bit 30 cleared.
    int32_t HandleSoapFault(struct soap* soap);
    // The text and code HandleSoapFault would report (no box, no log).
    static void DescribeFault(struct soap* soap, const ServerConnectionSettings& settings, int port, std::wstring& text,
                              int32_t& code, bool& serverFault);
    // The text of the last reported failure (empty after a success).
    const std::wstring& LastError() const { return m_lastError; }

    // Wrappers.
    bool GetUserPermissions(CUserPermissions& permissions);
    bool GetCurrentUserAccountID(uint32_t& accountId);
    bool GetNodeInfo(uint32_t nodeId, CConfigTree& tree);
    bool GetGroupNodeChildren(uint32_t nodeId, CConfigTree& tree);
    bool GetNodeName(uint32_t nodeId, std::wstring& name);
    bool InsertGroupNode(uint32_t parentId, const std::wstring& name, uint32_t& newNodeId);
    bool DeleteNode(uint32_t nodeId);
    bool RenameNode(uint32_t nodeId, const std::wstring& name);
    bool GetUserAccounts(std::vector<UserAccountRecord>& accounts);
    bool AddUserAccount(const UserAccountRecord& account, const std::wstring& password);
    bool ModifyUserAccount(uint32_t accountId, const UserAccountRecord& account);
    bool DeleteUserAccount(uint32_t accountId);
    bool SetAccountPassword(uint32_t accountId, const std::wstring& password);
    bool SetCurrentUserPassword(const std::wstring& oldPassword, const std::wstring& newPassword);
    bool HasNodesPermission(const std::vector<uint32_t>& nodeIds, const std::wstring& permission);
    bool GetServerVersionInfo(CModuleVersionRecord& version);
    bool GetFrontendWarnings(std::vector<std::wstring>& warnings);
    bool GetGuxs(std::vector<std::wstring>& names);
    bool GetVekDefaultGux(std::wstring& name);
    bool RestartServer(int kind);
    bool SaveNodeDB();
    bool GetNodePath(uint32_t nodeId, std::vector<uint32_t>& path);
    // Silent: a failure shows no box (the group-information windows show
    // their counts as unknown instead).
    // The error states of a node; selector is the requesting view's filter.
    bool GetNodeErrorStateInfo(uint32_t nodeId, uint32_t selector, std::vector<CErrorStateRecord>& records);
    bool GetGroupComputerInfo(const std::vector<uint32_t>& groupIds, CGroupComputerInfoRecord& info);
    bool GetNodeHostName(uint32_t nodeId, std::wstring& name);
    bool MoveNode(uint32_t nodeId, uint32_t newParentId);
    bool GetGroupIPFilterString(uint32_t groupId, std::wstring& filter);
    bool SetGroupIPFilterString(uint32_t groupId, const std::wstring& filter);
    // 1 all domains, 0 the current domain.
    bool ChangeNetworkSettings(uint32_t setting);
    bool GetComputerInfoAsync(uint32_t nodeId, bool networkOrGroup);
    bool GetNetworkNodeChildrenAsync(uint32_t networkNodeId);
    bool DeletePendingOp(uint32_t nodeId, uint32_t pendingOperationId);
    bool ExecuteTask(uint32_t nodeId, uint32_t taskId);
    bool DeleteTask(uint32_t nodeId, uint32_t taskId, bool serverOrAgentTask);
    bool DeleteReportTemplate(int32_t templateId);
    bool RenameReportTemplate(int32_t templateId, const std::wstring& name);
    bool EvhostDeleteAllReports();
    // Silent: a failure shows no box; LastError() has its text (for a
    // caller off the user-interface thread, which reports it there).
    bool UpdateAll(bool silent = false);
    bool UpdateSoftware(uint32_t softwareId, bool silent = false);
    // Deletes a package of the repository; a refusal code is reported.
    bool DeleteSoftware(uint32_t softwareId);
    bool UpdateServer();
    bool SynchronizeGuxPackages(const std::wstring& mirror);
    bool GetGuxIsRunning(const std::wstring& mirror, bool& running);
    bool GetVekFrontendUpdateUrl(std::wstring& url);
    bool RemoveProductSettings(uint32_t softwareId);
    bool CopyProductSettings(uint32_t sourceSoftwareId, uint32_t targetSoftwareId);
    bool ResetErrorState(uint32_t nodeId, uint32_t productId, uint32_t errorId);
    // The software of the nodes; a reply with an error code reports that
    // code, leaves the record empty and answers false. silent: failures are
    // logged without a box (while a menu is built).
    bool GetNodesSoftwareInfo(const std::vector<uint32_t>& nodeIds, bool ignorePendingOps,
                              CNodesSoftwareInfoRecord& info, bool silent = false);
    // A fault of code 1 is reported, but answers true with the record
    // untouched (the failure text stays clear).
    bool GetAutomaticUpdateModeNodeSettings(uint32_t nodeId, CAutomaticUpdateModeRecord& settings);
    // The per-account permissions of a node and whether it inherits them;
    // "All" read from the server is expanded into the node catalogue's
    // names, so that a dialog shows every permission held.
    bool GetNodeUserPermissions(uint32_t nodeId, std::vector<CNodeUserPermissionRecord>& permissions, bool& inherited);
    bool SetNodeUserPermissions(uint32_t nodeId, const std::vector<CNodeUserPermissionRecord>& permissions,
                                bool inherited);
    bool SetAutomaticUpdateModeNodeSettings(uint32_t nodeId, bool inherit, bool useTestMode,
                                            const std::wstring& selectedServer);

    // Nodes of the tree. A result code of the server other than 0 is
    // reported and gives false.
    bool DeleteNodes(const std::vector<uint32_t>& nodeIds);
    bool MoveNodes(const std::vector<uint32_t>& nodeIds, uint32_t targetGroupId, uint32_t& result);
    // Browsed network entries into a group. Entries already in the tree are
    // left out without failure; `result` holds the new node id per entry
    // (0xFFFFFFFF for one left out or not reached), also after a refusal,
    // since the server keeps what it inserted before it.
    bool DragDropNetworkNodes(uint32_t targetGroupId, const std::vector<uint32_t>& networkIds,
                              std::vector<uint32_t>& result);
    bool InsertComputerNode(uint32_t parentId, const std::wstring& name, const std::wstring& hostName,
                            uint32_t& newNodeId);
    bool RenameNodeHostName(uint32_t nodeId, const std::wstring& hostName);
    // The path of node ids from the search root down to the match.
    bool FindNodeByPattern(uint32_t groupId, const std::wstring& pattern, uint32_t lastFound, int32_t kind,
                           std::vector<uint32_t>& path);
    // The children of a network entry at once; true when the call
    // succeeded, the code is 0 and the attachment parses.
    bool GetNetworkNodeChildrenSyncDime(uint32_t networkNodeId, uint32_t& errorCode, CConfigTree& tree);

    // Computers and their products.
    bool GetNodeProductErrors(uint32_t nodeId, std::vector<uint32_t>& products);
    bool GetNodeProductsVersionInfo(uint32_t nodeId, uint32_t productId, std::vector<CModuleVersionRecord>& records);
    bool GetNodeStatusInfo(uint32_t nodeId, std::vector<CProductStatusRecord>& records);
    bool GetNodeProductStatusInfo(uint32_t nodeId, uint32_t productId, std::vector<CModuleStatusRecord>& records);
    bool GetAllPendingOps(uint32_t nodeId, std::vector<CPendingOpRecord>& records);
    bool TriggerPull(uint32_t nodeId);
    bool GetAutomaticProductInstallationConfig(uint32_t nodeId, AutoProductInstallSettings& settings);
    bool SetAutomaticProductInstallationConfig(uint32_t nodeId, const AutoProductInstallSettings& settings);
    bool GetLogFilesList(uint32_t nodeId, std::vector<CLogFileRecord>& files);
    // The whole text of the server's log of the node (0: the server's own).
    bool GetComputerNodeLogFile(uint32_t nodeId, std::wstring& text);
    // A file of the node's agent stored in the local file.
    bool GetFileFromAgent(uint32_t nodeId, uint32_t productId, const std::wstring& remotePath,
                          const std::wstring& localFile);

    // Virtual groups.
    bool AddVirtualGroup(uint32_t parentId, const VirtualGroupFilterInfo& settings);
    bool GetVirtualGroup(uint32_t nodeId, VirtualGroupFilterInfo& settings);
    bool ModifyVirtualGroup(uint32_t nodeId, const VirtualGroupFilterInfo& settings);

    // Events.
    bool GetEvhostNoFilter(std::vector<CEventRecord>& events);
    bool GetEvhostFilterEntity(uint32_t entityId, std::vector<CEventRecord>& events);
    bool GetEvhostFilterLevel(uint32_t level, std::vector<CEventRecord>& events);
    bool GetEvhostFilterProductID(uint32_t productId, std::vector<CEventRecord>& events);
    bool GetEvhostFilterString(const std::wstring& filter, std::vector<CEventRecord>& events);
    bool EvhostDeleteReports(std::vector<uint32_t> eventIds);

    // Reports.
    bool GetReportTemplateInfo(uint32_t nodeId, uint32_t softwareId, bool fromAllPlugins,
                               std::vector<ReportTemplateInfoRecord>& records);
    bool GetReportTemplates(std::vector<ReportTemplateRecord>& records);
    bool AddReportTemplate(const ReportTemplateRecord& record, int32_t& newTemplateId);
    bool ModifyTemplate(int32_t templateId, const ReportTemplateRecord& record);
    bool GetReports(int32_t templateId, std::vector<ReportRecord>& records);
    bool GetReportData(int32_t templateId, int32_t reportDataId, ReportDataRecord& record);
    bool DeleteReports(int32_t templateId, const std::vector<int32_t>& reportDataIds);
    // The report as HTML in the target file; then every additional file
    // the server names, written under that relative name below the data
    // directory (subdirectories made; a name with a root, a drive, a colon
    // or ".." is passed over and logged), their paths appended. Files are
    // written 0600 under a temporary name and renamed. A failed call ends
    // the fetch (files written stay).
    bool GetReportAsHtml(int32_t templateId, int32_t reportDataId, const std::wstring& targetPath,
                         const std::vector<int32_t>& rowOrder, std::vector<std::wstring>& additionalFiles);

    // Tasks.
    bool GetTasks(int32_t taskType, std::vector<CTaskRecord>& tasks);
    bool GetCommandTasks(uint32_t nodeId, std::vector<CTaskRecord>& tasks);

    // Product commands (the GUI plug-in host's command verb). The commands
    // of the products of any of the nodes are appended (failures are logged
    // without a box: it runs while a menu is built); the parameter tree
    // of one of them replaces the tree given (a reply that does not parse:
    // false); a command goes to the nodes with its parameter tree.
    bool GetNodesCommands(const std::vector<uint32_t>& nodeIds, std::vector<CNodeCommandRecord>& commands);
    bool GetNodesCommand(const std::vector<uint32_t>& nodeIds, uint32_t softwareId, uint32_t commandId,
                         CConfigTree& parameters);
    // The same with the product's command list of the reply (empty when
    // the reply has none).
    bool GetNodesCommand(const std::vector<uint32_t>& nodeIds, uint32_t softwareId, uint32_t commandId,
                         CConfigTree& parameters, ConfigurationRecord& commandList);
    bool SendCommandAsyncNodes(const std::vector<uint32_t>& nodeIds, uint32_t softwareId,
                               const CConfigTree& parameters);
    bool ModifyTask(uint32_t nodeId, uint32_t taskId, const CTaskRecord& task);
    // Adds the task to each of the nodes as a task of the product; store
    // false only checks the rights.
    bool AddTask(const std::vector<uint32_t>& nodeIds, uint32_t softwareId, const CTaskRecord& task, bool store = true);

    // A product's data sets of a node for the node verbs: the description
    // of its set-up, configuration or modify data with the parent's tree
    // (what the node inherits), the node's complete tree and its own keys.
    // A reply code other than 0 is reported; a tree that does not parse
    // gives false (reported). An absent tree is an empty one.
    bool GetNodeSetupData(uint32_t nodeId, uint32_t productId, ConfigurationRecord& description,
                          CConfigTree& parentTree, CConfigTree& completeTree, CConfigTree& ownTree);
    bool GetNodeConfigData(uint32_t nodeId, uint32_t productId, ConfigurationRecord& description,
                           CConfigTree& parentTree, CConfigTree& completeTree, CConfigTree& ownTree);
    bool GetNodeModifyData(uint32_t nodeId, uint32_t productId, ConfigurationRecord& description,
                           CConfigTree& parentTree, CConfigTree& completeTree, CConfigTree& ownTree);
    // The nodes' own keys of a product stored on the server; the agents
    // get a configuration with UpdateComputerConfig, a set-up with
    // InstallComputers (over the client administrator's account) and a
    // modification with ModifyComputers.
    bool SetNodesSetupData(const std::vector<uint32_t>& nodeIds, uint32_t productId, const CConfigTree& ownTree);
    bool SetNodesConfigData(const std::vector<uint32_t>& nodeIds, uint32_t productId, const CConfigTree& ownTree);
    bool UpdateComputerConfig(const std::vector<uint32_t>& nodeIds, uint32_t productId);
    bool InstallComputers(const std::wstring& login, const std::wstring& password, const std::vector<uint32_t>& nodeIds,
                          uint32_t productId);
    bool ModifyComputers(const std::vector<uint32_t>& nodeIds, uint32_t productId, const CConfigTree& ownTree);
    bool AddImportTask(const CImportSettingsRecord& settings, const CTaskRecord& task);

    // Imports: the server's add and remove records are appended to nodes.
    bool ImportNetworkNeighbourhood(std::vector<AddRemoveNodeRecord>& nodes, int32_t setting);
    bool ImportADS(int32_t setting, std::vector<AddRemoveNodeRecord>& nodes);
    // False without a server call when the file cannot be read or is empty.
    bool ImportHostList(const std::wstring& path, std::vector<AddRemoveNodeRecord>& nodes);
    bool AddRemoveComputers(const std::vector<AddRemoveNodeRecord>& nodes, bool doMove);

    // Software files. The server sends a file only when its MD5 differs
    // from the known one; it goes to target + ".tmp" and replaces the
    // target when it is not empty (changed). Failures are logged without a
    // box.
    bool GetCheckSoftwareFile(uint32_t productId, int32_t kind, const std::wstring& knownMd5,
                              const std::wstring& targetPath, bool* changed);
    // Uploads a package file; the added package's record and whether a
    // package of that id was there before.
    bool AddSoftwarePackage(const std::wstring& path, console::CSoftwarePackageInfo& added, bool& replaced);

    // A static configuration of the server (0: its own) in the XML form of
    // the configuration tree; a reply that does not parse gives false and
    // leaves the tree. Both refresh the cached server options from the
    // tree's "server.general" section (present keys only).
    bool GetStaticConfig(int selector, CConfigTree& tree);
    bool SetStaticConfig(int selector, const CConfigTree& tree);
    struct ServerOptions {
        bool pullSync = false;              // enable_pull_sync
        bool minimizeRefresh = false;       // minimize_refresh
        bool automaticPackageSync = false;  // gux_automatic_package_sync
        bool manualNodeDbSave = false;      // manual_nodedb_save_enable
    };
    const ServerOptions& GetServerOptions() const { return m_options; }

    // The repository's packages in the server's order, appended; an answer
    // that does not parse is reported and gives false.
    bool GetAllSoftware(std::vector<console::CSoftwarePackageInfo>& packages);

    // The number of calls that re-attached the session (for the log and
    // tests).
    int ReattachCount() const { return m_reattachCount; }

    // Copy files and configuration profiles.
    //
    // The profiles that the configuration template of the product declares,
    // as (profile name, profile label) in the server's order; a profile's
    // sections are named "[" profile name "]" and the section's own name.
    bool GetProfileInfo(uint32_t productId, std::vector<std::pair<std::wstring, std::wstring>>& profiles);
    // Copies local files into the folder of the product (the agent's: 3)
    // on the computers at and below the nodes. The files become a temporary
    // software entry "Temporary Software Entry" of the server
    // (InsertTempSoftware; per file PrepareSendTempSoftware and
    // SendTempSoftware on one connection, the file streamed as the
    // attachment; TempSoftwareComplete), which CopyFilesToComputers then
    // hands to the computers with the command line (the target directory,
    // "\\" and the file to run: nothing runs when that part is empty) and
    // its parameters. Every file is checked first: one that cannot be read,
    // or two of the same name (the second would replace the first on the
    // computers), stop it before any request. A refused step is reported
    // and gives false.
    bool CopyFilesToComputers(uint32_t productId, const std::vector<std::wstring>& files,
                              const std::vector<uint32_t>& nodeIds, const std::wstring& commandLine,
                              const std::wstring& parameters);
    // Starts the update of a product on every computer at or below the node
    // that has it (the root group, id 0, for the whole tree).
    bool UpdateProduct(uint32_t nodeId, uint32_t productId);

private:
    // The common frame of a wrapper: false without a connection; under the
    // lock: data cleared, re-attached when the connection went; call(soap,
    // endpoint) gives the runtime status; a failure is reported (unless
    // silent) and gives false. On the user-interface thread it runs through
    // RunOffUiThread.
    template <class Call>
    bool Run(const char* operation, Call&& call, bool silent = false);
    template <class Call>
    bool RunLocked(const char* operation, Call& call, bool silent);
    // On the user-interface thread: the work runs on a worker while the
    // host's wait loop keeps the console painted, under the wait cursor,
    // with asynchronous changes held until the caller has its answer; the
    // message boxes the work raised are shown afterwards, on this thread.
    // On any other thread (and without a host) the work runs at once. A
    // call made while another one waits (a timer's, a posted task's) waits
    // for the lock on its own worker, so the loop goes on.
    static void RunOffUiThread(const std::function<void()>& work);
    bool LoginLocked(const std::wstring& user, const std::wstring& password);
    // A wrapper whose answer is one text.
    template <class Call>
    bool FetchText(const char* operation, std::wstring& out, Call&& call);
    template <class Response, class Call>
    bool FetchTree(const char* operation, CConfigTree& tree, Call&& call);
    bool EnsureAttachedLocked();
    void ReportLocked(struct soap* soap, bool silent);
    // A result code of the server other than 0 reported as a failure.
    bool CheckResultCode(const char* operation, uint32_t code);
    // The common part of the three data-set readers.
    template <class Call>
    bool ReadNodeDataSet(const char* operation, ConfigurationRecord& description, CConfigTree& parentTree,
                         CConfigTree& completeTree, CConfigTree& ownTree, Call&& call);
    template <class Call>
    bool WriteNodeDataSet(const char* operation, const CConfigTree& tree, Call&& call);

    ServerConnectionSettings m_settings;
    mutable std::mutex m_mutex;
    struct soap* m_soap = nullptr;
    std::string m_endpoint;
    bool m_loggedIn = false;
    uint32_t m_sessionId = 0;
    int m_reattachCount = 0;
    std::wstring m_lastError;
    ServerOptions m_options;
};

// The command tasks of all the nodes, for the names a new command task must
// not take; false (the connection has reported why) at the first node that
// fails.
bool FetchCommandTasks(CServerConnection* connection, const std::vector<uint32_t>& nodeIds,
                       std::vector<CTaskRecord>& tasks);
