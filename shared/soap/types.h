// Wire schema: value types, enumerations and records shared by every service.
//
// This is a soapcpp2 interface header (imported by enterprise.h), not a C++ header:
// C++ code includes the generated "enterpriseH.h".
//
// How operations (console.h, server.h, agent.h, evhost.h, gux.h) use these types
// -----------------------------------------------------------------------------------
// * An operation whose only output parameter is an unprefixed struct or class answers with
//   that type's own element, named after the type (the operation half of the build rewrites
//   the generated server and client code so; soapcpp2 alone would wrap it as
//   <OpResponse><out>):
//       int TerminateSyncConnection(struct empty *out);           // <empty/>
//       int GetUserAccounts(CSoapUserAccountListResponse &out);  // <CSoapUserAccountListResponse><return>
//       int GUX__getUpdateSchedule(Task &out);                   // <Task>, the task's own fields
//   Most records here are classes (member soap_serialize/soap_put/soap_in, free soap_get_T);
//   the plain structures (SoapImportConfig, CSoapVirtualGroupFilter, CCompleteConfigData,
//   CConfigData, CNodeCommands, CSoftwareConfigRet, NodeProductInstallationConfig) and
//   `empty` have free soap_serialize_T/soap_put_T/soap_get_T.
//   Never write `int Op(void);` (a one-way operation without any response).
// * Field and parameter names: a single underscore is written as a hyphen
//   (m_ReportStart -> "m-ReportStart"), a trailing underscore is dropped (return_ -> "return").
// * Value types: only the typedefs below (never long, time_t or struct tm); texts that are
//   "one" are std::string, optional texts char*; lists std::vector<T>, optional lists
//   std::vector<T>*; byte and number lists `int __sizeX; T *X;`.
// * Enumerations are 32-bit ints with the serializers of EnumSerializers.cpp; the C++
//   names of their values are in WireEnums.h. The optional enumeration is `RepLevel *lvl`.
// * Records whose defaults in code differ from those of a record read from the wire
//   (Configuration, Parameter, EventFilter, Task, ExtTask) declare their constructor here;
//   it is defined in the record's own .cpp. Member initialisers give the read defaults.

#include "WireEnums.h"

// ---- value types ------------------------------------------------------------------------

typedef char          xsd__byte;
typedef unsigned char xsd__unsignedByte;
typedef int           xsd__int;
typedef int           xsd__long;            // 32-bit on the wire
typedef unsigned int  xsd__unsignedInt;
typedef unsigned int  xsd__uint;            // the schema's own type name "xsd:uint"
typedef unsigned int  xsd__unsignedLong;    // 32-bit on the wire
typedef unsigned int  DWORD;
typedef int           xsd__dateTime;        // signed 32-bit seconds since 1970, as digits
typedef bool          xsd__boolean;

// A block of bytes: inline base64 text, or a DIME attachment when id or type is set.
struct xsd__base64Binary
{
    unsigned char *__ptr;
    int __size;
    char *id;
    char *type;
    char *options;
};

// ---- enumerations (serializers in EnumSerializers.cpp) ----------------------------------

extern typedef int EAddRemoveNodeAction;
extern typedef int ESoapNetworkImportSetting;
extern typedef int ESoapADSImportSetting;
extern typedef int ESoapImportType;
extern typedef int EModuleErrorFilter;
extern typedef int EVirtualGroupFilterType;
extern typedef int ESoapNodeErrorLevel;
extern typedef int ProductFileValidationStatus;
extern typedef int ProductFileType;
extern typedef int PendingOperationType;
extern typedef int Agent_ErrorLevel;
extern typedef int EMirroredProductsType;
extern typedef int soapPlatFormID;
extern typedef int soapLanguageID;
extern typedef int soapProcessorType;
extern typedef int ModuleExecutionStatus;
extern typedef int ModuleErrorStatus;
extern typedef int WeekDays;
extern typedef int TaskExecutionState;
extern typedef int TaskPeriodicity;
extern typedef int Enum_1;
extern typedef int RepLevel;
extern typedef int RepAttribute;
extern typedef int configuration_flags;
extern typedef int parameter_flags;
extern typedef int parameter_type;

