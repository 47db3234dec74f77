#pragma once
// The operations of the built-in agent plug-in.

#include "plugins/EnterprisePlugin.h"
#include "plugins/IPluginHost.h"

#include <string>
#include <vector>

// The updater program and its configuration (install directory), the log
// files that the agent offers (logs directory) and the agent's own removal.
constexpr const wchar_t AGENT_UPDATER_PROGRAM[] = L"kvupdate";
constexpr const wchar_t AGENT_UPDATER_CONFIG[] = L"update.conf";
constexpr const wchar_t AGENT_UPDATER_LOG[] = L"kvupdate.log";
constexpr const wchar_t AGENT_LOG[] = L"agent.log";
constexpr const wchar_t AGENT_LOG_LABEL[] = L"Agent Log-File";
constexpr const wchar_t AGENT_UPDATER_LOG_LABEL[] = L"Agent Update Log-File";
constexpr const wchar_t AGENT_SETUP_PROGRAM[] =
    L"InstallShield Installation Information/{98741983-85E9-4BC9-85AA-B4A39BB04FC5}/setup.exe";
constexpr const wchar_t AGENT_UNINSTALL_ANSWER_FILE[] = L"uninstallvekagent.iss";

// The version record of one of the agent's files in the install directory:
// product id 3, the agent's display name, the file's name and its version
// texts ("-" when the file carries none or cannot be read).
void FillVersionRecord(const std::wstring& moduleFile, ProductRecord& record);

// Writes the configuration into the running agent's agent.ini (in the data
// directory), after a running product installation has ended, and restarts
// the agent. The running agent's configuration takes the values too, so that
// a save of its own before the restart cannot undo them.
void SaveAgentConfiguration(IPluginHost& host, const PluginConfiguration& configuration);

// The updater's command line for an update source (the source followed by
// the text of message 1106): its program and its arguments, each argument
// quoted so that the program receives exactly these texts.
struct UpdaterCommand {
    std::wstring program;
    std::vector<std::wstring> arguments;
    std::wstring argumentText;  // the arguments as one command-line text
};
UpdaterCommand MakeUpdaterCommand(const std::wstring& source);
// Starts the updater for the source; not waited for.
void RunUpdater(const std::wstring& source);

// The "execute" command: runs the program named first in the parameter
// "app" (as given, else in the install directory), with the rest of the
// value as its arguments, after its signature check passed. Not waited for.
void ExecuteCommand(IPluginHost& host, const PluginCommand& command);

// Starts the agent's own setup program for its removal (silent with the
// answer file of the install directory, else interactive).
void UninstallAgent();
