#pragma once
// Conversions between the wire records of the schema (texts in UTF-8) and the
// records of the product plug-in interface (texts in UTF-8); the conversions
// of the agent's UTF-16 records of configurations, commands and pending
// operations, which the server shares, are in ConfigurationConversions.h.
//
// Each converter takes its source by reference and fills a destination that
// the caller provides: single values are overwritten, lists are appended to.
// Texts of plug-in records are copied byte for byte. Numbers and enumeration
// values are copied unchanged, without range checks, except the 64-bit
// log-file date, which is clamped into the wire's signed 32-bit seconds.
//
// Lists that the wire holds by pointer (the sections of a Configuration, the
// parameters of a Section, the arrays of VersionInfoArray and LogFileArray)
// are created in the SOAP context given, so that they are freed with the
// context's data; those converters throw Exception when no context is given.

#include "plugins/EnterprisePlugin.h"

#include "ConfigurationConversions.h"

#include "enterpriseH.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- plug-in records ----
// A wire configuration as a plug-in sees it: names and values only; a wire
// section without a parameter list is left out.
void ConvertWireConfigurationToPlugin(const Configuration& from, PluginConfiguration& to);
// A plug-in configuration without sections goes out without a section list;
// every section goes out with a parameter list (also an empty one).
void ConvertPluginConfigurationToWire(struct soap* soap, const PluginConfiguration& from, Configuration& to);
void ConvertWireCommandToPlugin(const Command& from, PluginCommand& to);

// Module states of one product, product id from the caller.
void ConvertModuleStatusList(const std::vector<PluginModuleStatus>& from, int32_t productId,
                             std::vector<ModuleStatus>& to);
// componentName, version and details from the record's moduleName, version
// and details; progid from its product id.
void ConvertVersionInfo(const ProductRecord& from, VersionInfo& to);
void ConvertVersionInfoList(const std::vector<ProductRecord>& from, std::vector<VersionInfo>& to);
void ConvertVersionInfoList(struct soap* soap, const std::vector<ProductRecord>& from, VersionInfoArray& to);
void ConvertLogFile(const PluginLogFile& from, int32_t productId, LogFile& to);
void ConvertLogFileList(const std::vector<PluginLogFile>& from, int32_t productId, std::vector<LogFile>& to);
void ConvertLogFileList(struct soap* soap, const std::vector<PluginLogFile>& from, int32_t productId, LogFileArray& to);

// A time of this computer (64-bit seconds since 1970) as the wire's signed
// 32-bit seconds: times beyond the 32-bit range are clamped to its ends.
int32_t ConvertTimeToWire(int64_t seconds);