// ---- the empty response ----------------------------------------------------------------
// The answer of every operation that returns nothing: the unqualified element "empty".

struct empty { };

// ---- shared records ---------------------------------------------------------------------

class parameter_position
{
public:
    xsd__uint x;
    xsd__uint y;
};

class Parameter
{
public:
    xsd__uint id;
    parameter_type type;
    std::string name;
    std::string label;
    std::string value;
    std::string help;
    std::string err;
    parameter_flags flags;               // made in code: READ-WRITE; read: READ-ONLY
    parameter_position position;
    std::string listelements;
    xsd__uint min_val;
    xsd__uint max_val;
    std::string validation;
    std::string subsection;
    Parameter();
};

class Section
{
public:
    std::vector<Parameter> *parameters;
    std::string name;
    std::string label;
    std::string help;
    std::string profileLabel;
};

class Configuration
{
public:
    std::vector<Section> *sections;
    std::string name;
    configuration_flags flags;           // made in code: configuration-na; read: configuration-empty
    Configuration();
};

class CommandParam
{
public:
    std::string name;
    std::string value;
};

class Command
{
public:
    std::string name;
    std::vector<CommandParam> parameters;
};

class StringArray
{
public:
    std::vector<std::string> *array;
};

class Task
{
public:
    std::string name;
    xsd__uint id;
    Command command;
    TaskPeriodicity periodicity;
    TaskExecutionState state;            // made in code: TASK-EXEC-NOT-TIME; read: TASK-EXEC-SUCCESS
    xsd__dateTime start;                 // made in code: now; read: 0
    xsd__dateTime lastRun;
    std::string username;
    std::string password;
    xsd__uint entity_id;
    xsd__uint userdefinedInterval;
    xsd__uint userdefinedIntervalSeconds;
    WeekDays weekDays;                   // made in code: 127; read: 0
    xsd__dateTime creationTime;
    xsd__boolean doCatchUp = true;
    xsd__int clienttimezoneoffset = -1;
    Task();
};

class TaskArray
{
public:
    std::vector<Task> *array;
};

class RepEntEvent
{
public:
    xsd__uint event_id;
    xsd__uint product_id;
    std::string product_name;
    std::string actor_name;
    RepAttribute event_attribute;
    RepLevel event_level;
    xsd__uint event_type;
    xsd__uint event_subtype;
    xsd__long issue_time;
    std::string msg;
    xsd__uint msg_index;
    std::string p1;
    std::string p2;
    std::string p3;
    std::string p4;
    std::string p5;
    std::string p6;
    std::string p7;
    std::string p8;
};

class EntityInfo
{
public:
    xsd__uint id;
    xsd__uint type;
    std::string name;
    std::string version;
    std::string display_name;
    std::string guid;
    std::vector<xsd__uint> product_ids;
    std::string host;
    std::string ip;
    xsd__uint port;
    xsd__uint os_id;
    std::string os_name;
    xsd__uint connect_time;
};

class EventInfo
{
public:
    RepEntEvent ev;
    EntityInfo ent;
};

class EventFilter
{
public:
    std::vector<xsd__uint> product_ids;
    std::vector<xsd__uint> event_types;
    std::vector<xsd__uint> event_subtypes;
    xsd__long start_time;                // made in code: -1; read: 0
    xsd__long end_time;                  // made in code: -1; read: 0
    EventFilter();
};

class ItemCount
{
public:
    std::string item;
    xsd__uint count;
};

class VersionInfo
{
public:
    std::string componentName;
    std::string version;
    std::string details;
    xsd__uint progid;
};

class OSVersionInfo
{
public:
    xsd__uint id;
    std::string name;
};

class BasicProduct
{
public:
    xsd__uint product_id;
    std::string product_name;
    std::string plugin_name;
    std::string setup_name;
};

class ProductStatus
{
public:
    xsd__int product_id;
    ModuleErrorStatus error_status;
    std::string details;
};

class ModuleStatus
{
public:
    std::string module_name;
    ModuleErrorStatus error_status;
    ModuleExecutionStatus execution_status;
    std::string details;
    xsd__int product_id;
};

