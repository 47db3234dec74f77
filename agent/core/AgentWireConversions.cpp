#include "core/AgentWireConversions.h"

#include <limits>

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
    const wchar_t* const caller = L"ConvertPluginConfigurationToWire";
    std::vector<Section>& sections = WireListIn(soap, to.sections, soap_new_std__vectorTemplateOfSection, caller);
    for (const PluginSection& pluginSection : from.sections) {
        Section section;
        section.name = pluginSection.name;
        std::vector<Parameter>& parameters =
            WireListIn(soap, section.parameters, soap_new_std__vectorTemplateOfParameter, caller);
        for (const PluginParameter& pluginParameter : pluginSection.parameters) {
            Parameter parameter;
            parameter.name = pluginParameter.name;
            parameter.value = pluginParameter.value;
            parameters.push_back(std::move(parameter));
        }
        sections.push_back(std::move(section));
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
    ConvertVersionInfoList(from, WireListIn(soap, to.array, soap_new_std__vectorTemplateOfVersionInfo,
                                            L"ConvertVersionInfoList"));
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
    ConvertLogFileList(from, productId,
                       WireListIn(soap, to.array, soap_new_std__vectorTemplateOfLogFile, L"ConvertLogFileList"));
}

int32_t ConvertTimeToWire(int64_t seconds) {
    if (seconds > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (seconds < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(seconds);
}
