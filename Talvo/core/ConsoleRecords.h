#pragma once
// The console's records of what the server sends, converted from the wire
// classes (texts UTF-8 on the wire, UTF-16 here).

#include "KvCommon/CUserPermissions.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct UserAccountRecord {
    uint32_t accountId = 0;
    std::wstring name;
    std::wstring realName;
    std::wstring description;
    std::wstring email;
    uint32_t lastLogin = 0;
    bool disabled = false;
    CUserPermissions permissions;
    int32_t status = 0;
};

struct CModuleVersionRecord {
    std::wstring componentName;
    std::wstring version;
    std::wstring details;
    uint32_t productId = 0;
};

struct VirtualGroupFilterInfo {
    int32_t filterKind = 5;  // eFilterNone
    int32_t productId = -1;
    bool installed = false;
    int32_t moduleErrorFilter = -1;
    std::wstring searchCriteria;
    uint32_t lastNotificationPeriod = 0;
    std::wstring filterName;
};

struct CTaskRecord {
    std::wstring name;
    uint32_t id = 0xFFFFFFFF;
    std::wstring commandName;
    std::vector<std::pair<std::wstring, std::wstring>> commandParameters;  // name, value
    int32_t periodicity = 0;
    int32_t state = 0;
    int64_t start = 0;
    int64_t lastRun = 0;
    std::wstring userName;
    std::wstring password;
    uint32_t entityId = 0;
    int32_t userDefinedInterval = 0;
    int32_t userDefinedIntervalSeconds = 0;
    uint32_t weekDays = 127;
    int64_t creationTime = 0;
    bool catchUp = true;
    int32_t clientTimeZoneOffset = 0;
    std::wstring nodeName;
    uint32_t nodeId = 0;
    bool inherited = false;
};

// The computers below a set of groups: how many, how many online, and per
// software id the number of computers that have that product.
struct CGroupComputerInfoRecord {
    int32_t computerCount = 0;
    int32_t onlineCount = 0;
    std::map<uint32_t, int32_t> products;
};

// One error-state entry of a node.
struct CErrorStateRecord {
    uint32_t errorId = 0;
    uint32_t productId = 0;
    std::wstring errorText;
    uint32_t level = 0;
    uint32_t creation = 0;  // seconds since 1970
    std::wstring nodeName;
    uint32_t nodeId = 0;
};

// The software of a set of nodes (GetNodesSoftwareInfo): the software ids
// of any of them, of all of them, those that match their operating systems,
// and whether the computer is online (one node).
struct CNodesSoftwareInfoRecord {
    std::vector<uint32_t> unionIds;
    std::vector<uint32_t> intersection;
    std::vector<uint32_t> osMatching;
    bool computerOnline = false;
};

// A node's automatic update mode settings as in force for it, with the
// update mirrors the server knows.
struct CAutomaticUpdateModeRecord {
    bool inherit = true;
    bool testModeActivated = false;
    bool useTestMode = false;
    std::vector<std::wstring> serverNames;
    std::wstring selectedServer;
};

// The permissions of one account on a node (account 0xFFFFFFFF: all
// users), the names joined by ",".
struct CNodeUserPermissionRecord {
    uint32_t accountId = 0;
    std::wstring permissions;
};

// One computer to add (action 0) or remove (1) in an import.
struct AddRemoveNodeRecord {
    int32_t action = 0;
    std::wstring nodePath;
    std::wstring displayName;
    std::wstring hostName;
    uint32_t nodeId = 0;
    bool operator==(const AddRemoveNodeRecord&) const = default;
};

// Automatic product installation of a node: four flags and the products.
struct AutoProductInstallSettings {
    bool featureEnabled = false;
    bool inheritFromParent = false;
    bool automaticAgentInstall = false;
    bool automaticProductUninstallation = false;
    std::vector<uint32_t> products;
    bool operator==(const AutoProductInstallSettings&) const = default;
};

// The entity of an event (its version and connect time are not kept).
struct CEventEntityRecord {
    uint32_t id = 0;
    uint32_t type = 0;
    std::wstring name;
    std::wstring displayName;
    std::wstring guid;
    std::vector<uint32_t> productIds;
    std::wstring host;
    std::wstring ip;
    uint32_t port = 0;
    uint32_t osId = 0;
    std::wstring osName;
};

struct CEventRecord {
    uint32_t eventId = 0;
    uint32_t productId = 0;
    std::wstring productName;
    std::wstring actorName;
    uint32_t attribute = 0;
    uint32_t level = 0;
    uint32_t eventType = 0;
    uint32_t eventSubtype = 0;
    int32_t issueTime = 0;  // seconds since 1970
    std::wstring message;
    uint32_t messageIndex = 0;
    std::wstring p[8];
    CEventEntityRecord entity;
};

struct CModuleStatusRecord {
    std::wstring moduleName;
    uint32_t errorStatus = 0;
    uint32_t executionStatus = 0;
    std::wstring details;
    uint32_t productId = 0;
};

// The status of one product of a computer.
struct CProductStatusRecord {
    uint32_t productId = 0;
    uint32_t errorStatus = 0;
    std::wstring details;
};

struct CPendingOpRecord {
    uint32_t pendingOpId = 0;
    uint32_t productId = 0;
    std::wstring computerName;
    std::wstring action;
    std::wstring productName;
    std::wstring remarks;
    std::wstring computerDisplayName;
    uint32_t nodeId = 0;
    uint32_t creationTime = 0;  // seconds since 1970
};

struct ReportDataRecord {
    std::vector<std::wstring> columnHeaders;
    std::vector<std::vector<std::wstring>> rows;
};

// One generated report; the times widened with their sign.
struct ReportRecord {
    int64_t reportStart = 0;
    int64_t reportEnd = 0;
    int32_t reportDataId = 0;
};

// One report type that the reporting libraries offer.
struct ReportTemplateInfoRecord {
    int32_t softwarePackageId = 0;
    int32_t infoId = 0;
    std::wstring infoName;
    std::wstring infoDescription;
    bool hasTimeframe = false;
};

struct ReportTemplateRecord {
    int32_t softwarePackageId = -1;
    int32_t templateId = -1;
    std::wstring templateName;
    int32_t serverGroupId = -1;
    std::wstring serverGroupName;
    int32_t infoId = -1;
    uint32_t timeframe = 0;
    int64_t startTime = 0;  // widened with its sign
    int32_t scheduleType = 0;
    bool hasReports = false;
};

// One log file the server offers for a node.
struct CLogFileRecord {
    std::wstring displayName;
    std::wstring path;
    uint32_t productId = 0;
};

// What an import task imports.
struct CImportSettingsRecord {
    int32_t importType = 0;
    int32_t adsImportSetting = 0;      // 0 flatten by DNS, 1 keep by DNS, 2 keep by OU
    int32_t networkImportSetting = 0;  // 0 the current domain, 1 all
};

namespace console {

// The console's copy of one software package of the server's repository,
// as the package list of GetAllSoftware carries it.
struct CSoftwarePackageInfo {
    uint32_t id = 0;
    std::wstring name;
    std::wstring templateFile;  // set by the software-configuration view
    std::wstring installer;
    std::wstring pluginFile;
    std::wstring version;
    std::wstring icons;
    bool withInstaller = false;
    uint32_t maxCount = 0;
    std::vector<std::wstring> files;
    bool isStatic = false;
};

// Reads the package list (the XML form of the configuration tree: one
// "Software" entry per package); false when the text does not parse. An
// entry without a number as "ID" is passed over.
bool ReadSoftwareList(const char* data, size_t size, std::vector<CSoftwarePackageInfo>& packages);

}  // namespace console