class LogFile
{
public:
    std::string owner;
    std::string name;
    xsd__uint size;
    xsd__dateTime date;
    xsd__uint productid;
};

class NodeInfo
{
public:
    xsd__uint id;
    std::string guid;
    std::string display_name;
};

// List wrappers of the shared records.

class RepEntEventArray { public: std::vector<RepEntEvent> *array; };
class EntityInfoArray { public: std::vector<EntityInfo> *array; };
class EventInfoArray { public: std::vector<EventInfo> *array; };
class ItemCountArray { public: std::vector<ItemCount> *array; };
class VersionInfoArray { public: std::vector<VersionInfo> *array; };
class BasicProductArray { public: std::vector<BasicProduct> *array; };
class LogFileArray { public: std::vector<LogFile> *array; };

// Answer wrappers of the shared records.

class ConfigurationResponse { public: Configuration return_; };
class TaskArrayResponse { public: TaskArray return_; };
class OSVersionInfoResponse { public: OSVersionInfo return_; };
class VersionInfoArrayResponse { public: VersionInfoArray return_; };
class BasicProductArrayResponse { public: BasicProductArray return_; };
class BasicProductResponse { public: BasicProduct return_; };
class LogFileArrayResponse { public: LogFileArray return_; };
class ItemCountArrayResponse { public: ItemCountArray return_; };
class EventInfoArrayResponse { public: EventInfoArray return_; };
class EntityInfoArrayResponse { public: EntityInfoArray return_; };

// ---- console records --------------------------------------------------------------------

class CSoapNodeIDAndError
{
public:
    xsd__unsignedLong ulNewNodeID;
    xsd__unsignedLong ulErrorCode;
};

class CSoapStringNodeIDAndError
{
public:
    CSoapNodeIDAndError mcNodeIDAndError;
    char *mszString;
};

class CSoapNodeIDs
{
public:
    int __sizepulNodeIDs;
    xsd__unsignedLong *pulNodeIDs;
    xsd__unsignedLong ulError;
};

class CAddRemoveNodeInfo
{
public:
    EAddRemoveNodeAction action;
    std::string nodePath;
    std::string displayName;
    std::string computerHostName;
    DWORD nodeID;
};

class SoapOUListEntry
{
public:
    std::string m_adsPath;
    std::string m_description;
};

struct SoapImportConfig
{
    ESoapImportType importType;
    ESoapADSImportSetting adsImportSetting;
    ESoapNetworkImportSetting networkImportSetting;
};

class CGroupProductsInfo
{
public:
    DWORD mulProductID;
    xsd__int miInstallationCount;
};

class CGroupComputerInfo
{
public:
    xsd__int miComputerCount;
    xsd__int miComputerOnlineCount;
    std::vector<CGroupProductsInfo> mcGroupProductsInfo;
};

struct CSoapVirtualGroupFilter
{
    EVirtualGroupFilterType meFilterType;
    DWORD mulProductID;
    xsd__boolean mbFilterInstalledProduct;
    EModuleErrorFilter meModuleErrorFilterType;
    std::string mcSearchCriteria;
    DWORD mulLastNotificationPeriod;
    std::string mcFilterName;
};

class CSoapNodeErrorStateInfo
{
public:
    std::string mcNodeName;
    xsd__uint muiErrorID;
    xsd__uint muiProductID;
    std::string mcErrorString;
    ESoapNodeErrorLevel meErrorLevel;
    xsd__uint muiNodeID;
    xsd__dateTime mulErrorCreation;
};

class CSoapNodeErrorStateInfoList
{
public:
    std::vector<CSoapNodeErrorStateInfo> *list;
};

class CSoapNodeUserPermission
{
public:
    xsd__uint muiAccountID;
    std::string mcNodeUserPermissions;
};

class CSoapNodeUserPermissionList
{
public:
    std::vector<CSoapNodeUserPermission> *list;
    xsd__boolean bIsInherited;
};

