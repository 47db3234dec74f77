#include "plugins/PluginContainer.h"

#include "plugins/AgentPlugin.h"
#include "plugins/PluginHostCallbacks.h"

#include "core/AgentConfig.h"
#include "core/AgentMessages.h"
#include "core/AgentUtils.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CLibrary.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <exception>

namespace {

Exception Refusal(uint32_t id, std::initializer_list<std::wstring> parameters) {
    return Exception(AgentMessage(id, parameters), -1);
}

// The text of whatever a plug-in call threw.
std::wstring FailureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const Exception& e) {
        return e.text();
    } catch (const std::exception& e) {
        return AnsiToWide(e.what());
    } catch (...) {
        return L"an unknown exception";
    }
}

}  // namespace

PluginContainer::PluginContainer(IPluginHost& host) : m_host(host) { SetPluginCallbackHost(&m_host); }

PluginContainer::~PluginContainer() {
    try {
        UnloadPlugins();
    } catch (...) {
        // Unloading logs its own failures; a destructor passes none on.
    }
    ClearPluginCallbackHost(&m_host);
}

void PluginContainer::loadAllPlugins(AgentConfig& config) {
    CriticalSectionLock hold(*this);
    if (!m_plugins.count(BUILTIN_PRODUCT_ID)) {
        PluginEntry entry;
        entry.name = BUILTIN_PLUGIN_NAME;
        entry.dllPath = GetAgentPath().getExtend(BUILTIN_PLUGIN_FILE);
        entry.plugin = new AgentPlugin(BUILTIN_PRODUCT_NAME, BUILTIN_PRODUCT_ID, m_host);
        SetPluginCallbacks(entry);
        m_plugins.emplace(BUILTIN_PRODUCT_ID, std::move(entry));
    }
    for (const auto& [name, path] : config.GetPlugins()) LoadPlugin(name, path);
}

