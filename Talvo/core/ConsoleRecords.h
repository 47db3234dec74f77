#pragma once
// The console's records of what the server sends, converted from the wire
// classes (texts UTF-8 on the wire, UTF-16 here).

#include "KvCommon/CUserPermissions.h"

#include <cstdint>
#include <map>
#include <string>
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
    std::wstring commandParameters;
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
