#pragma once
// The records of the server's scheduled tasks: the task with its schedule
// (ServerTaskInfo, the server's form of the wire record Task), the stored
// server task (ServerTaskData: the task, its kind and the node it belongs
// to), lists of them, and the three settings of an import task.

#include "ConfigurationRecords.h"

#include <cstdint>
#include <ctime>
#include <list>
#include <string>

struct ServerTaskInfo {
    std::wstring TaskName;
    uint32_t TaskID = 0xFFFFFFFFu;
    CommandRecord Command;
    int32_t Periodicity = -1;   // a TaskPeriodicity value
    int32_t State = -1;         // a TaskExecutionState value
    int32_t TaskStartTime = 0;  // seconds, on the task's time scale
    int32_t TaskLastRun = 0;
    std::wstring UserName;
    std::wstring Password;
    uint32_t TaskSoftwareID = 0;       // the wire's entity id
    uint32_t UserdefinedInterval = 0;  // hours
    uint32_t UserdefinedIntervalSeconds = 0;
    int32_t WeekDays = 127;  // bit n: day n of the week (0 Sunday)
    int32_t CreationTime = 0;
    bool DoCatchUp = true;
    int32_t ClientTimezoneOffset = -1;  // -1: none
    bool operator==(const ServerTaskInfo&) const = default;
};

// Task kinds of the task table.
enum ServerTaskType : uint32_t {
    kServerTaskUnknown = 0,
    kServerTaskOnNodes = 1,           // runs its command on the computers below its node
    kServerTaskCheckUpdate = 2,       // checks for a server update
    kServerTaskRepositoryUpdate = 3,  // updates every package of the repository
    kServerTaskProductUpdate = 4,     // updates one package of the repository
    kServerTaskImport = 5,            // imports computers into the tree
};

// The node id of tasks that belong to the server itself.
constexpr uint32_t kServerTaskNoNode = 0xFFFFFFFFu;

struct ServerTaskData : ServerTaskInfo {
    // A new task: one-time, not yet due, starting now, every week day, no
    // software id, no node.
    ServerTaskData() {
        Periodicity = 0;  // ONE-TIME
        State = 3;        // TASK-EXEC-NOT-TIME
        TaskStartTime = static_cast<int32_t>(std::time(nullptr));
        TaskSoftwareID = 0xFFFFFFFFu;
        WeekDays = 127;
    }

    uint32_t Type = kServerTaskUnknown;
    std::wstring NodeName;                // only in listings for the console
    uint32_t NodeID = kServerTaskNoNode;  // only in listings for the console
    bool Inherited = false;               // only in listings for the console
    uint32_t CommandID = 0;
    bool operator==(const ServerTaskData&) const = default;
};

class ServerTaskList : public std::list<ServerTaskData> {
public:
    using std::list<ServerTaskData>::list;
};

// What an import task imports: the source (0 directory service, 2 network)
// and the setting of each source.
struct ImportTaskParameters {
    uint32_t ImportType = 0;
    uint32_t ImportAdsSetting = 0;
    uint32_t ImportNetworkSetting = 0;
    bool operator==(const ImportTaskParameters&) const = default;
};
