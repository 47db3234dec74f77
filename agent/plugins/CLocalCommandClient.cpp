#include "plugins/CLocalCommandClient.h"

#include "plugins/CLocalCommandFile.h"
#include "plugins/CPluginCommands.h"

#include "core/AgentMessages.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Event.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <semaphore.h>

namespace {

constexpr uint32_t MSG_SERVICE_DOWN_NO_EFFECT = 1122;
constexpr uint32_t MSG_SERVICE_DOWN_REGISTERED = 1125;
constexpr uint32_t MSG_SERVICE_DOWN_UNREGISTERED = 1126;

enum class Presence { Present, Absent, Denied };

// Whether the named event exists and this process may use it.
Presence Probe(const std::wstring& name) {
    sem_t* semaphore = ::sem_open(Event::SystemName(name).c_str(), 0);
    if (semaphore != SEM_FAILED) {
        ::sem_close(semaphore);
        return Presence::Present;
    }
    return errno == EACCES ? Presence::Denied : Presence::Absent;
}

void RequireOneLine(const std::wstring& text) {
    if (text.find_first_of(L"\r\n") != std::wstring::npos || text.find(L'\0') != std::wstring::npos)
        throw Exception(L"An operand of a plug-in command holds a line break: " + text, -1);
}

// The answer's number: a decimal, optionally negative, 32-bit number.
bool ParseResult(const std::wstring& text, int32_t& result) {
    if (text.empty()) return false;
    size_t i = text[0] == L'-' ? 1 : 0;
    if (i == text.size()) return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        value = value * 10 + (text[i] - L'0');
        if (value > 2147483648LL) return false;
    }
    if (text[0] == L'-') value = -value;
    if (value > 2147483647LL) return false;
    result = static_cast<int32_t>(value);
    return true;
}

}  // namespace

CLocalCommandClient::CLocalCommandClient(AgentConfig& config, std::wstring dataDirectory,
                                         LocalCommandChannelNames names, std::chrono::milliseconds tryStep)
    : m_config(config), m_dataDirectory(std::move(dataDirectory)), m_names(std::move(names)), m_tryStep(tryStep) {}

void CLocalCommandClient::SendCommand(const std::wstring& command, const std::vector<std::wstring>& operands,
                                      int timeoutMs) {
    const std::wstring argument1 = operands.size() > 0 ? operands[0] : std::wstring();
    const std::wstring argument2 = operands.size() > 1 ? operands[1] : std::wstring();
    RequireOneLine(argument1);
    RequireOneLine(argument2);
    if (!waitForCommandChannel()) {
        RunLocally(command, argument1, argument2);
        return;
    }
    std::wstring message;
    const int32_t result = sendCommandToService(command, argument1, argument2, timeoutMs, message);
    if (result == 0) return;
    if (message.empty())
        message = L"The agent service did not answer the command " + command + L" within " +
                  std::to_wstring(timeoutMs) + L" ms";
    throw Exception(message, result);
}

bool CLocalCommandClient::waitForCommandChannel() {
    const int64_t tries = static_cast<int64_t>(m_config.GetRegistrationDelay()) + 10;
    for (int64_t attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(m_tryStep);
        switch (Probe(m_names.commandEvent)) {
        case Presence::Present: return true;
        case Presence::Denied:
            throw Exception(L"The local command channel of the agent service may not be used by this user; "
                            L"plug-in commands must run as the service's user",
                            EACCES);
        case Presence::Absent: break;
        }
    }
    return false;
}

int32_t CLocalCommandClient::sendCommandToService(const std::wstring& command, const std::wstring& argument1,
                                                  const std::wstring& argument2, int timeoutMs, std::wstring& message) {
    RequireOneLine(command);
    RequireOneLine(argument1);
    RequireOneLine(argument2);
    // The lock on the file keeps other clients out until the answer is read.
    CLocalCommandFile file(CLocalCommandFile::PathIn(m_dataDirectory), CLocalCommandFile::Side::Client);
    KVLOG(KvLogTrace, L"Write command " << command << L": " << argument1 << L";" << argument2);
    file.WriteLines({command, argument1, argument2});

    Event commandEvent(m_names.commandEvent, false, false, true);
    Event doneEvent(m_names.doneEvent, false, false, true);
    // A done signal left by a client that gave up earlier belongs to no one.
    doneEvent.Reset();
    KVLOG(KvLogTrace, L"Signal service to execute command");
    commandEvent.Set();
    KVLOG(KvLogTrace, L"Wait until service processed command");
    if (!doneEvent.Wait(timeoutMs)) {
        KVLOG(KvLogError, L"Time out waiting for Command Interpreter");
        return -1;
    }
    KVLOG(KvLogTrace, L"Service Command Interpreter is done");
    std::vector<std::wstring> lines = file.ReadLines();
    lines.resize(2);
    int32_t result = 0;
    if (!ParseResult(lines[0], result))
        throw Exception(L"The agent service's answer in " + CLocalCommandFile::PathIn(m_dataDirectory) +
                            L" is no result: " + lines[0],
                        -1);
    message = lines[1];
    KVLOG(KvLogTrace, L"Read result=" << result << L" Message=" << message);
    return result;
}

void CLocalCommandClient::RunLocally(const std::wstring& command, const std::wstring& argument1,
                                     const std::wstring& argument2) {
    if (command == CPluginCommands::INSTALL_PLUGIN || command == CPluginCommands::REGISTER_PLUGIN) {
        KVLOG(KvLogInfo, AgentMessage(MSG_SERVICE_DOWN_REGISTERED, {argument1, argument2}));
        CPluginCommands::StorePlugin(m_config, argument1, argument2);
    } else if (command == CPluginCommands::UNINSTALL_PLUGIN || command == CPluginCommands::UNREGISTER_PLUGIN) {
        KVLOG(KvLogInfo, AgentMessage(MSG_SERVICE_DOWN_UNREGISTERED));
        CPluginCommands::ForgetPlugin(m_config, argument1);
    } else {
        KVLOG(KvLogInfo, AgentMessage(MSG_SERVICE_DOWN_NO_EFFECT));
    }
}
