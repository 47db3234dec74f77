#pragma once
// The service side of the local command channel: a thread of the agent
// service that waits for a command-line call of the agent program to put a
// command into the command file and set the command event, runs the
// command's plug-in effect, writes the answer into the same file and sets
// the done event.
//
// The two events are named POSIX semaphores of mode 0600 that the
// constructor makes afresh (names left over by an earlier process, which may
// have crashed, are removed first; a name that cannot be made anew is a
// failure, never reused). The destructor removes the names again, so that a
// client can tell that no service listens. The data directory is made
// writable by its owner only, and a command file that is not the service
// user's own, or that others may write, is refused (logged, no answer).
//
// One command at a time runs on this thread. A failing effect is answered
// with -1 and its text; a failure while the command is read or the answer
// written is logged and leaves the done event unset (the client runs into
// its time-out).

#include "plugins/LocalCommandChannelNames.h"

#include "corlibw/Event.h"
#include "corlibw/Thread.h"

#include <memory>
#include <string>

class CPluginCommands;

class CommandInterpreter : public Thread {
public:
    // dataDirectory: where the command file lies. Throws Exception when the
    // events cannot be made or the data directory cannot be secured.
    CommandInterpreter(CPluginCommands& commands, const std::wstring& dataDirectory,
                       LocalCommandChannelNames names = GetAgentChannelNames());
    // Stops the thread (waiting without limit), frees the events and removes
    // their names.
    ~CommandInterpreter() override;

    // The library's stop signal, then the command event, so that the waiting
    // loop wakes and sees the stop.
    void SignalStop() override;

    // Reads the command from the file, runs it and writes the answer.
    void executeLocalCommand();

    const std::wstring& GetCommandFile() const { return m_commandFile; }

protected:
    void Run() override;

private:
    CPluginCommands& m_commands;
    std::wstring m_commandFile;
    LocalCommandChannelNames m_names;
    std::unique_ptr<Event> m_commandEvent;
    std::unique_ptr<Event> m_doneEvent;
};
