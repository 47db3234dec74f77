#pragma once
// A running agent's parts for the tests of the plug-in commands and of the
// local command channel: a temporary installation, a fake server and a fake
// event manager on loopback, the agent's real clients of both, a real plug-in
// container with the built-in plug-in, and a command host that hands them
// out the way the agent's service object does.

#include "plugins/CPluginCommands.h"
#include "plugins/IPluginCommandHost.h"
#include "plugins/PluginContainer.h"

#include "core/AgentConfig.h"
#include "core/EvhostProxy.h"
#include "core/ServerProxy.h"
#include "core/tests/AgentSoapFakes.h"
#include "core/tests/AgentTestEnvironment.h"
#include "core/tests/PluginJournal.h"

#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

// The agent as the plug-in commands see it.
class TestCommandHost : public IPluginCommandHost {
public:
    explicit TestCommandHost(AgentConfig& config) : m_config(config) {}

    AgentConfig& GetConfiguration() override { return m_config; }
    uint32_t GetAgentId() override { return agentId; }
    PluginContainer* GetPluginContainer() override { return container; }
    ServerProxy* GetServerProxy() override { return server; }
    EvhostProxy* GetEvhostProxy() override { return evhost; }
    void UpdateOldestPluginInterfaceVersion() override {
        oldest = container ? container->GetOldestInterfaceVersion() : NO_PLUGIN_INTERFACE_VERSION;
    }
    int32_t GetOldestPluginInterfaceVersion() override { return oldest; }

    std::atomic<uint32_t> agentId{4711};
    std::atomic<int32_t> oldest{NO_PLUGIN_INTERFACE_VERSION};
    PluginContainer* container = nullptr;
    ServerProxy* server = nullptr;
    EvhostProxy* evhost = nullptr;

private:
    AgentConfig& m_config;
};

class PluginCommandsRig {
public:
    PluginCommandsRig()
        : serverPeer(server),
          evhostPeer(evhost),
          iniPath(env.data + L"/agent.ini"),
          config(iniPath, false),
          containerHost(config),
          host(config),
          commands(host) {
        ::chmod(WideToUtf8(env.data).c_str(), 0700);
        ConfigureClients(config, serverPeer.endpoint(), evhostPeer.endpoint());
        config.SetValue(AgentConfig::SECTION_GENERAL, L"registration_delay", L"1");
        config.saveToFile();
        serverProxy = std::make_unique<ServerProxy>(config);
        evhostProxy = std::make_unique<EvhostProxy>(config);
        container = std::make_unique<PluginContainer>(containerHost);
        container->loadAllPlugins(config);
        host.container = container.get();
        host.server = serverProxy.get();
        host.evhost = evhostProxy.get();
        host.UpdateOldestPluginInterfaceVersion();
    }

    PluginCommandsRig(const PluginCommandsRig&) = delete;
    PluginCommandsRig& operator=(const PluginCommandsRig&) = delete;

    // The plug-ins of agent.ini as the file holds them now.
    std::map<std::wstring, std::wstring> PluginsOnDisk() const { return AgentConfig(iniPath, true).GetPlugins(); }

    std::vector<int32_t> ProductIds() const {
        std::vector<int32_t> ids;
        container->GetProductIds(ids);
        return ids;
    }
    bool Runs(int32_t productId) const {
        CriticalSectionLock hold(*container);
        const auto& entries = container->GetEntries();
        const auto it = entries.find(productId);
        return it != entries.end() && it->second.running;
    }

    // The calls that a fixture library recorded, in order.
    std::vector<std::string> Journal(const char* library) const { return journal.Lines(library); }
    static size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
    bool LogHas(const std::string& text) const { return env.LogText().find(text) != std::string::npos; }

    AgentTestEnvironment env;
    FakeServer server;
    FakeEvhost evhost;
    LoopbackPeer serverPeer;
    LoopbackPeer evhostPeer;
    std::wstring iniPath;
    AgentConfig config;
    QuietPluginHost containerHost;
    std::unique_ptr<ServerProxy> serverProxy;
    std::unique_ptr<EvhostProxy> evhostProxy;
    std::unique_ptr<PluginContainer> container;
    TestCommandHost host;
    CPluginCommands commands;
    PluginJournal journal{env.root + L"/journal"};
};