class CSoapUserAccount
{
public:
    xsd__uint muiAccountID;
    std::string mcName;
    std::string mcRealName;
    std::string mcDescription;
    std::string mcEmail;
    DWORD mulLastLogin;
    xsd__boolean mbDisabled;
    std::string mcUserPermissions;
    xsd__int meStatus;
};

class CSoapUserAccountList
{
public:
    std::vector<CSoapUserAccount> *list;
};

class CSoapDynamicByteArray
{
public:
    int __sizepchData;
    xsd__unsignedByte *pchData;
    xsd__unsignedLong ulError;
    xsd__boolean bTerminate;
};

class CInheritableDataRet
{
public:
    CSoapDynamicByteArray mcParentCompleteData;
    CSoapDynamicByteArray mcCompleteData;
    CSoapDynamicByteArray mcDeltaData;
    xsd__unsignedLong ulErrorCode;
};

struct CCompleteConfigData
{
    CInheritableDataRet *mpcInheritableData;
    Configuration *mpcTemplate;
};

struct CConfigData
{
    CSoapDynamicByteArray *mpcCommandData;
    Configuration *mpcTemplate;
};

class CBinaryRet
{
public:
    struct xsd__base64Binary mcData;
    xsd__unsignedLong mulError;
    xsd__boolean mbTerminate;
};

class ProfileInfo
{
public:
    std::string profileName;
    std::string profileLabel;
};

class CNodeCommandInfo
{
public:
    DWORD mulCommandSoftwareID;
    std::string mcCommandName;
    std::string mcCommandLabel;
    std::string mcCommandHelp;
    DWORD mulCommandID;
};

class CSoftwareInfo
{
public:
    std::vector<DWORD> *mpcSoftwareNodesUnion;
    std::vector<DWORD> *mpcSoftwareNodesIntersection;
    std::vector<DWORD> *mpcOsMatchingSoftware;
    xsd__boolean mbComputerOnline;
    xsd__unsignedLong ulError;
};

struct CNodeCommands
{
    std::vector<CNodeCommandInfo> mcCommandInfos;
    CSoftwareInfo mcInstSoftware;
    DWORD mulRet;
};

class CSoftwareConfig
{
public:
    std::string mcViewName;
    std::string mcTemplateFileName;
    xsd__unsignedLong mulID;
};

struct CSoftwareConfigRet
{
    std::vector<CSoftwareConfig> return_;
};

struct NodeProductInstallationConfig
{
    std::vector<DWORD> installedSoftware;
    xsd__boolean featureEnabled;
    xsd__boolean inheritFromParent;
    xsd__boolean automaticAgentInstall;
    xsd__boolean automaticProductUninstallation;
};

class AutomaticUpdateModeSettings
{
public:
    std::string m_selectedServer;
    std::vector<std::string> m_serverNames;
    xsd__boolean m_inherit;
    xsd__boolean m_testModeActivated;
    xsd__boolean m_useTestMode;
};

class CSoapSoftware
{
public:
    xsd__unsignedLong mulId;
    std::string mcInstallerFileName;
    std::string mcTemplateFileName;
    std::string mcPluginFileName;
    std::string mcReportLib;
    std::string mcGuiLib;
    std::string mcName;
    xsd__boolean mbWithInstaller;
    xsd__unsignedLong mulMaxCount;
    std::vector<std::string> mcFiles;
    xsd__boolean mbStatic;
    std::string mcPackageVersion;
    xsd__boolean mbHasConfigSettings;
};

class CSoapSoftwareList
{
public:
    std::vector<CSoapSoftware> *array;
};

class CSoapServerPendingOpData
{
public:
    xsd__unsignedLong mulPendingOpID;
    xsd__unsignedLong mulProductID;
    std::string mcComputerName;
    std::string mcAction;
    std::string mcProductName;
    std::string mcRemarks;
    std::string mcComputerDisplayName;
    xsd__unsignedLong mulNodeID;
    xsd__unsignedLong mulCreationTime;
};

class CSoapServerPendingOpDatas
{
public:
    std::vector<CSoapServerPendingOpData> *array;
};

