#include "ConfigurationConversions.h"

#include "corlibw/StringConv.h"

namespace {

std::wstring FromWire(const std::string& text) { return Utf8ToWide(text); }
std::string ToWire(const std::wstring& text) { return WideToUtf8(text); }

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
    ConvertParametersToWire(from.parameters, WireListIn(soap, to.parameters, soap_new_std__vectorTemplateOfParameter,
                                                        L"ConvertSectionToWire"));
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
    std::vector<Section>& sections =
        WireListIn(soap, to.sections, soap_new_std__vectorTemplateOfSection, L"ConvertConfigurationToWire");
    for (const ConfigurationSectionRecord& record : from.sections) {
        Section section;
        ConvertSectionToWire(soap, record, section);
        sections.push_back(std::move(section));
    }
}
