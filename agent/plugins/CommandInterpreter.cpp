#include "plugins/CommandInterpreter.h"

#include "plugins/CLocalCommandFile.h"
#include "plugins/CPluginCommands.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include <fcntl.h>
#include <semaphore.h>

namespace {

// Makes the named event anew, readable and writable by this process's user
// only. A name left by an earlier process is removed first; one that cannot
// be removed (another user's) is not taken over.
std::unique_ptr<Event> CreatePrivateEvent(const std::wstring& name) {
    const std::string systemName = Event::SystemName(name);
    int err = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Event::Unlink(name);
        sem_t* semaphore = ::sem_open(systemName.c_str(), O_CREAT | O_EXCL, 0600, 0u);
        if (semaphore != SEM_FAILED) {
            ::sem_close(semaphore);
            return std::make_unique<Event>(name, false, false, true);
        }
        err = errno;
        if (err != EEXIST) break;
    }
    throw Exception(
        L"Cannot create the event " + name + L" of the local command channel: " + Utf8ToWide(std::strerror(err)), err);
}

// An answer's message on one line.
std::wstring OneLine(std::wstring text) {
    for (wchar_t& c : text) {
        if (c == L'\r' || c == L'\n') c = L' ';
    }
    return text;
}

}  // namespace

CommandInterpreter::CommandInterpreter(CPluginCommands& commands, const std::wstring& dataDirectory,
                                       LocalCommandChannelNames names)
    : Thread(L"CommandInterpreter"),
      m_commands(commands),
      m_commandFile(CLocalCommandFile::PathIn(dataDirectory)),
      m_names(std::move(names)) {
    CLocalCommandFile::SecureDirectory(dataDirectory);
    m_commandEvent = CreatePrivateEvent(m_names.commandEvent);
    try {
        m_doneEvent = CreatePrivateEvent(m_names.doneEvent);
    } catch (...) {
        m_commandEvent.reset();
        Event::Unlink(m_names.commandEvent);
        throw;
    }
}

CommandInterpreter::~CommandInterpreter() {
    if (m_commandEvent) Stop(-1);
    m_commandEvent.reset();
    m_doneEvent.reset();
    Event::Unlink(m_names.commandEvent);
    Event::Unlink(m_names.doneEvent);
}

void CommandInterpreter::SignalStop() {
    Thread::SignalStop();
    if (m_commandEvent) m_commandEvent->Set();
}

void CommandInterpreter::Run() {
    for (;;) {
        try {
            KVLOG(KvLogTrace, L"Command Interpreter waits for command...");
            if (!m_commandEvent->Wait(-1)) {
                // The semaphore failed; do not spin on it.
                KVLOG(KvLogError,
                      L"Command Interpreter cannot wait for commands: " << Utf8ToWide(std::strerror(errno)));
                if (Pause(1000)) return;
                continue;
            }
            if (CheckStop()) return;
            KVLOG(KvLogTrace, L"Command Interpreter received command");
            executeLocalCommand();
            KVLOG(KvLogTrace, L"Signal Command Interpreter done");
            m_doneEvent->Set();
        } catch (const std::exception& e) {
            KVLOG(KvLogError, Utf8ToWide(e.what()));
        }
    }
}

void CommandInterpreter::executeLocalCommand() {
    CLocalCommandFile file(m_commandFile, CLocalCommandFile::Side::Service);
    std::vector<std::wstring> lines = file.ReadLines();
    lines.resize(3);
    const std::wstring& name = lines[0];
    const std::wstring& argument1 = lines[1];
    const std::wstring& argument2 = lines[2];
    KVLOG(KvLogTrace, L"Read command " << name << L": " << argument1 << L", " << argument2);

    int32_t result = 0;
    std::wstring message;
    try {
        m_commands.Execute(name, argument1, argument2);
    } catch (const std::exception& e) {
        result = -1;
        message = OneLine(Utf8ToWide(e.what()));
        KVLOG(KvLogError, message);
    }
    KVLOG(KvLogTrace, L"Write result=" << result << L" Message=" << message);
    file.WriteLines({std::to_wstring(result), message});
}
