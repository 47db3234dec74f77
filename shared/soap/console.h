// Console operations of the management server: unprefixed, unqualified request elements.
//
// soapcpp2 rules used throughout the operation headers:
// - each function is one operation; its parameters are the request's children in order,
//   the last parameter is the response;
// - an output of a plain value, text or list answers <operationResponse> with that child;
// - an output of an unprefixed record (or response record) answers with the record's own
//   element, `struct empty *` answers <empty/> (the build rewrites the generated wrappers,
//   see gen_handlers.py);
// - `char *` and pointers are optional values, `std::string` and values are always written,
//   `std::vector<T>` is a list, `std::vector<T> *` an optional list.

// ---- Login, session and connection ----

int InitServer4(char *szFrontendVersion, char *szUserName, char *szUserPassword,
                xsd__unsignedLong &ulSessionID);
int InitServer3(char *szUserName, char *szUserPassword, xsd__unsignedLong &ulSessionID);
int InitServer2(char *szUserName, char *szUserPassword, xsd__unsignedLong &ulSessionID);
int InitServer(char *szUserName, char *szUserPassword, xsd__unsignedLong &ulErrorCode);
int ReInitServer2(xsd__unsignedLong ulSessionID, struct empty *out);
int ReInitServer(struct empty *out);
int DeInitServer(xsd__unsignedLong &ulErrorCode);
int TerminateSyncConnection(struct empty *out);
int TerminateAsyncConnection(struct empty *out);
int InitAsyncServer(xsd__unsignedLong ulSessionID, struct empty *out);
int GetAsyncReplyDime(CBinaryRet &result);
int GetFrontendWarnings(std::vector<std::string> &cWarnings);
int Test(xsd__unsignedLong ulValue, xsd__unsignedLong &ulErrorCode);

// ---- User accounts and access rights ----

int GetCurrentUserAccountID(xsd__unsignedInt &iAccountID);
int GetUserPermissions(std::string &cPermissions);
int SetCurrentUserPassword(char *szOldPassword, char *szPassword, xsd__unsignedLong &ulErrorCode);
int GetUserAccounts(CSoapUserAccountListResponse &result);
int AddUserAccount(CSoapUserAccount *pcAccountData, char *pcPassword, struct empty *out);
int ModifyUserAccount(xsd__unsignedLong ulAccountID, CSoapUserAccount *pcAccountData,
                      struct empty *out);
int DeleteUserAccount(xsd__unsignedLong ulAccountID, struct empty *out);
int SetAccountPassword(xsd__unsignedLong ulAccountID, char *pcPassword, struct empty *out);
int GetNodesPermissions(std::vector<DWORD> cNodeIds, std::string &cCurUserPermissions);
int GetNodeUserPermissions(xsd__unsignedLong ulNodeID,
                           CSoapNodeUserPermissionListResponse &result);
int SetNodeUserPermissions(xsd__unsignedLong ulNodeID, CSoapNodeUserPermissionList *pcData,
                           struct empty *out);

// ---- Versions and static configurations ----

/// The versions of the server's modules and of the event manager's.
struct AllVersionInfoResponse
{
    VersionInfoArray mcServerVersions;
    VersionInfoArray mcEvhostVersions;
};

int GetServerVersionInfo(VersionInfo &result);
int GetAllVersionInfo(struct AllVersionInfoResponse &result);
int GetStaticConfig(xsd__unsignedLong ulID, struct CCompleteConfigData &result);
int SetStaticConfig(xsd__unsignedLong ulID, CSoapDynamicByteArray *pcData, struct empty *out);

// ---- Server maintenance, log files and agent files ----

struct BackupServerResponse
{
    struct xsd__base64Binary cServerBackupFile;
};

struct GetComputerNodeLogFileResponse
{
    struct xsd__base64Binary cRet;
};

int RestartServer(xsd__int iEntityID, struct empty *out);
int BackupServer(struct BackupServerResponse &result);
int SaveNodeDB(struct empty *out);
int UpdateServer(struct empty *out);
int UpdateAll(struct empty *out);
int GetLogFilesList(DWORD ulNodeID, LogFileArrayResponse &result);
int GetComputerNodeLogFile(xsd__unsignedLong ulNodeID,
                           struct GetComputerNodeLogFileResponse &result);