class PendingOpInfo
{
public:
    xsd__uint pendingOpID;
    PendingOperationType type;
    xsd__uint productid;
    Configuration configData;
    Configuration setupData;
    Command commandData;
    std::string updateUrl;
    std::string fileName;
    std::string fileParams;
    std::vector<std::string> fileList;
};

class CSoapServerReportTemplateInfo
{
public:
    xsd__int m_InfoID;
    std::string m_InfoName;
    std::string m_InfoDescription;
    xsd__boolean m_hasTimeframe;
    xsd__int m_SoftwarePackageID;
};

class CSoapServerReportTemplateInfos
{
public:
    std::vector<CSoapServerReportTemplateInfo> *array;
};

class CSoapReportTemplateData
{
public:
    xsd__int SoftwarePackageID;
    xsd__int TemplateID;
    std::string TemplateName;
    xsd__int ServerGroupID;
    std::string ServerGroupName;
    xsd__int InfoID;
    xsd__unsignedLong Timeframe;
    xsd__long StartTime;
    xsd__int ScheduleType;
    xsd__boolean HasReports;
};

class CSoapReportTemplateDatas
{
public:
    std::vector<CSoapReportTemplateData> *array;
};

class CSoapServerReportData
{
public:
    xsd__long m_ReportStart;
    xsd__long m_ReportEnd;
    xsd__int m_ReportDataID;
};

class CSoapServerReportDatas
{
public:
    std::vector<CSoapServerReportData> *array;
};

class CSoapReportData
{
public:
    std::vector<std::string> m_ColumnHeaders;
    std::vector<std::vector<std::string> > m_DataRows;   // written flat, read back as one row
};

// A task with the node that holds it; written with xsi:type "ExtTask".
class ExtTask : public Task
{
public:
    std::string NodeName;
    xsd__unsignedLong NodeID;
    xsd__boolean inheritedTask;
    ExtTask();
};

class ExtTaskArray
{
public:
    std::vector<ExtTask> *array;
};

// Answer wrappers of the console records.

class CSoftwareInfoResponse { public: CSoftwareInfo return_; };
class CSoapNodeErrorStateInfoListResponse { public: CSoapNodeErrorStateInfoList return_; };
class CSoapNodeUserPermissionListResponse { public: CSoapNodeUserPermissionList return_; };
class CSoapUserAccountListResponse { public: CSoapUserAccountList return_; };
class CSoapServerPendingOpDatasResponse { public: CSoapServerPendingOpDatas return_; };
class CSoapServerReportDatasResponse { public: CSoapServerReportDatas return_; };
class CSoapReportTemplateDatasResponse { public: CSoapReportTemplateDatas return_; };
class CSoapServerReportTemplateInfosResponse { public: CSoapServerReportTemplateInfos return_; };
class CSoapSoftwareListResponse { public: CSoapSoftwareList return_; };
class ExtTaskArrayResponse { public: ExtTaskArray return_; };
class PendingOpInfoResponse { public: PendingOpInfo return_; };

// ---- update-mirror records --------------------------------------------------------------

class GUX__Product
{
public:
    std::string name;
    xsd__uint vekID;
    std::string productName;
    std::string displayName;
    soapProcessorType processortype;
    soapLanguageID languageid;
    soapPlatFormID platformid;
    std::string processor;
    std::string language;
    std::string platform;
};

class GUX__MirroredProduct
{
public:
    std::string name;
    xsd__uint vekID;
    std::string displayName;
    xsd__boolean dirty;
    xsd__uint lastUpdate;
};

class GUX__MirroredProductVersion
{
public:
    std::string productName;
    std::string versionName;
    std::string version;
    xsd__uint lastUpdate;
    xsd__boolean dirty;
};

class GUX__MirroredProductInfo
{
public:
    std::vector<GUX__MirroredProductVersion> versions;
};

class GUX__AsyncData
{
public:
    xsd__int m_asyncDataType;
    std::string m_Param1;
    std::string m_Param2;
    std::string m_Param3;
    std::string m_Param4;
    std::string m_Param5;
    std::string m_Param6;
    std::string m_Param7;
    std::string m_Param8;
    std::string m_Param9;
};
