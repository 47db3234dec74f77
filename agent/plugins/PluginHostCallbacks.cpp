#include "plugins/PluginHostCallbacks.h"

#include "core/AgentConfig.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <exception>
#include <shared_mutex>

namespace {

std::shared_mutex g_hostMutex;
IPluginHost* g_host = nullptr;

// Runs what a callback does with the registered host, under the shared hold
// that keeps the host from being removed meanwhile. A failure is logged.
template <class Action>
void WithHost(const wchar_t* callback, Action action) {
    try {
        std::shared_lock<std::shared_mutex> hold(g_hostMutex);
        if (!g_host) {
            KVLOG(KvLogError, callback << L": no plug-in host is available; the call is dropped");
            return;
        }
        action(*g_host);
    } catch (const Exception& e) {
        KVLOG(KvLogError, callback << L" failed: " << e.text());
    } catch (const std::exception& e) {
        KVLOG(KvLogError, callback << L" failed: " << Utf8ToWide(e.what()));
    } catch (...) {
        KVLOG(KvLogError, callback << L" failed with an unknown exception");
    }
}

}  // namespace

void SetPluginCallbackHost(IPluginHost* host) {
    std::unique_lock<std::shared_mutex> hold(g_hostMutex);
    g_host = host;
}

void ClearPluginCallbackHost(IPluginHost* host) {
    std::unique_lock<std::shared_mutex> hold(g_hostMutex);
    if (g_host == host) g_host = nullptr;
}

void OnPluginEvent(const PluginEvent* event) {
    if (!event) return;
    WithHost(L"OnPluginEvent", [event](IPluginHost& host) {
        PluginEvent copy = *event;
        copy.issueTime =
            static_cast<int32_t>(static_cast<uint32_t>(copy.issueTime) + static_cast<uint32_t>(host.GetClockOffset()));
        host.QueueEvent(copy);
    });
}

void OnPluginStatusChanged(int32_t productId, int32_t errorStatus) {
    WithHost(L"OnPluginStatusChanged", [=](IPluginHost& host) {
        if (host.GetOldestPluginInterfaceVersion() >= PLUGIN_VERSION_WHOLE_REPORTS)
            host.NotifyStatus();
        else if (!host.GetConfiguration().IsPullModeEnabled())
            host.NotifyStatusChange(host.GetAgentId(), productId, errorStatus);
    });
}

void OnPluginConfigurationChanged(int32_t productId, int32_t renew) {
    WithHost(L"OnPluginConfigurationChanged",
             [=](IPluginHost& host) { host.NotifyConfigurationChange(host.GetAgentId(), productId, renew != 0); });
}

void OnPluginError(int32_t productId, int32_t errorLevel, const std::string& text) {
    WithHost(L"OnPluginError",
             [&](IPluginHost& host) { host.NotifyError(host.GetAgentId(), productId, errorLevel, Utf8ToWide(text)); });
}

void OnPluginVersionsChanged() {
    WithHost(L"OnPluginVersionsChanged", [](IPluginHost& host) {
        if (host.GetOldestPluginInterfaceVersion() >= PLUGIN_VERSION_WHOLE_REPORTS) host.NotifyVersionInfo();
    });
}

void OnPluginLogMessage(int32_t /*productId*/, int32_t level, const std::string& text) {
    if (level < KvLogDebug || level > KvLogError) return;
    try {
        KVLOG(level, AnsiToWide(text));
    } catch (...) {
        // Logging never fails the plug-in.
    }
}
