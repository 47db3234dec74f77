#pragma once
// Conversions between the wire records of the SOAP schema (UTF-8 texts,
// vectors) and the server's own records (UTF-16 texts). One function per
// record pair and direction; each copies every field of its source into the
// target the caller constructed, converting texts between UTF-8 and UTF-16.
//
// - Conversions to the wire that must create a nested vector (an absent
//   member, a null pointer) take the SOAP context of the reply and create it
//   there.
// - Conversions from the wire append to the target list; they never clear it.
// - The list conversions of report templates, report kinds, reports, pending
//   operations and accounts write nothing when the target array member is
//   absent: the caller creates it when the reply is to carry one.
// - The console never receives a stored task password: ExtTaskToWire writes
//   an empty placeholder, and KeepStoredTaskPassword restores the stored one
//   when a changed task comes back with the placeholder.

#include "ConfigurationConversions.h"
#include "enterpriseH.h"

#include "nodes/CComputerNode.h"
#include "nodes/CNodeBase.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CNodeUserPermissions.h"
#include "nodes/VirtualGroupFilterInfo.h"
#include "service/CLogFileRecord.h"
#include "service/CModuleVersionRecord.h"
#include "sessions/EventRecords.h"
#include "sessions/NodeWireRecords.h"
#include "sessions/ReportRecords.h"
#include "sessions/ServerTaskRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class BasicConfig;
class CUserAccount;
struct soap;

// ---- texts ------------------------------------------------------------------------------

std::wstring WireToText(const std::string& utf8);
std::wstring WireToText(const char* utf8);  // null reads as ""
std::string TextToWire(const std::wstring& text);

// ---- configurations and commands --------------------------------------------------------

// The records and their conversions are the ones the agent uses too
// (ConfigurationRecords.h, ConfigurationConversions.h); these are the
// server's names for them.
using ParameterRecord = ConfigurationParameterRecord;
using SectionRecord = ConfigurationSectionRecord;
using CommandParameterList = std::vector<CommandParameterRecord>;

inline void ParameterToWire(const ParameterRecord& from, Parameter& to) { ConvertParameterToWire(from, to); }
inline void ParameterFromWire(const Parameter& from, ParameterRecord& to) { ConvertParameterFromWire(from, to); }
// Creates to.parameters in the context when it is null.
inline void SectionToWire(struct soap* soap, const SectionRecord& from, Section& to) {
    ConvertSectionToWire(soap, from, to);
}
// Each parameter starts as a new ParameterRecord before the wire values are copied.
inline void SectionFromWire(const Section& from, SectionRecord& to) { ConvertSectionFromWire(from, to); }
// Creates to.sections in the context when it is null.
inline void ConfigurationToWire(struct soap* soap, const ConfigurationRecord& from, Configuration& to) {
    ConvertConfigurationToWire(soap, from, to);
}
inline void ConfigurationFromWire(const Configuration& from, ConfigurationRecord& to) {
    ConvertConfigurationFromWire(from, to);
}

inline void CommandParamToWire(const CommandParameterRecord& from, CommandParam& to) {
    ConvertCommandParamToWire(from, to);
}
// A profile (name, label) kept as a name/value pair.
void CommandParamToWire(const CommandParameterRecord& from, ProfileInfo& to);
inline void CommandParamFromWire(const CommandParam& from, CommandParameterRecord& to) {
    ConvertCommandParamFromWire(from, to);
}
inline void CommandToWire(const CommandRecord& from, Command& to) { ConvertCommandToWire(from, to); }
inline void CommandFromWire(const Command& from, CommandRecord& to) { ConvertCommandFromWire(from, to); }
void ProfileInfoListToWire(const CommandParameterList& from, std::vector<ProfileInfo>& to);

// Clears the tree; one section per section named in lower case, one key per
// parameter named in lower case holding the value. True.
bool ConfigurationToBasicConfig(const ConfigurationRecord& from, BasicConfig& to);
// One section per tree section; one parameter per key: id = its position in
// the section from 0, type 0, name and label = the key, value, flags 0. True.
bool BasicConfigToConfiguration(const BasicConfig& from, ConfigurationRecord& to);
// Clears the tree; one section named as the command, one key per parameter. True.
bool CommandToBasicConfig(const CommandRecord& from, BasicConfig& to);
// False (record unchanged) unless the tree holds exactly one section.
bool BasicConfigToCommand(const BasicConfig& from, CommandRecord& to);

