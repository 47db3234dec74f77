#include "core/AgentWireConversions.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <limits>

namespace {

std::wstring FromWire(const std::string& text) { return Utf8ToWide(text); }
std::string ToWire(const std::wstring& text) { return WideToUtf8(text); }

void RequireContext(struct soap* soap, const wchar_t* what) {
    if (!soap) throw Exception(std::wstring(what) + L": no SOAP context for the wire lists", -1);
}

}  // namespace

// ---- pending operations ----

void ConvertPendingOpFromWire(const PendingOpInfo& from, PendingOpRecord& to) {
    to.pendingOpID = from.pendingOpID;
    to.type = from.type;
    to.productid = from.productid;
    ConvertConfigurationFromWire(from.configData, to.configData);
    ConvertConfigurationFromWire(from.setupData, to.setupData);
    ConvertCommandFromWire(from.commandData, to.commandData);
    to.updateUrl = FromWire(from.updateUrl);
    to.fileName = FromWire(from.fileName);
    to.fileParams = FromWire(from.fileParams);
    for (const std::string& file : from.fileList) to.fileList.push_back(FromWire(file));
}

void ConvertPendingOpToWire(struct soap* soap, const PendingOpRecord& from, PendingOpInfo& to) {
    to.pendingOpID = from.pendingOpID;
    to.type = from.type;
    to.productid = from.productid;
    ConvertConfigurationToWire(soap, from.configData, to.configData);
    ConvertConfigurationToWire(soap, from.setupData, to.setupData);
    ConvertCommandToWire(from.commandData, to.commandData);
    to.updateUrl = ToWire(from.updateUrl);
    to.fileName = ToWire(from.fileName);
    to.fileParams = ToWire(from.fileParams);
    for (const std::wstring& file : from.fileList) to.fileList.push_back(ToWire(file));
}

// ---- commands ----

void ConvertCommandParamFromWire(const CommandParam& from, CommandParameterRecord& to) {
    to.name = FromWire(from.name);
    to.value = FromWire(from.value);
}

void ConvertCommandParamToWire(const CommandParameterRecord& from, CommandParam& to) {
    to.name = ToWire(from.name);
    to.value = ToWire(from.value);
}

void ConvertCommandFromWire(const Command& from, CommandRecord& to) {
    to.name = FromWire(from.name);
    for (const CommandParam& parameter : from.parameters) {
        CommandParameterRecord record;
        ConvertCommandParamFromWire(parameter, record);
        to.parameters.push_back(std::move(record));
    }
}

void ConvertCommandToWire(const CommandRecord& from, Command& to) {
    to.name = ToWire(from.name);
    for (const CommandParameterRecord& parameter : from.parameters) {
        CommandParam wire;
        ConvertCommandParamToWire(parameter, wire);
        to.parameters.push_back(std::move(wire));
    }
}

// ---- configurations ----

void ConvertParameterFromWire(const Parameter& from, ConfigurationParameterRecord& to) {
    to.id = from.id;
    to.type = from.type;
    to.name = FromWire(from.name);
    to.label = FromWire(from.label);
    to.value = FromWire(from.value);
    to.help = FromWire(from.help);
    to.err = FromWire(from.err);
    to.flags = from.flags;
    to.x = from.position.x;
    to.y = from.position.y;
    to.listelements = FromWire(from.listelements);
    to.minVal = from.min_val;
    to.maxVal = from.max_val;
    to.validation = FromWire(from.validation);
    to.subsection = FromWire(from.subsection);
}

void ConvertParameterToWire(const ConfigurationParameterRecord& from, Parameter& to) {
    to.id = from.id;
    to.type = from.type;
    to.name = ToWire(from.name);
    to.label = ToWire(from.label);
    to.value = ToWire(from.value);
    to.help = ToWire(from.help);
    to.err = ToWire(from.err);
    to.flags = from.flags;
    to.position.x = from.x;
    to.position.y = from.y;
    to.listelements = ToWire(from.listelements);
    to.min_val = from.minVal;
    to.max_val = from.maxVal;
    to.validation = ToWire(from.validation);
    to.subsection = ToWire(from.subsection);
}

void ConvertParametersFromWire(const std::vector<Parameter>* from, std::vector<ConfigurationParameterRecord>& to) {
    if (!from) return;
    for (const Parameter& parameter : *from) {
        ConfigurationParameterRecord record;
        ConvertParameterFromWire(parameter, record);
        to.push_back(std::move(record));
    }
}

void ConvertParametersToWire(const std::vector<ConfigurationParameterRecord>& from, std::vector<Parameter>& to) {
    for (const ConfigurationParameterRecord& record : from) {
        Parameter parameter;
        ConvertParameterToWire(record, parameter);
        to.push_back(std::move(parameter));
    }
}

void ConvertSectionFromWire(const Section& from, ConfigurationSectionRecord& to) {
    to.name = FromWire(from.name);
    to.label = FromWire(from.label);
    to.help = FromWire(from.help);
    to.profileLabel = FromWire(from.profileLabel);
    ConvertParametersFromWire(from.parameters, to.parameters);
}

void ConvertSectionToWire(struct soap* soap, const ConfigurationSectionRecord& from, Section& to) {
    to.name = ToWire(from.name);
    to.label = ToWire(from.label);
    to.help = ToWire(from.help);
    to.profileLabel = ToWire(from.profileLabel);
    if (!to.parameters) {
        RequireContext(soap, L"ConvertSectionToWire");
        to.parameters = soap_new_std__vectorTemplateOfParameter(soap);
        if (!to.parameters) throw std::bad_alloc();
    }
    ConvertParametersToWire(from.parameters, *to.parameters);
}

