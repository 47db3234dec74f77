#pragma once
// The plug-in commands of the agent: register, unregister, load, unload,
// install and uninstall a product plug-in, and move the computer to another
// group. The local command channel runs them for command-line calls of the
// agent program; the served plug-in operations run them for the server.
//
// Effects:
//   register    store name = path in agent.ini's "plugins" section, save
//   unregister  remove the name from that section, save
//   load        load the plug-in into the container; when pull mode is on
//               or the oldest interface version of the loaded plug-ins is
//               2600 or more, send the version and the status report; start
//               the plug-in
//   unload      stop and unload the plug-in
//   install     register, load, then tell the server the products of this
//               agent (3 first, then the container's)
//   uninstall   note the plug-in's product id, unload, unregister, let the
//               event manager delete that product's events, tell the server
//               the products, recompute the oldest interface version and
//               send the reports as for load
//   change-group  tell the server the agent's new group
// Failures are Exceptions (code -1). A plug-in that cannot be loaded fails
// the load (and install) command; the container's log says why.
//
// The commands rely on the locks of the container and of the configuration;
// they never hold the container's lock while they call the server or the
// event manager.

#include "plugins/IPluginCommandHost.h"

#include <cstdint>
#include <string>
#include <vector>

class AgentConfig;
class EvhostProxy;
class PluginContainer;
class ServerProxy;

class CPluginCommands {
public:
    // The command names of the local command channel.
    static constexpr const wchar_t REGISTER_PLUGIN[] = L"register-plugin";
    static constexpr const wchar_t UNREGISTER_PLUGIN[] = L"unregister-plugin";
    static constexpr const wchar_t LOAD_PLUGIN[] = L"load-plugin";
    static constexpr const wchar_t UNLOAD_PLUGIN[] = L"unload-plugin";
    static constexpr const wchar_t INSTALL_PLUGIN[] = L"install-plugin";
    static constexpr const wchar_t UNINSTALL_PLUGIN[] = L"uninstall-plugin";
    static constexpr const wchar_t CHANGE_GROUP[] = L"change-group";

    explicit CPluginCommands(IPluginCommandHost& host);

    // Runs a command by its channel name (exact comparison) with its
    // arguments; an unknown name does nothing.
    void Execute(const std::wstring& command, const std::wstring& argument1, const std::wstring& argument2);

    void RegisterPlugin(const std::wstring& name, const std::wstring& path);
    void UnregisterPlugin(const std::wstring& name);
    void LoadPlugin(const std::wstring& name, const std::wstring& path);
    void UnloadPlugin(const std::wstring& name);
    void InstallPlugin(const std::wstring& name, const std::wstring& path);
    void UninstallPlugin(const std::wstring& name);
    void ChangeGroup(const std::wstring& group);

    // The configuration part of register and unregister on any agent.ini
    // (also without a running service): changes the "plugins" section and
    // saves the file. A name that is empty or holds "=" or a line break, and
    // an empty path, are refused.
    static void StorePlugin(AgentConfig& config, const std::wstring& name, const std::wstring& path);
    static void ForgetPlugin(AgentConfig& config, const std::wstring& name);

private:
    PluginContainer& Container();
    ServerProxy& Server();
    EvhostProxy& Evhost();
    // The version and the status report, when pull mode is on or the oldest
    // interface version is 2600 or more.
    void SendReportsIfWanted();
    void NotifyProductsChange();

    IPluginCommandHost& m_host;
};