// ---- tasks ------------------------------------------------------------------------------

// Every field, the password included (the agents run tasks with it).
void TaskToWire(const ServerTaskInfo& from, Task& to);
void TaskFromWire(const Task& from, ServerTaskInfo& to);
// For the console: the task (with an empty password placeholder), then the
// node name, node id and inherited flag.
void ExtTaskToWire(const ServerTaskData& from, ExtTask& to);
// Creates to.array in the context when it is null.
void ServerTaskListToWire(struct soap* soap, const ServerTaskList& from, TaskArray& to);
// For the console: one ExtTask per task (see ExtTaskToWire); creates to.array when null.
void ExtTaskListToWire(struct soap* soap, const ServerTaskList& from, ExtTaskArray& to);
// A changed task that comes back from the console with the empty placeholder
// keeps the stored password.
void KeepStoredTaskPassword(const ServerTaskInfo& stored, ServerTaskInfo& changed);
void ImportSettingsFromWire(const SoapImportConfig& from, ImportTaskParameters& to);

// ---- events -----------------------------------------------------------------------------

// A registering agent: the connect time is not taken.
void EntityInfoFromWire(const EntityInfo& from, EntityRecord& to);
// An event manager's entity: every field.
void EventEntityInfoFromWire(const EntityInfo& from, EntityRecord& to);
// The event id is not taken; the issue time is widened with its sign.
void RepEntEventFromWire(const RepEntEvent& from, EventRecord& to);
void EventInfoFromWire(const EventInfo& from, EventRecord& to);
// Only the three id lists; the caller sets start and end time.
void EventFilterToWire(const EventFilterRecord& from, EventFilter& to);
void EventInfoArrayFromWire(const EventInfoArray& from, std::vector<EventRecord>& to);
void EntityInfoArrayFromWire(const EntityInfoArray& from, std::vector<EntityRecord>& to);
void ItemCountArrayFromWire(const ItemCountArray& from, std::vector<ItemCountRecord>& to);
void AppendIdList(const std::vector<uint32_t>& from, std::vector<uint32_t>& to);

// ---- log files, versions, states, products ----------------------------------------------

void LogFileToWire(const CLogFileRecord& from, LogFile& to);
void LogFileFromWire(const LogFile& from, CLogFileRecord& to);
// Creates to.array in the context when it is null.
void LogFileArrayToWire(struct soap* soap, const std::vector<CLogFileRecord>& from, LogFileArray& to);
void LogFileArrayFromWire(const LogFileArray& from, std::vector<CLogFileRecord>& to);

void VersionInfoToWire(const NodeVersionInfo& from, VersionInfo& to);
void VersionInfoToWire(const CModuleVersionRecord& from, VersionInfo& to);
void VersionInfoItemFromWire(const VersionInfo& from, NodeVersionInfo& to);
void VersionInfoFromWire(const std::vector<VersionInfo>& from, std::vector<NodeVersionInfo>& to);
void VersionInfoListToWire(const std::vector<NodeVersionInfo>& from, std::vector<VersionInfo>& to);
void VersionInfoListToWire(const std::vector<CModuleVersionRecord>& from, std::vector<VersionInfo>& to);

void ModuleStatusToWire(const NodeModuleStatus& from, ModuleStatus& to);
void ModuleStatusFromWire(const ModuleStatus& from, NodeModuleStatus& to);
void ModuleStatusArrayFromWire(const std::vector<ModuleStatus>& from, std::vector<NodeModuleStatus>& to);
void ModuleStatusListToWire(const std::vector<NodeModuleStatus>& from, std::vector<ModuleStatus>& to);

void ProductStatusToWire(const NodeProductStatus& from, ProductStatus& to);
void ProductStatusFromWire(const ProductStatus& from, NodeProductStatus& to);
void ProductStatusArrayFromWire(const std::vector<ProductStatus>& from, std::vector<NodeProductStatus>& to);
void ProductStatusListToWire(const std::vector<NodeProductStatus>& from, std::vector<ProductStatus>& to);

// Product id, product name, plug-in name and setup name.
void BasicProductFromWire(const BasicProduct& from, BasicProductRecord& to);
void BasicProductArrayFromWire(const BasicProductArray& from, std::vector<BasicProductRecord>& to);

void NodeInfoToWire(const RegisteredNodeInfo& from, NodeInfo& to);

// ---- pending operations -----------------------------------------------------------------