int GetFileFromAgent(xsd__unsignedLong ulNodeID, DWORD ulSoftwareNodeID, char *szFileName,
                     CBinaryRet &result);

// ---- Reading the node tree ----

struct GetNodeInfoResponse
{
    struct xsd__base64Binary cSoapArray;
};

struct GetGroupNodeChildrenResponse
{
    struct xsd__base64Binary cSoapArray;
};

int GetNodeInfo(xsd__unsignedLong ulID, struct GetNodeInfoResponse &result);
int GetGroupNodeChildren(xsd__unsignedLong ulID, struct GetGroupNodeChildrenResponse &result);
int GetNodeName(xsd__unsignedLong ulID, char *&szName);
int GetNodeHostName(xsd__unsignedLong ulID, char *&szName);
int GetNodePath(xsd__unsignedLong ulID, std::vector<DWORD> &cNodeIds);
int GetNodeIDFromDisplayName(std::string displayName, DWORD &nodeID);
int FindNodeByName(std::string nodeName, std::vector<xsd__uint> *&ret);
int FindNodeByPattern(xsd__unsignedLong ulGroupID, std::string pattern,
                      xsd__unsignedLong ulLastFoundNodeID, xsd__int searchDirection,
                      std::vector<xsd__uint> *&ret);
int GetNodeStatusInfo(xsd__unsignedLong ulNodeID, std::vector<ProductStatus> *&cProductStatusInfo);
int GetNodeProductStatusInfo(xsd__unsignedLong ulNodeID, DWORD ulSoftwareID,
                             std::vector<ModuleStatus> *&cModuleStatusInfo);
int GetGroupComputerInfo(std::vector<DWORD> cNodeIds, CGroupComputerInfo &result);

// ---- Changing the node tree ----

int InsertGroupNode(xsd__unsignedLong ulParentNodeID, char *szNewNodeName,
                    CSoapNodeIDAndError &result);
int InsertComputerNode(xsd__unsignedLong ulParentNodeID, char *szNewNodeName,
                       char *szNewNodeNetName, CSoapNodeIDAndError &result);
int CheckInsertComputerNode(xsd__unsignedLong ulParentNodeID, char *szNewNodeName,
                            char *szNewNodeNetName, struct empty *out);
int DeleteNode(xsd__unsignedLong ulID, xsd__unsignedLong &ulErrorCode);
int DeleteNodes(CSoapNodeIDs cNodeIDs, xsd__unsignedLong &ulErrorCode);
int MoveNode(xsd__unsignedLong ulNodeID, xsd__unsignedLong ulNewParentID,
             xsd__unsignedLong &ulErrorCode);
int MoveNodes(CSoapNodeIDs cSourceNodeIDs, xsd__unsignedLong ulNewParentID,
              xsd__unsignedLong &ulErrorCode);
int RenameNode(xsd__unsignedLong ulID, char *szNewName, xsd__unsignedLong &ulRet);
int RenameNodeHostName(xsd__unsignedLong ulID, char *szNewHostName, struct empty *out);

// ---- Network browsing ----

int GetNetworkNodeChildrenSync(xsd__unsignedLong ulID, CSoapDynamicByteArray &result);
int GetNetworkNodeChildrenSyncDime(xsd__unsignedLong ulID, CBinaryRet &result);
int GetNetworkNodeChildrenAsync(xsd__unsignedLong ulID, xsd__unsignedLong &ulErrorCode);
int ChangeNetworkSettings(xsd__boolean bDisplayIps, struct empty *out);
int DragDropNetworkNode(xsd__unsignedLong ulDestinationGroupID,
                        xsd__unsignedLong ulSourceNetworkID, CSoapNodeIDAndError &result);
int DragDropNetworkNodes(xsd__unsignedLong ulDestinationGroupID, CSoapNodeIDs cNetworkNodeIDs,
                         CSoapNodeIDs &result);

// ---- Imports ----

int ImportADS(xsd__int eAddInfo, std::vector<CAddRemoveNodeInfo> *&ret);
int GetADSStructureData(std::vector<SoapOUListEntry> *&ret);
int PrepareImportHostList(char *pcFileName, struct empty *out);
int ImportHostList(struct xsd__base64Binary cData, char *pcFileName,
                   std::vector<CAddRemoveNodeInfo> *&ret);
