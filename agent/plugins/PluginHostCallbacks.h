#pragma once
// The functions that the agent hands to its plug-ins as PluginCallbacks.
//
// Plug-ins call them on any of their threads, with no pointer to the host,
// so they reach the agent through one process-wide host (IPluginHost) that
// the plug-in container registers while it exists. They never let a failure
// pass into the plug-in: what fails is logged.

#include "plugins/EnterprisePlugin.h"
#include "plugins/IPluginHost.h"

#include <cstdint>
#include <string>

// Registers the host that the callbacks reach; null removes it. Removing
// waits until no callback uses the host any more.
void SetPluginCallbackHost(IPluginHost* host);
// Removes the host only when it is the one registered.
void ClearPluginCallbackHost(IPluginHost* host);

// Copies the event, adds the clock offset to its issue time and hands it to
// the host's event filter.
void OnPluginEvent(const PluginEvent* event);
// With an oldest interface version of 2600 or more the whole status report;
// otherwise, unless pull mode is on, the one product's status change.
void OnPluginStatusChanged(int32_t productId, int32_t errorStatus);
void OnPluginConfigurationChanged(int32_t productId, int32_t renew);
void OnPluginError(int32_t productId, int32_t errorLevel, const std::string& text);
// With an oldest interface version of 2600 or more the whole version report;
// otherwise nothing.
void OnPluginVersionsChanged();
// Levels 0 (debug) to 4 (error) go into the agent's log; others are ignored.
void OnPluginLogMessage(int32_t productId, int32_t level, const std::string& text);