// Configuration and setup data through ConfigurationToWire (nested vectors
// created in the context), the command through CommandToWire.
inline void PendingOpInfoToWire(struct soap* soap, const PendingOpRecord& from, PendingOpInfo& to) {
    ConvertPendingOpToWire(soap, from, to);
}
void ServerPendingOpDataToWire(const PendingOperationRecord& from, CSoapServerPendingOpData& to);
// Nothing when to.array is null.
void ServerPendingOpDataListToWire(const std::vector<PendingOperationRecord>& from, CSoapServerPendingOpDatas& to);

// ---- accounts and rights ----------------------------------------------------------------

// The rights as their text form; the account id from the record's user id.
void UserAccountToWire(const CUserAccount& from, CSoapUserAccount& to);
// The rights parsed from their text form; the account id goes to accountId.
void UserAccountFromWire(const CSoapUserAccount& from, CUserAccount& to, uint32_t& accountId);
// Nothing when to.list is null.
void UserAccountListToWire(const std::vector<CUserAccount>& from, CSoapUserAccountList& to);
// One entry per user id, the rights as text; creates to.list when null.
void NodeUserPermissionListToWire(struct soap* soap, const CNodeUserPermissions::Entries& from,
                                  CSoapNodeUserPermissionList& to);
// Rights parsed from text; an entry already in the map is replaced.
void NodeUserPermissionListFromWire(const std::vector<CSoapNodeUserPermission>& from,
                                    CNodeUserPermissions::Entries& to);

// ---- node tree records ------------------------------------------------------------------

void NodeErrorStateInfoToWire(const NodeErrorStateInfo& from, CSoapNodeErrorStateInfo& to);
// Creates to.list in the context when it is null.
void NodeErrorStateInfoListToWire(struct soap* soap, const std::vector<NodeErrorStateInfo>& from,
                                  CSoapNodeErrorStateInfoList& to);

void NodeCommandInfoToWire(const NodeCommandRecord& from, CNodeCommandInfo& to);
void NodeCommandInfoToWire(const AddRemoveNodeRecord& from, CAddRemoveNodeInfo& to);
void AddRemoveNodeInfoFromWire(const CAddRemoveNodeInfo& from, AddRemoveNodeRecord& to);
void NodeCommandInfoListToWire(const std::vector<NodeCommandRecord>& from, std::vector<CNodeCommandInfo>& to);
void AddRemoveNodeInfoArrayFromWire(const std::vector<CAddRemoveNodeInfo>& from, std::vector<AddRemoveNodeRecord>& to);
void AddRemoveNodeInfoListToWire(const std::vector<AddRemoveNodeRecord>& from, std::vector<CAddRemoveNodeInfo>& to);

// Computer count, online count, then one CGroupProductsInfo per product.
void GroupComputerInfoToWire(const GroupComputerInfo& from, CGroupComputerInfo& to);

void VirtualGroupFilterToWire(const VirtualGroupFilterInfo& from, CSoapVirtualGroupFilter& to);
void VirtualGroupFilterFromWire(const CSoapVirtualGroupFilter& from, VirtualGroupFilterInfo& to);

// The product list and the four flags, both ways.
void CopyAutomaticInstallationConfig(const ProductInstallSettings& from, NodeProductInstallationConfig& to);
void CopyAutomaticInstallationConfig(const NodeProductInstallationConfig& from, ProductInstallSettings& to);

// ---- reports ----------------------------------------------------------------------------

// The start time is written as its low 32 bits.
void ReportTemplateDataToWire(const ReportTemplateData& from, CSoapReportTemplateData& to);
// The start time is widened with its sign.
void ReportTemplateDataFromWire(const CSoapReportTemplateData& from, ReportTemplateData& to);
void ReportTemplateInfoToWire(const ServerReportInfo& from, CSoapServerReportTemplateInfo& to);
// Start and end time are written as their low 32 bits.
void ServerReportDataToWire(const ReportRecord& from, CSoapServerReportData& to);
void ReportDataToWire(const ReportData& from, CSoapReportData& to);
// Nothing when to.array is null.
void ReportTemplateDataListToWire(const std::vector<ReportTemplateData>& from, CSoapReportTemplateDatas& to);
void ReportTemplateInfoListToWire(const std::vector<ServerReportInfo>& from, CSoapServerReportTemplateInfos& to);
void ServerReportDataListToWire(const std::vector<ReportRecord>& from, CSoapServerReportDatas& to);