int ImportNetworkNeighbourhood(xsd__boolean importAll, std::vector<CAddRemoveNodeInfo> *&ret);
int AddRemoveComputers(std::vector<CAddRemoveNodeInfo> *pcAddRemoveNodeInfo, xsd__boolean doMove,
                       struct empty *out);

// ---- Virtual groups, IP filters and resets ----

int GetVirtualGroup(DWORD ulVirtGroupID, struct CSoapVirtualGroupFilter &result);
int AddVirtualGroup(DWORD ulNodeID, struct CSoapVirtualGroupFilter *newGroupFilter,
                    struct empty *out);
int ModifyVirtualGroup(DWORD ulVirtGroupID, struct CSoapVirtualGroupFilter *changedGroupFilter,
                       struct empty *out);
int GetGroupIPFilterString(DWORD ulGroupID, char *&pcFilter);
int SetGroupIPFilterString(DWORD ulGroupID, char *pcFilter, struct empty *out);
int ResetAllChildren(std::vector<DWORD> cNodeIds, xsd__unsignedLong ulSoftwareNodeID,
                     struct empty *out);

// ---- Error states, computer queries and pending operations ----

int GetNodeErrorStateInfo(std::vector<DWORD> cNodeIds, xsd__unsignedLong ulProductID,
                          CSoapNodeErrorStateInfoListResponse &result);
int GetNodeProductErrors(DWORD ulNodeID, std::vector<DWORD> &cErronousProducts);
int ResetErrorState(DWORD ulNodeID, DWORD ulProductID, DWORD ulErrorID, struct empty *out);
int GetComputerInfoAsync(xsd__unsignedLong ulID, xsd__boolean bNetworkOrGroup,
                         xsd__unsignedLong &ulErrorCode);
int GetComputerInfoAsyncExt(xsd__unsignedLong ulNodeID, char *cLogin, char *cPassword,
                            struct empty *out);
int GetComputerInfoAsyncExt2(xsd__unsignedLong ulNodeID, char *cLogin, char *cPassword,
                             struct empty *out);
int TriggerPull(xsd__unsignedLong ulID, struct empty *out);
int GetAllPendingOps(xsd__unsignedLong ulNodeID, CSoapServerPendingOpDatasResponse &result);
int DeletePendingOp(xsd__unsignedLong ulNodeID, xsd__unsignedLong ulPendingOpID,
                    struct empty *out);

// ---- Setup and configuration data of products on nodes ----

int GetNodeSetupData(xsd__unsignedLong ulNodeID, xsd__unsignedLong ulSoftwareNodeID,
                     struct CCompleteConfigData &result);
int GetNodeConfigData(xsd__unsignedLong ulNodeID, xsd__unsignedLong ulSoftwareNodeID,
                      struct CCompleteConfigData &result);
int GetNodeModifyData(xsd__unsignedLong ulNodeID, xsd__unsignedLong ulSoftwareNodeID,
                      struct CCompleteConfigData &result);
int SetNodesSetupData(std::vector<DWORD> cNodeIds, xsd__unsignedLong ulSoftwareNodeID,
                      CSoapDynamicByteArray cData, xsd__unsignedLong &ulErrorCode);
int SetNodesConfigData(std::vector<DWORD> cNodeIds, xsd__unsignedLong ulSoftwareNodeID,
                       CSoapDynamicByteArray cData, xsd__unsignedLong &ulErrorCode);
int ModifyComputers(std::vector<DWORD> cNodeIds, xsd__unsignedLong ulSoftwareNodeID,
                    CSoapDynamicByteArray cData, struct empty *out);
int GetProfileInfo(xsd__unsignedLong ulSoftwareNodeID, std::vector<ProfileInfo> &ret);
int CopyProductSettings(xsd__unsignedLong ulSoftwareNodeIDSrc,
                        xsd__unsignedLong ulSoftwareNodeIDDest, struct empty *out);
int HasProductSettings(DWORD ulSoftwareID, xsd__boolean &ret);
int RemoveProductSettings(DWORD ulSoftwareID, struct empty *out);
int GetAutomaticProductInstallationConfig(DWORD ulNodeID,
                                          struct NodeProductInstallationConfig &result);
int SetAutomaticProductInstallationConfig(DWORD ulNodeID,
                                          struct NodeProductInstallationConfig *config,
                                          struct empty *out);

// ---- Software information, commands, installation ----

