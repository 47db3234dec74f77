#include "plugins/AgentPlugin.h"

#include "plugins/AgentCommands.h"

#include "core/AgentConfig.h"
#include "core/AgentMessages.h"
#include "core/AgentUtils.h"
#include "core/ntservapp.h"

#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <climits>

#include <sys/stat.h>

AgentPlugin::AgentPlugin(const char* productName, int32_t productId, IPluginHost& host)
    : EnterprisePlugin(productName, productId), m_host(host) {}

void AgentPlugin::setProductConfig(const PluginConfiguration& configuration) {
    SaveAgentConfiguration(m_host, configuration);
}

void AgentPlugin::commandProduct(const PluginCommand& command) {
    if (command.name == "update")
        RunUpdater(m_host.GetConfiguration().GetUpdateUri() +
                   LoadMessage(GetAgentMessageTable(), MSG_UPDATE_SOURCE_SUFFIX));
    else if (command.name == "execute")
        ExecuteCommand(m_host, command);
}

void AgentPlugin::getProductVersionInfo(std::vector<ProductRecord>& versions) {
    for (const std::wstring& module : GetAgentModules()) {
        ProductRecord record;
        FillVersionRecord(module, record);
        versions.push_back(std::move(record));
    }
}

void AgentPlugin::getAllLogFilesList(std::vector<PluginLogFile>& logFiles) {
    const std::pair<const wchar_t*, const wchar_t*> files[] = {{AGENT_LOG, AGENT_LOG_LABEL},
                                                               {AGENT_UPDATER_LOG, AGENT_UPDATER_LOG_LABEL}};
    for (const auto& [file, label] : files) {
        const std::wstring path = GetAgentLogsPath().getExtend(file);
        struct stat st {};
        if (!FileExists(path) || ::stat(WideToUtf8(path).c_str(), &st) != 0) continue;
        PluginLogFile entry;
        entry.owner = WideToUtf8(label);
        entry.name = WideToUtf8(path);
        entry.size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
        entry.date = static_cast<int64_t>(st.st_mtime);
        logFiles.push_back(std::move(entry));
    }
}

void AgentPlugin::getProductVersions(ProductRecord& record) { FillVersionRecord(GetAgentModules().front(), record); }

void AgentPlugin::getProductConfig(PluginConfiguration& configuration) {
    m_host.GetConfiguration().ExportConfiguration(configuration);
}

void AgentPlugin::getProductStatus(int32_t& status) { status = 1; }

void AgentPlugin::getModuleStatus(std::vector<PluginModuleStatus>& modules) {
    PluginModuleStatus module;
    module.moduleName = WideToUtf8(GetComponentName(COMPONENT_AGENT));
    module.errorStatus = 1;
    module.executionStatus = 1;
    modules.push_back(std::move(module));
}

void AgentPlugin::uninstall(const PluginConfiguration& /*request*/) { UninstallAgent(); }

void AgentPlugin::update(const std::string& source) {
    RunUpdater(Utf8ToWide(source) + LoadMessage(GetAgentMessageTable(), MSG_UPDATE_SOURCE_SUFFIX));
}
