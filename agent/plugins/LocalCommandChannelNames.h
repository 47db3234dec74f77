#pragma once
// The names under which the agent service and a command-line call of the
// agent program meet: two named events (POSIX named semaphores) and the
// command file in the agent's data directory.

#include <string>

// Set by the client when a command is in the file; the service waits on it.
// Its existence tells that the service's command channel is up.
constexpr const wchar_t LOCAL_COMMAND_EVENT[] = L"Global\\AGENT_PROCESS_COMMAND";
// Set by the service when the answer is in the file; the client waits on it.
constexpr const wchar_t LOCAL_COMMAND_DONE_EVENT[] = L"Global\\AGENT_PROCESS_COMMAND_DONE";
// The command file in the data directory: first the command, then the answer.
constexpr const wchar_t LOCAL_COMMAND_FILE[] = L"agent_commands.txt";

// The environment variable that sets one agent's channel apart from the
// channels of other agents on the same computer (test installations).
constexpr const char LOCAL_COMMAND_CHANNEL_VARIABLE[] = "ORLANI_AGENT_CHANNEL";

// The event names of one channel.
struct LocalCommandChannelNames {
    std::wstring commandEvent = LOCAL_COMMAND_EVENT;
    std::wstring doneEvent = LOCAL_COMMAND_DONE_EVENT;
};

// The names of this process's agent: the names above, each followed by "."
// and the value of ORLANI_AGENT_CHANNEL when that variable is set and not
// empty.
LocalCommandChannelNames GetAgentChannelNames();