int GetNodesSoftwareInfo(std::vector<DWORD> cNodeIds, xsd__boolean ignorePendingOps,
                         CSoftwareInfoResponse &result);
int GetModifyableSoftware(std::vector<DWORD> &cModifyableSoftwareIDs);
int GetNodeProductsVersionInfo(xsd__unsignedLong ulID, xsd__unsignedLong ulProductID,
                               VersionInfoArrayResponse &result);
int GetNodesCommand(std::vector<DWORD> cNodeIds, xsd__unsignedLong ulSoftwareNodeID,
                    xsd__unsignedLong ulCommandID, struct CConfigData &result);
int GetNodesCommands(std::vector<DWORD> cNodeIds, struct CNodeCommands &result);
int SendCommandAsync(xsd__unsignedLong ulNodeID, xsd__unsignedLong ulSoftwareID,
                     CSoapDynamicByteArray cTempData, xsd__unsignedLong &ulErrorCode);
int SendCommandAsyncNodes(CSoapNodeIDs cNodes, xsd__unsignedLong ulSoftwareID,
                          CSoapDynamicByteArray cTempData, xsd__unsignedLong &ulErrorCode);
int SendTempSync(xsd__unsignedLong ulNodeID, xsd__unsignedLong ulSoftwareID,
                 CSoapDynamicByteArray cTempData, CSoapDynamicByteArray &result);
int InstallComputers(char *szLogin, char *szPassword, CSoapNodeIDs cNodes,
                     xsd__unsignedLong ulSoftwareID, xsd__unsignedLong &ulRet);
int UnInstallComputers(CSoapNodeIDs cNodes, xsd__unsignedLong ulSoftwareID,
                       xsd__unsignedLong &ulRet);
int UpdateComputerConfig(CSoapNodeIDs cNodes, xsd__unsignedLong ulSoftwareID,
                         xsd__unsignedLong &ulErrorCode);

// ---- Software repository ----

struct GetCheckSoftwareFileResponse
{
    struct xsd__base64Binary cFile;
};

int GetAllSoftware(xsd__boolean bThrowIfLocked, CSoapDynamicByteArray &result);
int DeleteSoftware(xsd__unsignedLong ulID, xsd__unsignedLong &ulRet);
int ChangeSoftwarePackage(xsd__unsignedLong ulSoftwareNodeID, CSoapSoftware *pcSoftware,
                          struct empty *out);
int UpdateSoftware(xsd__unsignedLong ulSoftwareNodeID, struct empty *out);
int GetCheckSoftwareFile(DWORD ulSoftwareID, xsd__int iWhichFile, std::string cExistingHash,
                         struct GetCheckSoftwareFileResponse &result);
int InsertTempSoftware(CSoapSoftware *pcSoftware, CSoapNodeIDAndError &result);
int PrepareSendTempSoftware(xsd__unsignedLong ulSoftwareNodeID, char *szFileName,
                            xsd__unsignedLong &ulRet);
int SendTempSoftware(xsd__unsignedLong ulSoftwareNodeID, char *szFileName,
                     struct xsd__base64Binary cData, xsd__unsignedLong &ulRet);
int TempSoftwareComplete(xsd__unsignedLong ulSoftwareNodeID, xsd__unsignedLong &ulRet);
int PrepareAddSoftwarePackage(char *szFileName, struct empty *out);
int AddSoftwarePackage(char *szFileName, struct xsd__base64Binary cData, CSoapSoftware &result);

// ---- Files to the server and on to computers ----

int PrepareCopyFileToComputers(DWORD ulSoftwareID, char *pcFileName, DWORD &ulFileID);
int CopyFileToComputers(std::vector<DWORD> cNodeIds, DWORD ulSoftwareID, DWORD ulFileID,
                        char *pcFileName, struct xsd__base64Binary cData, struct empty *out);
int CopyFilesToComputers(CSoapNodeIDs cNodeIDs, xsd__unsignedLong ulProductID,
                         xsd__unsignedLong ulTempSoftwareID, char *pcFileName,
                         char *pcCommandLine, xsd__unsignedLong &ulRet);
int PrepareSendSSHKeyFile(std::string cPassword, char *&cKeyIdentifier);
int SendSSHKeyFile(char *cKeyIdentifier, struct xsd__base64Binary cData, struct empty *out);

// ---- Report templates and reports ----

