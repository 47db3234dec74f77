#pragma once
// A running agent service object for the tests: a hermetic installation,
// a fake server and a fake event manager on loopback, agent.ini pointing at
// them, and the service body (Run) on a thread of its own, with the agent's
// one-second steps made short. The test stops it as the service frame would.

#include "core/AgentConfig.h"
#include "core/CAgent.h"
#include "core/IAgentEventQueue.h"
#include "core/IAgentTaskScheduler.h"
#include "core/tests/AgentSoapFakes.h"
#include "core/tests/AgentTestEnvironment.h"
#include "core/tests/PluginJournal.h"

#include "EnterpriseAgent.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef AGENT_PROGRAM_FILE
#error "AGENT_PROGRAM_FILE must name the agent program"
#endif

// Waits until the condition holds (a guard against hanging, not a measure of
// speed).
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Agent:commandProduct through a client: the command's name with its
// parameters (name, value) in order, for a product.
inline int SendProductCommand(EnterpriseAgent& client, uint32_t productId, const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& parameters) {
    Command command;
    command.name = name;
    for (const auto& [key, value] : parameters) {
        CommandParam parameter;
        parameter.name = key;
        parameter.value = value;
        command.parameters.push_back(parameter);
    }
    xsd__uint product = productId;
    struct empty out;
    return client.commandProduct(&product, &command, &out);
}

// The service object with the frame's run flag in the test's hand.
class TestAgent : public CAgent {
public:
    bool CheckRun() override { return m_run.load(); }
    // What SIGTERM does: the flag turns false, then OnStop.
    void RequestStop() {
        m_run = false;
        OnStop();
    }

private:
    std::atomic<bool> m_run{true};
};

// An event queue that records what reaches it.
class RecordingEventQueue : public IAgentEventQueue {
public:
    void pushEvent(const PluginEvent& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        events.push_back(event);
    }
    void SetAgentId(uint32_t id) override { agentId = id; }
    void Start() override {
        Record("start");
        if (failStart) throw Exception(L"scripted event queue failure", 5);
    }
    void Stop() override { Record("stop"); }

    std::vector<PluginEvent> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return events;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return calls;
    }

    std::atomic<uint32_t> agentId{0};
    bool failStart = false;

private:
    void Record(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.push_back(call);
    }
    std::mutex m_mutex;
    std::vector<PluginEvent> events;
    std::vector<std::string> calls;
};

// A task scheduler with a fixed task list that records what it is asked.
class RecordingTaskScheduler : public IAgentTaskScheduler {
public:
    void Start() override { Record("start"); }
    void Stop() override { Record("stop"); }
    void GetTasks(std::vector<Task>& out) override {
        Record("GetTasks");
        out.insert(out.end(), tasks.begin(), tasks.end());
    }
    void SetTasks(const std::vector<Task>& given) override {
        Record("SetTasks " + std::to_string(given.size()));
        tasks = given;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return calls;
    }

    std::vector<Task> tasks;

private:
    void Record(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.push_back(call);
    }
    std::mutex m_mutex;
    std::vector<std::string> calls;
};

// The whole set-up; Start runs the service body, Stop ends it.
class RunningAgentFixture {
public:
    RunningAgentFixture()
        : journal(env.root + L"/journal"),
          serverPeer(server),
          evhostPeer(evhost),
          config(env.data + L"/" + AgentConfig::FILE_NAME, false) {
        ConfigureClients(config, serverPeer.endpoint(), evhostPeer.endpoint());
        config.SetGuid(L"G1");
        config.SetPort(0);
        config.SetValue(AgentConfig::SECTION_GENERAL, L"registration_delay", L"1");
        // The registration reads the version of the agent's program file.
        CopyFileW(Utf8ToWide(AGENT_PROGRAM_FILE), env.install + L"/agent");
    }

    ~RunningAgentFixture() { Stop(); }

    RunningAgentFixture(const RunningAgentFixture&) = delete;
    RunningAgentFixture& operator=(const RunningAgentFixture&) = delete;

    void AddPlugin(const std::wstring& name, const char* file) { config.SetPlugin(name, Utf8ToWide(file)); }

    // Saves agent.ini, makes the service object and runs its body.
    void Start(const std::function<void(TestAgent&)>& prepare = {}) {
        config.saveToFile();
        agent = std::make_unique<TestAgent>();
        agent->SetTimeStep(std::chrono::milliseconds(10));
        if (prepare) prepare(*agent);
        ASSERT_TRUE(agent->OnInit(0, nullptr));
        m_thread = std::thread([this] {
            try {
                agent->Run();
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_failure = e.what();
            }
            m_ended = true;
        });
    }

    // Waits until the run loop runs.
    bool WaitRunning() {
        return WaitUntil([this] { return m_ended || LogHas("Enter run loop..."); }) && !m_ended;
    }

    void Stop() {
        if (agent && m_thread.joinable()) {
            agent->RequestStop();
            m_thread.join();
        }
    }

    bool Ended() const { return m_ended; }
    std::string Failure() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failure;
    }

    bool LogHas(const std::string& text) const { return env.LogText().find(text) != std::string::npos; }
    size_t LogPosition(const std::string& text) const { return env.LogText().find(text); }

    // A client of the agent's SOAP server; guid null sends no header.
    std::unique_ptr<EnterpriseAgent> Client(const char* guid) {
        auto client = std::make_unique<EnterpriseAgent>(agent_namespaces);
        // The proxy keeps only a pointer to its endpoint, so every client's
        // text stays with the fixture for as long as the client may call.
        m_endpoints.push_back("http://127.0.0.1:" + std::to_string(agent->GetSoapServerPort()));
        client->endpoint = m_endpoints.back().c_str();
        if (guid) client->SetUserData(guid);
        return client;
    }

    static std::string FaultText(EnterpriseAgent& client) {
        const char* text = client.soap ? soap_fault_string(client.soap) : nullptr;
        return text ? text : "";
    }

    AgentTestEnvironment env;
    PluginJournal journal;
    FakeServer server;
    FakeEvhost evhost;
    LoopbackPeer serverPeer;
    LoopbackPeer evhostPeer;
    AgentConfig config;
    std::unique_ptr<TestAgent> agent;

private:
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
    std::mutex m_mutex;
    std::string m_failure;
    std::list<std::string> m_endpoints;
};
