#pragma once
// Helpers of the agent-registry tests: a stand-in agent (a real SOAP server
// on loopback that answers the agent operations the server calls and records
// the GUID each request carried) and a server log that keeps its records.

#include "Namespaces.h"
#include "WireHandlers.h"
#include "soapruntime/SoapSessionFactory.h"

#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CKvLocalizer.h"
#include "service/ComponentTable.h"

#include "corlibw/StringConv.h"
#include "nodes/tests/NodeTestSupport.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace agenttest {

// Loads the server's message file into the process-wide table and makes it
// the table of logs and localized exceptions. Loaded anew on every call: a
// server that ran before in the same process released the table at its
// shutdown. Not while a server runs in the process (it has its own).
inline void UseServerMessages() {
    if (!GetLocalizer().Load(Utf8ToWide(KV_MESSAGE_FILE))) throw std::runtime_error("messages.txt could not be loaded");
    SetMessageLocalizer(&GetLocalizer());
    SetExceptionLocalizer(&GetLocalizer());
}

// The message id in the language-independent text of an exception, or -1.
using nodetest::MessageIdOf;

// The agent operations the server calls, answered as an agent of interface
// version 4 does.
class FakeAgentHandlers : public WireHandlers {
public:
    int Agent__getInterfaceVersion(struct soap* soap, unsigned int& version) override {
        Record(soap);
        version = 4;
        return SOAP_OK;
    }

    int Calls() const { return m_calls.load(); }
    std::vector<std::string> Guids() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_guids;
    }

private:
    void Record(struct soap* soap) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_guids.push_back(soap->header && soap->header->userData ? soap->header->userData : "(none)");
        ++m_calls;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_guids;
    std::atomic<int> m_calls{0};
};

// The stand-in agent's SOAP server on 127.0.0.1 (a port the system chose).
class FakeAgent {
public:
    FakeAgent() {
        SoapSessionFactoryConfig settings;
        settings.namespaces = agent_namespaces;
        settings.serve = soap_serve;
        settings.bindAddress = "127.0.0.1";
        settings.port = 0;
        m_server = std::make_unique<SoapSessionFactory>(settings);
        if (WireHandlers::Bind(m_server->GetSoap(), &m_handlers) != SOAP_OK)
            throw std::runtime_error("the stand-in agent's handlers cannot be bound");
        m_server->Start();
        if (!m_server->WaitListening(10000)) throw std::runtime_error("the stand-in agent does not listen");
    }
    ~FakeAgent() { m_server->Stop(-1); }
    FakeAgent(const FakeAgent&) = delete;
    FakeAgent& operator=(const FakeAgent&) = delete;

    int Port() const { return m_server->GetPort(); }
    int Calls() const { return m_handlers.Calls(); }
    std::vector<std::string> Guids() const { return m_handlers.Guids(); }

private:
    FakeAgentHandlers m_handlers;
    std::unique_ptr<SoapSessionFactory> m_server;
};

// A server log that keeps the language-independent text of each record.
class CapturingLog : public CKvLocalizedLogFile {
public:
    void OnLevelMessage(int level, const std::wstring& text) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_records.push_back({level, text});
    }

    // Whether a record of the message id was written (its text holds the id
    // after ";[").
    bool HasMessage(uint32_t id) const {
        std::lock_guard<std::mutex> hold(m_mutex);
        const std::wstring key = L";[" + std::to_wstring(id);
        for (const auto& record : m_records)
            if (record.text.find(key) != std::wstring::npos) return true;
        return false;
    }
    std::wstring All() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        std::wstring all;
        for (const auto& record : m_records) all += record.text + L"\n";
        return all;
    }

private:
    struct Record {
        int level;
        std::wstring text;
    };
    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
};

}  // namespace agenttest