struct GetReportAsHtmlResponse
{
    struct xsd__base64Binary cHtmlReport;
};

struct GetAdditionalHtmlFileResponse
{
    struct xsd__base64Binary cAddFile;
};

int GetReportTemplateInfo(xsd__unsignedLong ulNodeID, xsd__unsignedLong ulSoftwareID,
                          xsd__boolean bFromAllPlugins,
                          CSoapServerReportTemplateInfosResponse &result);
int GetReportTemplates(CSoapReportTemplateDatasResponse &result);
int AddReportTemplate(CSoapReportTemplateData *pcSoapTemplate, xsd__int &iNewTemplateID);
int RenameReportTemplate(xsd__int iReportTemplateID, char *pcNewName, struct empty *out);
int DeleteReportTemplate(xsd__int iReportTemplateID, struct empty *out);
int ModifyTemplate(xsd__int iReportTemplateID, CSoapReportTemplateData *pcTemplateData,
                   struct empty *out);
int GetReports(xsd__int iReportTemplateID, CSoapServerReportDatasResponse &result);
int GetReportData(xsd__int iReportTemplateID, xsd__int iReportID, CSoapReportData &result);
int DeleteReports(xsd__int iReportTemplateID, std::vector<xsd__int> *pcReportIds,
                  struct empty *out);
int GetReportAsHtml(xsd__int iReportTemplateID, xsd__int iReportID,
                    std::vector<xsd__int> *pcReportOrder, struct GetReportAsHtmlResponse &result);
int GetAdditionalHtmlFileName(xsd__int iFileIndex, std::string &cFileName);
int GetAdditionalHtmlFile(xsd__int iFileIndex, struct GetAdditionalHtmlFileResponse &result);
int Evhost_DeleteReports(std::vector<xsd__int> *evids, struct empty *out);
int Evhost_DeleteAllReports(struct empty *out);

// ---- Tasks ----

int AddTask(CSoapNodeIDs cNodes, DWORD ulSoftwareNodeID, Task cNewTask,
            xsd__boolean bIsServerOrAgentTask, struct empty *out);
int GetTasks(xsd__int taskType, ExtTaskArrayResponse &result);
int GetCommandTasks(xsd__unsignedLong ulNodeID, ExtTaskArrayResponse &result);
int DeleteTask(xsd__unsignedLong ulNodeID, xsd__unsignedInt uiTaskID,
               xsd__boolean bIsServerOrAgentTask, struct empty *out);
int ModifyTask(xsd__unsignedLong ulNodeID, xsd__unsignedInt uiTaskID, Task cNewTaskData,
               struct empty *out);
int ExecuteTask(xsd__unsignedLong ulNodeID, xsd__unsignedInt uiTaskID, struct empty *out);
int AddImportTask(Task *cNewTask, struct SoapImportConfig *importConfig, struct empty *out);
int AddSWReposUpdateTask(Task *cNewTask, struct empty *out);
int AddSWReposProductUpdateTask(Task *cNewTask, DWORD ulSoftwareNodeID, struct empty *out);
int AddServerCheckUpdateTask(Task *cNewTask, struct empty *out);

// ---- Update-mirror settings ----

int GetGuxs(std::vector<std::string> *&servers);
int GetVekDefaultGux(char *&defaultGux);
int SetVekDefaultGux(char *defaultGux, struct empty *out);
int GetVekFrontendUpdateUrl(char *&frontendUpdateUrl);
int SetAutomaticUpdateModeNodeSettings(DWORD ulNodeID, xsd__boolean inherit,
                                       xsd__boolean useTestMode, std::string selectedServer,
                                       struct empty *out);
int GetAutomaticUpdateModeNodeSettings(DWORD ulNodeID, AutomaticUpdateModeSettings &result);
int GuxGuiGetConfig(Configuration &result);
int GuxGuiSetConfig(Configuration *guiConfig, struct empty *out);
int UpdateProduct(DWORD ulNodeID, DWORD ulProductID, struct empty *out);
int SynchronizeGuxPackages(char *serverName, struct empty *out);
int CheckDefaultGuxHasUpdateFilesForProduct(DWORD ulProductID, struct empty *out);
int GetGuxIsUsed(char *guxName, xsd__boolean &isUsed);
int GetGuxIsRunning(char *guxName, xsd__boolean &isRunning);
