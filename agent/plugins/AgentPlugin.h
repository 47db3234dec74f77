#pragma once
// The built-in plug-in through which the agent manages itself as product 3:
// its configuration, versions, status, log files, update, the "execute"
// command and its removal. The operations are those of AgentCommands.

#include "plugins/EnterprisePlugin.h"
#include "plugins/IPluginHost.h"

class AgentPlugin : public EnterprisePlugin {
public:
    AgentPlugin(const char* productName, int32_t productId, IPluginHost& host);

    // Saves the configuration into agent.ini and restarts the agent.
    void setProductConfig(const PluginConfiguration& configuration) override;
    // "update": runs the updater with the configured update source;
    // "execute": runs the program of the parameter "app"; any other name
    // (names compare exactly): nothing.
    void commandProduct(const PluginCommand& command) override;
    void getProductVersionInfo(std::vector<ProductRecord>& versions) override;
    void getAllLogFilesList(std::vector<PluginLogFile>& logFiles) override;
    void getProductVersions(ProductRecord& record) override;
    // agent.ini without its secrets.
    void getProductConfig(PluginConfiguration& configuration) override;
    void getProductStatus(int32_t& status) override;
    void getModuleStatus(std::vector<PluginModuleStatus>& modules) override;
    void uninstall(const PluginConfiguration& request) override;
    void update(const std::string& source) override;

private:
    IPluginHost& m_host;
};
