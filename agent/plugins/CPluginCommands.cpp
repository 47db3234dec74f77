#include "plugins/CPluginCommands.h"

#include "plugins/EnterprisePlugin.h"
#include "plugins/PluginContainer.h"

#include "core/AgentConfig.h"
#include "core/EvhostProxy.h"
#include "core/ServerProxy.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CriticalSection.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <exception>

namespace {

void RequireName(const std::wstring& name) {
    if (name.empty()) throw Exception(L"A plug-in command needs the plug-in's name", -1);
    if (name.find_first_of(L"=\r\n") != std::wstring::npos || name.find(L'\0') != std::wstring::npos)
        throw Exception(L"The plug-in name \"" + name + L"\" holds a character that agent.ini cannot keep in a name",
                        -1);
}

void RequirePath(const std::wstring& name, const std::wstring& path) {
    if (path.empty()) throw Exception(L"The plug-in " + name + L" needs the path of its shared object", -1);
    if (path.find_first_of(L"\r\n") != std::wstring::npos || path.find(L'\0') != std::wstring::npos)
        throw Exception(L"The path of the plug-in " + name + L" holds a line break", -1);
}

}  // namespace

CPluginCommands::CPluginCommands(IPluginCommandHost& host) : m_host(host) {}

void CPluginCommands::Execute(const std::wstring& command, const std::wstring& argument1,
                              const std::wstring& argument2) {
    if (command == REGISTER_PLUGIN)
        RegisterPlugin(argument1, argument2);
    else if (command == UNREGISTER_PLUGIN)
        UnregisterPlugin(argument1);
    else if (command == LOAD_PLUGIN)
        LoadPlugin(argument1, argument2);
    else if (command == UNLOAD_PLUGIN)
        UnloadPlugin(argument1);
    else if (command == INSTALL_PLUGIN)
        InstallPlugin(argument1, argument2);
    else if (command == UNINSTALL_PLUGIN)
        UninstallPlugin(argument1);
    else if (command == CHANGE_GROUP)
        ChangeGroup(argument1);
    else
        KVLOG(KvLogTrace, L"Unknown command " << command << L" ignored");
}

// ---- the configuration part ----

void CPluginCommands::StorePlugin(AgentConfig& config, const std::wstring& name, const std::wstring& path) {
    RequireName(name);
    RequirePath(name, path);
    // Set and save as one, so that a save of another thread never writes a
    // half-changed section.
    CriticalSectionLock hold(config.get_lock());
    config.SetPlugin(name, path);
    config.saveToFile();
}

void CPluginCommands::ForgetPlugin(AgentConfig& config, const std::wstring& name) {
    RequireName(name);
    CriticalSectionLock hold(config.get_lock());
    config.RemovePlugin(name);
    config.saveToFile();
}

void CPluginCommands::RegisterPlugin(const std::wstring& name, const std::wstring& path) {
    KVLOG(KvLogTrace, L"Add plugin " << name << L", " << path << L" to configuration");
    StorePlugin(m_host.GetConfiguration(), name, path);
}

void CPluginCommands::UnregisterPlugin(const std::wstring& name) {
    KVLOG(KvLogTrace, L"Remove plugin " << name << L" from configuration");
    ForgetPlugin(m_host.GetConfiguration(), name);
}

// ---- the container part ----

void CPluginCommands::LoadPlugin(const std::wstring& name, const std::wstring& path) {
    RequireName(name);
    RequirePath(name, path);
    PluginContainer& container = Container();
    KVLOG(KvLogTrace, L"Load plugin " << name << L", " << path);
    bool runningBefore = false;
    {
        CriticalSectionLock hold(container);
        for (const auto& [id, entry] : container.GetEntries()) {
            if (entry.name == name) runningBefore = entry.running;
        }
        container.LoadPlugin(name, path);
        // The container logs why a plug-in did not load and keeps no entry.
        if (container.GetProductIdByName(name) < 0)
            throw Exception(
                L"The plug-in " + name + L" could not be loaded from " + path + L" (the agent's log tells why)", -1);
    }
    m_host.UpdateOldestPluginInterfaceVersion();
    SendReportsIfWanted();
    KVLOG(KvLogTrace, L"Start plugin " << name);
    if (runningBefore) {
        // Loaded and started before: a second start would start it twice.
        KVLOG(KvLogTrace, L"Plugin " << name << L" runs already");
        return;
    }
    container.StartPlugin(name);
}