PluginEntry* PluginContainer::FindByName(const std::wstring& name) {
    for (auto& [id, entry] : m_plugins) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

void PluginContainer::LoadPlugin(const std::wstring& name, const std::wstring& dllPath) {
    CriticalSectionLock hold(*this);
    KVLOG(KvLogInfo, AgentMessage(MSG_PLUGIN_LOADING, {name, dllPath}));
    if (FindByName(name)) {
        KVLOG(KvLogTrace, L"Plugin already loaded");
        return;
    }
    PluginEntry entry;
    entry.name = name;
    entry.dllPath = dllPath;
    try {
        if (!FileExists(CLibrary::MapModulePath(dllPath))) throw Refusal(MSG_UNKNOWN_PRODUCT, {dllPath});
        entry.module = std::make_unique<CLibrary>(dllPath);
        loadPluginLibrary(entry);
        const int32_t productId = entry.plugin->m_productId;
        const auto served = m_plugins.find(productId);
        if (served != m_plugins.end()) {
            KVLOG(KvLogWarning, L"Product id " << productId << L" is served by " << served->second.name << L" already; "
                                               << dllPath << L" is not added");
            Release(entry);
            return;
        }
        m_plugins.emplace(productId, std::move(entry));
    } catch (...) {
        KVLOG(KvLogError, AgentMessage(MSG_PLUGIN_LOAD_FAILED, {dllPath, FailureText(std::current_exception())}));
        Release(entry);
    }
}

void PluginContainer::loadPluginLibrary(PluginEntry& entry) {
    const CPathString path(entry.dllPath);
    const std::string directory = WideToUtf8(path.GetPath());
    const std::string name = WideToUtf8(path.GetName());
    CLibrary& library = *entry.module;
    if (auto factory3 = library.GetProc<PluginFactory3Function>(PLUGIN_FACTORY3_NAME)) {
        entry.plugin = factory3(PLUGIN_INTERFACE_VERSION);
    } else if (auto factory2 = library.GetProc<PluginFactory2Function>(PLUGIN_FACTORY2_NAME)) {
        entry.plugin = factory2(directory.c_str(), name.c_str(), PLUGIN_INTERFACE_VERSION);
    } else if (auto factory = library.GetProc<PluginFactoryFunction>(PLUGIN_FACTORY_NAME)) {
        entry.plugin = factory(directory.c_str(), name.c_str());
    } else {
        throw Refusal(MSG_PLUGIN_NO_FACTORY, {entry.dllPath, L"PluginFactory"});
    }
    if (!entry.plugin) throw Refusal(MSG_PLUGIN_FACTORY_NULL, {entry.dllPath});
    if (entry.plugin->getInterfaceVersion() < PLUGIN_VERSION_OLDEST_ACCEPTED)
        throw Refusal(MSG_PLUGIN_TOO_OLD, {entry.name, entry.dllPath});
    SetPluginCallbacks(entry);
}

void PluginContainer::SetPluginCallbacks(PluginEntry& entry) {
    const int32_t version = entry.plugin->getInterfaceVersion();
    PluginCallbacks callbacks;
    callbacks.OnPluginEvent = &OnPluginEvent;
    if (m_host.GetConfiguration().IsNotifyConfigurationChangeEnabled())
        callbacks.OnPluginConfigurationChanged = &OnPluginConfigurationChanged;
    callbacks.OnPluginError = &OnPluginError;
    if (version >= PLUGIN_VERSION_STATUS_CALLBACK) callbacks.OnPluginStatusChanged = &OnPluginStatusChanged;
    if (version >= PLUGIN_VERSION_WHOLE_REPORTS) callbacks.OnPluginVersionsChanged = &OnPluginVersionsChanged;
    if (version >= PLUGIN_VERSION_LOG_AND_INSTALL_DIR) callbacks.OnPluginLogMessage = &OnPluginLogMessage;
    entry.plugin->m_callbacks = callbacks;
}

bool PluginContainer::CallStop(PluginEntry& entry) {
    bool stopped = false;
    try {
        stopped = entry.plugin->stop(-1);
        if (!stopped) KVLOG(KvLogError, AgentMessage(MSG_PLUGIN_STOP_FAILED, {entry.dllPath}));
    } catch (...) {
        KVLOG(KvLogError, AgentMessage(MSG_PLUGIN_STOP_FAILED, {entry.dllPath})
                              << L": " << FailureText(std::current_exception()));
    }
    entry.running = false;
    entry.stopFailed = !stopped;
    return stopped;
}

void PluginContainer::Release(PluginEntry& entry) {
    if (entry.stopFailed) {
        KVLOG(KvLogWarning, L"The plug-in " << entry.name
                                            << L" did not stop; it is taken out of service, "
                                               L"but its library stays loaded");
        if (entry.module) entry.module->Release();
        entry.module.reset();
        entry.plugin = nullptr;
        return;
    }
    if (entry.plugin) {
        try {
            delete entry.plugin;
        } catch (...) {
            KVLOG(KvLogError,
                  L"Destroying the plug-in " << entry.name << L" failed: " << FailureText(std::current_exception()));
        }
        entry.plugin = nullptr;
    }
    if (entry.module) {
        try {
            entry.module->Free();
        } catch (const Exception& e) {
            KVLOG(KvLogError, L"Freeing " << entry.dllPath << L" failed: " << e.text());
        }
        entry.module.reset();
    }
}

void PluginContainer::StartPlugin(const std::wstring& name) {
    CriticalSectionLock hold(*this);
    KVLOG(KvLogInfo, AgentMessage(MSG_PLUGIN_STARTING, {name}));
    PluginEntry* entry = FindByName(name);
    if (!entry) return;
    bool started = false;
    try {
        started = entry->plugin->start();
    } catch (...) {
        // A plug-in whose start failed this way is in an unknown state: it may
        // have begun threads. It counts as running, so that the unload stops
        // it before its library is freed.
        KVLOG(KvLogError, AgentMessage(MSG_PLUGIN_START_FAILED, {entry->dllPath})
                              << L": " << FailureText(std::current_exception()));
        entry->running = true;
        UnloadPlugin(name);
        return;
    }
    if (started) {
        entry->started = true;
        entry->running = true;
        entry->stopFailed = false;
    } else {
        KVLOG(KvLogError, AgentMessage(MSG_PLUGIN_START_FAILED, {entry->dllPath}));
    }
}

void PluginContainer::StopPlugin(const std::wstring& name) {
    CriticalSectionLock hold(*this);
    KVLOG(KvLogInfo, AgentMessage(MSG_PLUGIN_STOPPING, {name}));
    PluginEntry* entry = FindByName(name);
    if (!entry || !entry->started || !entry->running) return;
    CallStop(*entry);
}

void PluginContainer::StartPlugins() {
    CriticalSectionLock hold(*this);
    std::vector<std::wstring> names;
    for (const auto& [id, entry] : m_plugins) names.push_back(entry.name);
    for (const std::wstring& name : names) StartPlugin(name);
}

void PluginContainer::StopPlugins() {
    CriticalSectionLock hold(*this);
    for (auto& [id, entry] : m_plugins) StopPlugin(entry.name);
}

void PluginContainer::UnloadPlugin(const std::wstring& name) {
    CriticalSectionLock hold(*this);
    KVLOG(KvLogInfo, AgentMessage(MSG_PLUGIN_UNLOADING, {name}));
    for (auto it = m_plugins.begin(); it != m_plugins.end(); ++it) {
        PluginEntry& entry = it->second;
        if (entry.name != name) continue;
        // Never unload a plug-in whose stop has not returned.
        if (entry.running) CallStop(entry);
        Release(entry);
        m_plugins.erase(it);
        return;
    }
}

void PluginContainer::UnloadPlugins() {
    CriticalSectionLock hold(*this);
    while (!m_plugins.empty()) {
        const std::wstring name = m_plugins.begin()->second.name;
        const size_t before = m_plugins.size();
        UnloadPlugin(name);
        if (m_plugins.size() == before) m_plugins.erase(m_plugins.begin());  // cannot happen; never loop
    }
}

EnterprisePlugin* PluginContainer::GetPluginByProductId(int32_t productId) {
    CriticalSectionLock hold(*this);
    const auto it = m_plugins.find(productId);
    if (it == m_plugins.end()) throw Refusal(MSG_UNKNOWN_PRODUCT, {Num2Str(productId)});
    return it->second.plugin;
}

std::wstring PluginContainer::GetPluginPath(int32_t productId) {
    CriticalSectionLock hold(*this);
    const auto it = m_plugins.find(productId);
    if (it == m_plugins.end()) throw Refusal(MSG_UNKNOWN_PRODUCT, {Num2Str(productId)});
    return it->second.dllPath;
}

int32_t PluginContainer::GetInterfaceVersion(int32_t productId) {
    CriticalSectionLock hold(*this);
    return GetPluginByProductId(productId)->getInterfaceVersion();
}

int32_t PluginContainer::GetProductIdByName(const std::wstring& name) {
    CriticalSectionLock hold(*this);
    for (const auto& [id, entry] : m_plugins) {
        if (entry.name == name) return id;
    }
    return -1;
}

bool PluginContainer::HasProduct(int32_t productId) {
    CriticalSectionLock hold(*this);
    return m_plugins.count(productId) != 0;
}

void PluginContainer::GetProductIds(std::vector<int32_t>& productIds) {
    CriticalSectionLock hold(*this);
    for (const auto& [id, entry] : m_plugins) productIds.push_back(id);
}

int32_t PluginContainer::GetOldestInterfaceVersion() {
    CriticalSectionLock hold(*this);
    int32_t oldest = NO_PLUGIN_INTERFACE_VERSION;
    for (const auto& [id, entry] : m_plugins) {
        if (id == BUILTIN_PRODUCT_ID && m_plugins.size() > 1) continue;
        try {
            const int32_t version = entry.plugin->getInterfaceVersion();
            if (version < oldest) oldest = version;
        } catch (...) {
            KVLOG(KvLogError, L"The interface version of " << entry.name << L" cannot be read: "
                                                           << FailureText(std::current_exception()));
        }
    }
    KVLOG(KvLogTrace, L"Oldest plugin interface version: " << oldest);
    return oldest;
}
