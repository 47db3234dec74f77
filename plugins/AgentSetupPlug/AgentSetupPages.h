#pragma once
// The boundary between the agent's GUI plug-in and its dialog library
// libAgentSetupPages.so. The plug-in itself needs neither Qt nor the
// configuration-page library, so the server loads it for the agent's
// defaults and commands; the dialog library, which needs both, is loaded on
// the first dialog request, from beside the plug-in or else from the host
// program's directory.

#include "GuiPlugin/GuiPluginInterface.h"

extern "C" {
// getConfigDialog and getCommandsDialog of the plug-in, and the deletion of
// what they made.
typedef bool (*AgentSetupPagesConfigDialogFn)(QWidget** dialog, CGuiPluginCallbacks** callbacks,
                                              const CPluginConfigData* base, const CPluginConfigData* own,
                                              GuiPluginDialogInfo* info);
typedef bool (*AgentSetupPagesCommandsDialogFn)(QWidget** dialog, CGuiPluginCommandCallbacks** callbacks,
                                                const std::wstring* commandName,
                                                const GuiPluginCommandParameters* parameters,
                                                GuiPluginDialogInfo* info);
typedef void (*AgentSetupPagesDestroyFn)(QWidget* dialog);
}

constexpr const char* kAgentSetupPagesLibrary = "libAgentSetupPages.so";
constexpr const char* kAgentSetupPagesConfigDialog = "AgentSetupPagesConfigDialog";
constexpr const char* kAgentSetupPagesCommandsDialog = "AgentSetupPagesCommandsDialog";
constexpr const char* kAgentSetupPagesDestroy = "AgentSetupPagesDestroy";
