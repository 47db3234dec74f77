/*
 * Runs a computer import as a server task whose settings travel as numbers in text form among the
 * command's parameters. The constructor puts them there through WithParameters, ReadParameters
 * turns them back into numbers, and Work hands them to the maintenance object and logs the counts
 * it gets back. When the work throws, OnFailure logs a warning and posts the same text as a
 * notification.
 */
#include "scheduler/CServerImportTask.h"

#include "scheduler/IServerMaintenance.h"

#include "nodes/NodeTreeMessages.h"

#include "service/CKvMessage.h"
#include "service/ComponentTable.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringUtils.h"

namespace {

constexpr uint32_t kTaskStarted = 7749;
constexpr uint32_t kImported = 7750;
constexpr uint32_t kImportFailed = 7734;
constexpr uint32_t kDirectoryKind = 7731;
constexpr uint32_t kNetworkKind = 7733;

constexpr const wchar_t* kImportType = L"ImportType";
constexpr const wchar_t* kImportAdsSetting = L"ImportAdsSetting";
constexpr const wchar_t* kImportNetworkSetting = L"ImportNetworkSetting";

// The first parameter of that name wins. A missing one reads as 0, which for ImportType selects
// the directory import.
uint32_t ParameterValue(const CommandRecord& command, const wchar_t* name) {
    for (const CommandParameterRecord& parameter : command.parameters)
        if (parameter.name == name) return static_cast<uint32_t>(Str2Num(parameter.value));
    return 0;
}

}  // namespace

ServerTaskData CServerImportTask::WithParameters(const ServerTaskData& record, const ImportTaskParameters& parameters) {
    ServerTaskData result = record;
    // A single existing parameter is enough to keep the command as it is; settings absent from it
    // are not filled in and later read as 0.
    if (!result.Command.parameters.empty()) return result;
    result.Command.parameters = {
        {kImportType, Num2Str(parameters.ImportType)},
        {kImportAdsSetting, Num2Str(parameters.ImportAdsSetting)},
        {kImportNetworkSetting, Num2Str(parameters.ImportNetworkSetting)},
    };
    return result;
}

CServerImportTask::CServerImportTask(const ServerTaskData& record, const ImportTaskParameters& parameters,
                                     const CServerTaskEnvironment& environment)
    : CServerTaskBase(WithParameters(record, parameters), environment) {}

ImportTaskParameters CServerImportTask::ReadParameters(const CommandRecord& command) {
    ImportTaskParameters parameters;
    parameters.ImportType = ParameterValue(command, kImportType);
    parameters.ImportAdsSetting = ParameterValue(command, kImportAdsSetting);
    parameters.ImportNetworkSetting = ParameterValue(command, kImportNetworkSetting);
    return parameters;
}

ImportTaskParameters CServerImportTask::GetParameters() const { return ReadParameters(GetRecord().Command); }

bool CServerImportTask::Work(const ServerTaskData& record) {
    KVLOG(KvLogInfo, NodeMessagePortable(kTaskStarted, record.TaskName));
    const ImportTaskParameters parameters = ReadParameters(record.Command);
    // Another type, such as 1, ends the run in SUCCESS with nothing imported and no counts logged.
    if (parameters.ImportType != 0 && parameters.ImportType != 2) return true;
    uint32_t added = 0;
    uint32_t removed = 0;
    Maintenance().ImportComputers(parameters, added, removed);
    CKvMessage message(GetMessageLocalizer());
    KVLOG(KvLogInfo, message.FormatPortableText(kImported, record.TaskName, Num2Str(added), Num2Str(removed)));
    return true;
}

void CServerImportTask::OnFailure(const ServerTaskData& record, const Exception& e) {
    const uint32_t kind = ReadParameters(record.Command).ImportType == 2 ? kNetworkKind : kDirectoryKind;
    const std::wstring text = NodeMessagePortable(kImportFailed, NodeMessageText(kind), e.text());
    KVLOG(KvLogWarning, text);
    // Tested here because Maintenance() throws without an object, and that exception may be the
    // very one being reported.
    if (Environment().maintenance) Environment().maintenance->PostUpdateNotification(text);
}