void CPluginCommands::UnloadPlugin(const std::wstring& name) {
    RequireName(name);
    PluginContainer& container = Container();
    CriticalSectionLock hold(container);
    KVLOG(KvLogTrace, L"Stop plugin " << name);
    container.StopPlugin(name);
    KVLOG(KvLogTrace, L"Unload plugin " << name);
    container.UnloadPlugin(name);
}

void CPluginCommands::InstallPlugin(const std::wstring& name, const std::wstring& path) {
    RegisterPlugin(name, path);
    LoadPlugin(name, path);
    NotifyProductsChange();
}

void CPluginCommands::UninstallPlugin(const std::wstring& name) {
    RequireName(name);
    PluginContainer& container = Container();
    // The id must be taken now: once unloaded, the container no longer
    // knows the name.
    int32_t productId = -1;
    {
        CriticalSectionLock hold(container);
        productId = container.GetProductIdByName(name);
        UnloadPlugin(name);
    }
    UnregisterPlugin(name);
    const uint32_t agentId = m_host.GetAgentId();
    if (productId < 0) {
        KVLOG(KvLogTrace, L"Plugin " << name << L" was not loaded; no product events to delete");
    } else {
        // Best effort: the server deletes the events of a product that is no
        // longer reported too, so a failure here must not keep the server
        // from hearing of the change.
        try {
            Evhost().DeleteProductEvents(agentId, productId);
        } catch (const std::exception& e) {
            KVLOG(KvLogError, L"The events of product " << productId << L" could not be deleted at the event manager: "
                                                        << Utf8ToWide(e.what()));
        }
    }
    NotifyProductsChange();
    m_host.UpdateOldestPluginInterfaceVersion();
    SendReportsIfWanted();
}

void CPluginCommands::ChangeGroup(const std::wstring& group) {
    KVLOG(KvLogTrace, L"Assign client to group \"" << group << L"\"");
    Server().NotifyGroupChange(m_host.GetAgentId(), group);
}

// ---- helpers ----

PluginContainer& CPluginCommands::Container() {
    PluginContainer* container = m_host.GetPluginContainer();
    if (!container) throw Exception(L"The agent's plug-in container is not available", -1);
    return *container;
}

ServerProxy& CPluginCommands::Server() {
    ServerProxy* server = m_host.GetServerProxy();
    if (!server) throw Exception(L"The agent's client of the server is not available", -1);
    return *server;
}

EvhostProxy& CPluginCommands::Evhost() {
    EvhostProxy* evhost = m_host.GetEvhostProxy();
    if (!evhost) throw Exception(L"The agent's client of the event manager is not available", -1);
    return *evhost;
}

void CPluginCommands::SendReportsIfWanted() {
    if (!m_host.GetConfiguration().IsPullModeEnabled() &&
        m_host.GetOldestPluginInterfaceVersion() < PLUGIN_VERSION_WHOLE_REPORTS)
        return;
    ServerProxy& server = Server();
    PluginContainer& container = Container();
    const uint32_t agentId = m_host.GetAgentId();
    server.NotifyVersionInfo(agentId, container);
    server.NotifyStatus(agentId, container);
}

void CPluginCommands::NotifyProductsChange() {
    std::vector<int32_t> loaded;
    Container().GetProductIds(loaded);
    // The server takes the list as a set: the agent's own id first, then the
    // others once each.
    std::vector<uint32_t> productIds{static_cast<uint32_t>(BUILTIN_PRODUCT_ID)};
    for (int32_t id : loaded) {
        const auto wireId = static_cast<uint32_t>(id);
        if (std::find(productIds.begin(), productIds.end(), wireId) == productIds.end()) productIds.push_back(wireId);
    }
    Server().NotifyProductsChange(m_host.GetAgentId(), productIds);
}
