#pragma once
// The host of the agent's product plug-ins.
//
// Loads each plug-in shared object listed in agent.ini (section "plugins"),
// creates the plug-in object through the object's factory, refuses plug-ins
// whose interface is too old, gives each the callbacks that fit its interface
// version, keeps the plug-ins by product id, starts, stops and unloads them.
// It also holds the built-in agent plug-in as product id 3.
//
// The container is its own lock (re-entrant). Every operation holds it for
// its whole run, and callers that call a plug-in hold it from the look-up
// through the plug-in call:
//     CriticalSectionLock hold(container);
//     EnterprisePlugin* plugin = container.GetPluginByProductId(id);
//     plugin->getProductStatus(status);
// Failures are Exceptions with code -1 and a text of the agent's message
// table.
//
// A plug-in's shared object is unloaded only after its stop returned true.
// A plug-in whose stop failed (false or an exception) is taken out of the
// map but stays loaded and alive, because its threads may still run.

#include "plugins/EnterprisePlugin.h"
#include "plugins/IPluginHost.h"

#include "corlibw/CriticalSection.h"

#include "corlibw/CLibrary.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AgentConfig;

// The built-in agent plug-in's name, product id and shared-object name.
constexpr const wchar_t BUILTIN_PLUGIN_NAME[] = L"Dxr Agent";
constexpr const char BUILTIN_PRODUCT_NAME[] = "Dxr Agent";
constexpr int32_t BUILTIN_PRODUCT_ID = 3;
constexpr const wchar_t BUILTIN_PLUGIN_FILE[] = L"nofile";
// The oldest interface version of an empty container.
constexpr int32_t NO_PLUGIN_INTERFACE_VERSION = 65535;

struct PluginEntry {
    // The key of its line in agent.ini's "plugins" section, or "Dxr Agent".
    std::wstring name;
    // The shared object as registered; for the built-in plug-in the install
    // directory extended by "nofile".
    std::wstring dllPath;
    EnterprisePlugin* plugin = nullptr;
    // The loaded shared object (none for the built-in plug-in).
    std::unique_ptr<CLibrary> module;
    // Set when start returned true; never cleared.
    bool started = false;
    // Started and not stopped since.
    bool running = false;
    // The last stop failed: the object and the shared object must stay.
    bool stopFailed = false;
};

class PluginContainer : public CriticalSection {
public:
    // host: the agent around the container; the callbacks of the plug-ins
    // reach it while the container exists.
    explicit PluginContainer(IPluginHost& host);
    // Stops and unloads what is still loaded.
    ~PluginContainer();

    PluginContainer(const PluginContainer&) = delete;
    PluginContainer& operator=(const PluginContainer&) = delete;

    // Creates the built-in agent plug-in, then loads every plug-in of the
    // configuration's "plugins" section (names ascending). A plug-in that
    // fails to load does not stop the others.
    void loadAllPlugins(AgentConfig& config);

    // Loads one plug-in (message 1060). A name that is loaded already is left
    // as it is. A failure is logged as message 1119 with its reason and
    // leaves no entry; nothing is thrown.
    void LoadPlugin(const std::wstring& name, const std::wstring& dllPath);
    // Starts a plug-in (message 1127): true from start marks it started;
    // false is logged (1066) and the plug-in stays loaded; a plug-in whose
    // start throws is logged (1066 with the failure), stopped and unloaded.
    void StartPlugin(const std::wstring& name);
    // Stops a started plug-in with stop(-1) (message 1128); a failure is
    // logged (1067).
    void StopPlugin(const std::wstring& name);
    void StartPlugins();
    void StopPlugins();
    // Unloads a plug-in (message 1070): stops it first when it runs, then
    // destroys the object and frees its shared object.
    void UnloadPlugin(const std::wstring& name);
    void UnloadPlugins();

    // The plug-in of a product; Exception with message 1062 (the id) when no
    // plug-in serves it.
    EnterprisePlugin* GetPluginByProductId(int32_t productId);
    std::wstring GetPluginPath(int32_t productId);
    int32_t GetInterfaceVersion(int32_t productId);
    // The product id of the plug-in of that name (exact comparison), or -1.
    int32_t GetProductIdByName(const std::wstring& name);
    bool HasProduct(int32_t productId);
    // Appends the product ids in ascending order.
    void GetProductIds(std::vector<int32_t>& productIds);
    // The lowest interface version of the plug-ins: 65535 for none; the
    // built-in plug-in counts only when it is the only one.
    int32_t GetOldestInterfaceVersion();

    // The entries by product id, for walking them; valid while the caller
    // holds the lock.
    const std::map<int32_t, PluginEntry>& GetEntries() const { return m_plugins; }

private:
    void loadPluginLibrary(PluginEntry& entry);
    void SetPluginCallbacks(PluginEntry& entry);
    PluginEntry* FindByName(const std::wstring& name);
    // Calls stop(-1); true when it returned true.
    bool CallStop(PluginEntry& entry);
    // Destroys the object and frees the shared object, unless its stop failed.
    void Release(PluginEntry& entry);

    IPluginHost& m_host;
    std::map<int32_t, PluginEntry> m_plugins;
};