void ConvertConfigurationFromWire(const Configuration& from, ConfigurationRecord& to) {
    to.name = FromWire(from.name);
    to.flags = from.flags;
    if (!from.sections) return;
    for (const Section& section : *from.sections) {
        ConfigurationSectionRecord record;
        ConvertSectionFromWire(section, record);
        to.sections.push_back(std::move(record));
    }
}

void ConvertConfigurationToWire(struct soap* soap, const ConfigurationRecord& from, Configuration& to) {
    to.name = ToWire(from.name);
    to.flags = from.flags;
    if (!to.sections) {
        RequireContext(soap, L"ConvertConfigurationToWire");
        to.sections = soap_new_std__vectorTemplateOfSection(soap);
        if (!to.sections) throw std::bad_alloc();
    }
    for (const ConfigurationSectionRecord& record : from.sections) {
        Section section;
        ConvertSectionToWire(soap, record, section);
        to.sections->push_back(std::move(section));
    }
}

// ---- plug-in records ----

void ConvertWireConfigurationToPlugin(const Configuration& from, PluginConfiguration& to) {
    if (from.sections) {
        for (const Section& section : *from.sections) {
            if (!section.parameters) continue;
            PluginSection pluginSection;
            pluginSection.name = section.name;
            for (const Parameter& parameter : *section.parameters)
                pluginSection.parameters.push_back({parameter.name, parameter.value});
            to.sections.push_back(std::move(pluginSection));
        }
    }
    to.name = from.name;
}

void ConvertPluginConfigurationToWire(struct soap* soap, const PluginConfiguration& from, Configuration& to) {
    to.name = from.name;
    if (from.sections.empty()) return;
    RequireContext(soap, L"ConvertPluginConfigurationToWire");
    if (!to.sections) {
        to.sections = soap_new_std__vectorTemplateOfSection(soap);
        if (!to.sections) throw std::bad_alloc();
    }
    for (const PluginSection& pluginSection : from.sections) {
        Section section;
        section.name = pluginSection.name;
        section.parameters = soap_new_std__vectorTemplateOfParameter(soap);
        if (!section.parameters) throw std::bad_alloc();
        for (const PluginParameter& pluginParameter : pluginSection.parameters) {
            Parameter parameter;
            parameter.name = pluginParameter.name;
            parameter.value = pluginParameter.value;
            section.parameters->push_back(std::move(parameter));
        }
        to.sections->push_back(std::move(section));
    }
}

void ConvertWireCommandToPlugin(const Command& from, PluginCommand& to) {
    for (const CommandParam& parameter : from.parameters) to.parameters.push_back({parameter.name, parameter.value});
    to.name = from.name;
}

void ConvertModuleStatusList(const std::vector<PluginModuleStatus>& from, int32_t productId,
                             std::vector<ModuleStatus>& to) {
    for (const PluginModuleStatus& module : from) {
        ModuleStatus status;
        status.module_name = module.moduleName;
        status.error_status = module.errorStatus;
        status.execution_status = module.executionStatus;
        status.details = module.details;
        status.product_id = productId;
        to.push_back(std::move(status));
    }
}

void ConvertVersionInfo(const ProductRecord& from, VersionInfo& to) {
    to.componentName = from.moduleName;
    to.version = from.version;
    to.details = from.details;
    to.progid = static_cast<xsd__uint>(from.productId);
}

void ConvertVersionInfoList(const std::vector<ProductRecord>& from, std::vector<VersionInfo>& to) {
    for (const ProductRecord& record : from) {
        VersionInfo info;
        ConvertVersionInfo(record, info);
        to.push_back(std::move(info));
    }
}

void ConvertVersionInfoList(struct soap* soap, const std::vector<ProductRecord>& from, VersionInfoArray& to) {
    if (!to.array) {
        RequireContext(soap, L"ConvertVersionInfoList");
        to.array = soap_new_std__vectorTemplateOfVersionInfo(soap);
        if (!to.array) throw std::bad_alloc();
    }
    ConvertVersionInfoList(from, *to.array);
}

void ConvertLogFile(const PluginLogFile& from, int32_t productId, LogFile& to) {
    to.owner = from.owner;
    to.name = from.name;
    to.size = static_cast<xsd__uint>(from.size);
    to.date = ConvertTimeToWire(from.date);
    to.productid = static_cast<xsd__uint>(productId);
}

void ConvertLogFileList(const std::vector<PluginLogFile>& from, int32_t productId, std::vector<LogFile>& to) {
    for (const PluginLogFile& file : from) {
        LogFile wire;
        ConvertLogFile(file, productId, wire);
        to.push_back(std::move(wire));
    }
}

void ConvertLogFileList(struct soap* soap, const std::vector<PluginLogFile>& from, int32_t productId,
                        LogFileArray& to) {
    if (!to.array) {
        RequireContext(soap, L"ConvertLogFileList");
        to.array = soap_new_std__vectorTemplateOfLogFile(soap);
        if (!to.array) throw std::bad_alloc();
    }
    ConvertLogFileList(from, productId, *to.array);
}

int32_t ConvertTimeToWire(int64_t seconds) {
    if (seconds > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (seconds < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(seconds);
}
