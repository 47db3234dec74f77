// Texts, profiles, configuration trees and tasks between the wire records and
// the server's records (configurations and commands: ConfigurationConversions).

#include "sessions/WireConversions.h"

#include "sessions/WireConversionLists.h"

#include "corlibw/BasicConfig.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <ctime>

std::wstring WireToText(const std::string& utf8) { return Utf8ToWide(utf8); }

std::wstring WireToText(const char* utf8) { return utf8 ? Utf8ToWide(utf8) : std::wstring(); }

std::string TextToWire(const std::wstring& text) { return WideToUtf8(text); }

// ---- profiles ---------------------------------------------------------------------------

void CommandParamToWire(const CommandParameterRecord& from, ProfileInfo& to) {
    to.profileName = TextToWire(from.name);
    to.profileLabel = TextToWire(from.value);
}

void ProfileInfoListToWire(const CommandParameterList& from, std::vector<ProfileInfo>& to) {
    AppendToWire(from, to, [](const CommandParameterRecord& r, ProfileInfo& w) { CommandParamToWire(r, w); });
}

// ---- configuration trees ----------------------------------------------------------------

bool ConfigurationToBasicConfig(const ConfigurationRecord& from, BasicConfig& to) {
    CriticalSectionLock lock(to.get_lock());
    to.clear();
    for (const SectionRecord& section : from.sections) {
        const std::wstring sectionName = getLower(section.name);
        to.add_section(sectionName);
        for (const ParameterRecord& parameter : section.parameters)
            to.manual_set(sectionName, getLower(parameter.name), parameter.value);
    }
    return true;
}

bool BasicConfigToConfiguration(const BasicConfig& from, ConfigurationRecord& to) {
    for (const BasicConfig::Section& section : from.getConfig()) {
        SectionRecord record;
        record.name = section.name;
        uint32_t position = 0;
        for (const BasicConfig::KeyValue& key : section.keys) {
            ParameterRecord parameter;
            parameter.id = position++;
            parameter.type = 0;
            parameter.name = key.first;
            parameter.label = key.first;
            parameter.value = key.second;
            parameter.flags = 0;
            parameter.x = 0;
            parameter.y = 0;
            record.parameters.push_back(std::move(parameter));
        }
        to.sections.push_back(std::move(record));
    }
    return true;
}

bool CommandToBasicConfig(const CommandRecord& from, BasicConfig& to) {
    CriticalSectionLock lock(to.get_lock());
    to.clear();
    to.add_section(from.name);
    for (const CommandParameterRecord& parameter : from.parameters)
        to.manual_set(from.name, parameter.name, parameter.value);
    return true;
}

bool BasicConfigToCommand(const BasicConfig& from, CommandRecord& to) {
    const BasicConfig::Sections sections = from.getConfig();
    if (sections.size() != 1) return false;
    to.name = sections.front().name;
    for (const BasicConfig::KeyValue& key : sections.front().keys)
        to.parameters.push_back(CommandParameterRecord{key.first, key.second});
    return true;
}

// ---- tasks ------------------------------------------------------------------------------

void TaskToWire(const ServerTaskInfo& from, Task& to) {
    to.name = TextToWire(from.TaskName);
    to.id = from.TaskID;
    to.command = Command();
    CommandToWire(from.Command, to.command);
    to.periodicity = from.Periodicity;
    to.state = from.State;
    to.start = from.TaskStartTime;
    to.lastRun = from.TaskLastRun;
    to.username = TextToWire(from.UserName);
    to.password = TextToWire(from.Password);
    to.entity_id = from.TaskSoftwareID;
    to.userdefinedInterval = from.UserdefinedInterval;
    to.userdefinedIntervalSeconds = from.UserdefinedIntervalSeconds;
    to.weekDays = from.WeekDays;
    to.creationTime = from.CreationTime;
    to.doCatchUp = from.DoCatchUp;
    to.clienttimezoneoffset = from.ClientTimezoneOffset;
}

void TaskFromWire(const Task& from, ServerTaskInfo& to) {
    to.TaskName = WireToText(from.name);
    to.TaskID = from.id;
    to.Command = CommandRecord();
    CommandFromWire(from.command, to.Command);
    to.Periodicity = from.periodicity;
    to.State = from.state;
    to.TaskStartTime = from.start;
    to.TaskLastRun = from.lastRun;
    to.UserName = WireToText(from.username);
    to.Password = WireToText(from.password);
    to.TaskSoftwareID = from.entity_id;
    to.UserdefinedInterval = from.userdefinedInterval;
    to.UserdefinedIntervalSeconds = from.userdefinedIntervalSeconds;
    to.WeekDays = from.weekDays;
    to.CreationTime = from.creationTime;
    to.DoCatchUp = from.doCatchUp;
    to.ClientTimezoneOffset = from.clienttimezoneoffset;
}

void ExtTaskToWire(const ServerTaskData& from, ExtTask& to) {
    TaskToWire(from, to);
    // The console is never handed a stored password.
    to.password.clear();
    to.NodeName = TextToWire(from.NodeName);
    to.NodeID = from.NodeID;
    to.inheritedTask = from.Inherited;
}

void ServerTaskListToWire(struct soap* soap, const ServerTaskList& from, TaskArray& to) {
    AppendToWire(from, WireListIn(soap, to.array, soap_new_std__vectorTemplateOfTask, L"ServerTaskListToWire"),
                 [](const ServerTaskData& r, Task& w) { TaskToWire(r, w); });
}

void ExtTaskListToWire(struct soap* soap, const ServerTaskList& from, ExtTaskArray& to) {
    AppendToWire(from, WireListIn(soap, to.array, soap_new_std__vectorTemplateOfExtTask, L"ExtTaskListToWire"),
                 [](const ServerTaskData& r, ExtTask& w) { ExtTaskToWire(r, w); });
}

void KeepStoredTaskPassword(const ServerTaskInfo& stored, ServerTaskInfo& changed) {
    if (changed.Password.empty()) changed.Password = stored.Password;
}

void ImportSettingsFromWire(const SoapImportConfig& from, ImportTaskParameters& to) {
    to.ImportType = static_cast<uint32_t>(from.importType);
    to.ImportAdsSetting = static_cast<uint32_t>(from.adsImportSetting);
    to.ImportNetworkSetting = static_cast<uint32_t>(from.networkImportSetting);
}
