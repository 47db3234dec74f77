#include "plugins/ScheduledTask.h"

#include "core/AgentWireConversions.h"

#include "corlibw/StringConv.h"

void ConvertTaskFromWire(const Task& from, ScheduledTask& to) {
    to.name = Utf8ToWide(from.name);
    to.taskId = static_cast<int32_t>(from.id);
    to.command = CommandRecord();
    ConvertCommandFromWire(from.command, to.command);
    to.periodicity = from.periodicity;
    to.state = from.state;
    to.start = static_cast<uint32_t>(from.start);
    to.lastRun = static_cast<uint32_t>(from.lastRun);
    to.userName = Utf8ToWide(from.username);
    to.password = Utf8ToWide(from.password);
    to.entityId = from.entity_id;
    to.userDefinedInterval = static_cast<int32_t>(from.userdefinedInterval);
    to.userDefinedIntervalSeconds = static_cast<int32_t>(from.userdefinedIntervalSeconds);
    to.weekDays = from.weekDays;
    to.creationTime = from.creationTime;
    to.catchUp = from.doCatchUp;
    to.clientTimezoneOffset = from.clienttimezoneoffset;
}

void ConvertTaskToWire(const ScheduledTask& from, Task& to) {
    to.name = WideToUtf8(from.name);
    to.id = static_cast<xsd__uint>(from.taskId);
    to.command = Command();
    ConvertCommandToWire(from.command, to.command);
    to.periodicity = from.periodicity;
    to.state = from.state;
    to.start = static_cast<xsd__dateTime>(from.start);
    to.lastRun = static_cast<xsd__dateTime>(from.lastRun);
    to.username = WideToUtf8(from.userName);
    to.password = WideToUtf8(from.password);
    to.entity_id = from.entityId;
    to.userdefinedInterval = static_cast<xsd__uint>(from.userDefinedInterval);
    to.userdefinedIntervalSeconds = static_cast<xsd__uint>(from.userDefinedIntervalSeconds);
    to.weekDays = from.weekDays;
    to.creationTime = from.creationTime;
    to.doCatchUp = from.catchUp;
    to.clienttimezoneoffset = from.clientTimezoneOffset;
}

void ConvertServerTasks(const std::vector<Task>* from, std::vector<ScheduledTask>& to) {
    if (!from) return;
    to.reserve(to.size() + from->size());
    for (const Task& task : *from) {
        ScheduledTask record;
        ConvertTaskFromWire(task, record);
        to.push_back(std::move(record));
    }
}

void ConvertTasksToWire(const std::vector<ScheduledTask>& from, std::vector<Task>& to) {
    to.reserve(to.size() + from.size());
    for (const ScheduledTask& record : from) {
        Task task;
        ConvertTaskToWire(record, task);
        to.push_back(std::move(task));
    }
}
