#pragma once
// The agent program as its own configuration tool: options of the form
// --name=value write agent.ini, plug-in commands go to the running service.
//
// Options (one argument each; the name is compared in lower case, double
// quotes at both ends of the value are removed):
//   --interface          communication/ip
//   --agent_port         communication/port (a number)
//   --server_uri         communication/server_uri
//   --evhost_uri         communication/evhost_uri
//   --update_uri         communication/update_uri
//   --display_name       general/display_name
//   --network_name       general/network_name
//   --guid               general/guid
//   --setpullmodeenable  general/pull_mode_enable: on for "true", else off
//   --product_config     "$"-separated segments: "[section]" names the
//                        section of the "key=value" segments after it
// Plug-in commands (the command as one argument, its operands as the next
// ones; names are lower-cased, every operand loses its double quotes):
//   --install-plugin name path, --uninstall-plugin name,
//   --remove-plugin name (the same as --uninstall-plugin),
//   --load-plugin name path, --unload-plugin name,
//   --register-plugin name path, --unregister-plugin name, --group group

#include "core/AgentConfig.h"
#include "core/IAgentCommandClient.h"

// How long a plug-in command waits for the running service.
constexpr int AGENT_COMMAND_TIMEOUT_MS = 60000;

// Applies the options and sends the plug-in commands of the arguments after
// the program name. Unknown options and arguments, and commands with too few
// operands, are ignored. When an option was applied, agent.ini is saved once
// at the end, and also when a plug-in command failed, before its Exception is
// passed on. Without a client, a plug-in command fails with an Exception
// saying that the local command channel is not available.
// Returns true when agent.ini was saved.
bool HandleAgentOptions(AgentConfig& config, int argc, const wchar_t* const* argv, IAgentCommandClient* client);

// The --product_config value applied to the configuration (in memory).
// Returns whether any key was set.
bool ApplyProductConfig(AgentConfig& config, const std::wstring& value);
