// Texts, configurations, commands and tasks between the wire records and the
// server's records.

#include "sessions/WireConversions.h"

#include "corlibw/BasicConfig.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <ctime>

std::wstring WireToText(const std::string& utf8) { return Utf8ToWide(utf8); }

std::wstring WireToText(const char* utf8) { return utf8 ? Utf8ToWide(utf8) : std::wstring(); }

std::string TextToWire(const std::wstring& text) { return WideToUtf8(text); }

// ---- configurations ---------------------------------------------------------------------

void ParameterToWire(const ParameterRecord& from, Parameter& to) {
    to.id = from.id;
    to.type = from.type;
    to.name = TextToWire(from.name);
    to.label = TextToWire(from.label);
    to.value = TextToWire(from.value);
    to.help = TextToWire(from.help);
    to.err = TextToWire(from.err);
    to.flags = from.flags;
    to.position.x = from.x;
    to.position.y = from.y;
    to.listelements = TextToWire(from.listelements);
    to.min_val = from.minVal;
    to.max_val = from.maxVal;
    to.validation = TextToWire(from.validation);
    to.subsection = TextToWire(from.subsection);
}

void ParameterFromWire(const Parameter& from, ParameterRecord& to) {
    to.id = from.id;
    to.type = from.type;
    to.name = WireToText(from.name);
    to.label = WireToText(from.label);
    to.value = WireToText(from.value);
    to.help = WireToText(from.help);
    to.err = WireToText(from.err);
    to.flags = from.flags;
    to.x = from.position.x;
    to.y = from.position.y;
    to.listelements = WireToText(from.listelements);
    to.minVal = from.min_val;
    to.maxVal = from.max_val;
    to.validation = WireToText(from.validation);
    to.subsection = WireToText(from.subsection);
}

void SectionToWire(struct soap* soap, const SectionRecord& from, Section& to) {
    if (!to.parameters) {
        to.parameters = soap_new_std__vectorTemplateOfParameter(soap, -1);
        if (!to.parameters) throw std::bad_alloc();
    }
    for (const ParameterRecord& parameter : from.parameters) {
        Parameter wire;
        ParameterToWire(parameter, wire);
        to.parameters->push_back(std::move(wire));
    }
    to.name = TextToWire(from.name);
    to.label = TextToWire(from.label);
    to.help = TextToWire(from.help);
    to.profileLabel = TextToWire(from.profileLabel);
}

void SectionFromWire(const Section& from, SectionRecord& to) {
    if (from.parameters) {
        for (const Parameter& wire : *from.parameters) {
            ParameterRecord parameter;
            ParameterFromWire(wire, parameter);
            to.parameters.push_back(std::move(parameter));
        }
    }
    to.name = WireToText(from.name);
    to.label = WireToText(from.label);
    to.help = WireToText(from.help);
    to.profileLabel = WireToText(from.profileLabel);
}

void ConfigurationToWire(struct soap* soap, const ConfigurationRecord& from, Configuration& to) {
    if (!to.sections) {
        to.sections = soap_new_std__vectorTemplateOfSection(soap, -1);
        if (!to.sections) throw std::bad_alloc();
    }
    for (const SectionRecord& section : from.sections) {
        Section wire;
        wire.parameters = nullptr;
        SectionToWire(soap, section, wire);
        to.sections->push_back(std::move(wire));
    }
    to.name = TextToWire(from.name);
    to.flags = from.flags;
}

void ConfigurationFromWire(const Configuration& from, ConfigurationRecord& to) {
    if (from.sections) {
        for (const Section& wire : *from.sections) {
            SectionRecord section;
            SectionFromWire(wire, section);
            to.sections.push_back(std::move(section));
        }
    }
    to.name = WireToText(from.name);
    to.flags = from.flags;
}

// ---- commands ---------------------------------------------------------------------------

void CommandParamToWire(const CommandParameterRecord& from, CommandParam& to) {
    to.name = TextToWire(from.name);
    to.value = TextToWire(from.value);
}

void CommandParamToWire(const CommandParameterRecord& from, ProfileInfo& to) {
    to.profileName = TextToWire(from.name);
    to.profileLabel = TextToWire(from.value);
}

void CommandParamFromWire(const CommandParam& from, CommandParameterRecord& to) {
    to.name = WireToText(from.name);
    to.value = WireToText(from.value);
}

void CommandToWire(const CommandRecord& from, Command& to) {
    to.name = TextToWire(from.name);
    for (const CommandParameterRecord& parameter : from.parameters) {
        CommandParam wire;
        CommandParamToWire(parameter, wire);
        to.parameters.push_back(std::move(wire));
    }
}

void CommandFromWire(const Command& from, CommandRecord& to) {
    to.name = WireToText(from.name);
    for (const CommandParam& wire : from.parameters) {
        CommandParameterRecord parameter;
        CommandParamFromWire(wire, parameter);
        to.parameters.push_back(std::move(parameter));
    }
}

void ProfileInfoListToWire(const CommandParameterList& from, std::vector<ProfileInfo>& to) {
    for (const CommandParameterRecord& profile : from) {
        ProfileInfo wire;
        CommandParamToWire(profile, wire);
        to.push_back(std::move(wire));
    }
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

ServerTaskData::ServerTaskData() {
    Periodicity = 0;  // ONE-TIME
    State = 3;        // TASK-EXEC-NOT-TIME
    TaskStartTime = static_cast<int32_t>(std::time(nullptr));
    TaskSoftwareID = 0xFFFFFFFFu;
    WeekDays = 127;
}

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
    if (!to.array) {
        to.array = soap_new_std__vectorTemplateOfTask(soap, -1);
        if (!to.array) throw std::bad_alloc();
    }
    for (const ServerTaskData& task : from) {
        Task wire;
        TaskToWire(task, wire);
        to.array->push_back(std::move(wire));
    }
}

void ExtTaskListToWire(struct soap* soap, const ServerTaskList& from, ExtTaskArray& to) {
    if (!to.array) {
        to.array = soap_new_std__vectorTemplateOfExtTask(soap, -1);
        if (!to.array) throw std::bad_alloc();
    }
    for (const ServerTaskData& task : from) {
        ExtTask wire;
        ExtTaskToWire(task, wire);
        to.array->push_back(std::move(wire));
    }
}

void KeepStoredTaskPassword(const ServerTaskInfo& stored, ServerTaskInfo& changed) {
    if (changed.Password.empty()) changed.Password = stored.Password;
}

void ImportSettingsFromWire(const SoapImportConfig& from, ImportTaskParameters& to) {
    to.ImportType = static_cast<uint32_t>(from.importType);
    to.ImportAdsSetting = static_cast<uint32_t>(from.adsImportSetting);
    to.ImportNetworkSetting = static_cast<uint32_t>(from.networkImportSetting);
}
