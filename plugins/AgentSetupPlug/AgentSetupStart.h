#pragma once
// The plug-in in its host program: inside the server the dialog library
// (and with it the configuration-page library) is never loaded, the server
// shows no dialogs and has no display; in every other host it is loaded on
// the first dialog request, from beside the plug-in or else from the host
// program's directory.

#include "AgentSetupPages.h"

#include <string>

// Whether a program path names the server: its file name without extension
// is "talvos", compared without regard to case.
bool IsServerProgramPath(const std::string& programPath);

// The host program's path (/proc/self/exe); empty when it cannot be read.
std::string HostProgramPath();

struct AgentSetupPagesEntries {
    AgentSetupPagesConfigDialogFn configDialog = nullptr;
    AgentSetupPagesCommandsDialogFn commandsDialog = nullptr;
    AgentSetupPagesDestroyFn destroy = nullptr;
};

// The dialog library's entry points, loaded once. Throws
// CGuiPluginException when it cannot be loaded or the host is the server.
const AgentSetupPagesEntries& LoadAgentSetupPages();
