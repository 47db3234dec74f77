#pragma once
// A plug-in host for the tests: the agent's state as the test sets it, and
// a record of every effect that the callbacks and the built-in plug-in ask
// for. The whole reports take the container's lock first, as the real
// reports do.

#include "plugins/IPluginHost.h"
#include "plugins/PluginContainer.h"

#include "core/AgentConfig.h"

#include "corlibw/CriticalSection.h"
#include "corlibw/StringConv.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class RecordingPluginHost : public IPluginHost {
public:
    explicit RecordingPluginHost(const std::wstring& iniPath) : config(iniPath, true) {}

    AgentConfig& GetConfiguration() override { return config; }
    uint32_t GetAgentId() override { return agentId; }
    int32_t GetOldestPluginInterfaceVersion() override { return oldest; }
    int32_t GetClockOffset() override { return clockOffset; }

    void QueueEvent(const PluginEvent& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        events.push_back(event);
        calls.push_back("QueueEvent");
        m_changed.notify_all();
    }
    void NotifyStatus() override {
        TakeContainerLock([] {});
        Record("NotifyStatus");
    }
    void NotifyVersionInfo() override {
        TakeContainerLock([] {});
        Record("NotifyVersionInfo");
    }
    void NotifyStatusChange(uint32_t id, int32_t productId, int32_t status) override {
        Record("NotifyStatusChange " + std::to_string(id) + " " + std::to_string(productId) + " " +
               std::to_string(status));
    }
    void NotifyConfigurationChange(uint32_t id, int32_t productId, bool renew) override {
        Record("NotifyConfigurationChange " + std::to_string(id) + " " + std::to_string(productId) + " " +
               (renew ? "true" : "false"));
    }
    void NotifyError(uint32_t id, int32_t productId, int32_t level, const std::wstring& text) override {
        Record("NotifyError " + std::to_string(id) + " " + std::to_string(productId) + " " + std::to_string(level) +
               " " + WideToUtf8(text));
        errorTexts.push_back(text);
    }
    void WaitForProductInstallation() override { Record("WaitForProductInstallation"); }
    int32_t VerifyFileSignature(const std::wstring& path) override {
        Record("VerifyFileSignature " + WideToUtf8(path));
        return signatureResult;
    }
    void RelaunchAgent() override {
        Record("RelaunchAgent");
        if (onRelaunch) onRelaunch();
    }

    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return calls;
    }
    std::vector<PluginEvent> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return events;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.clear();
        events.clear();
    }
    // Waits until a call with this text was recorded (a deadlock guard, not
    // a measure of speed).
    bool WaitForCall(const std::string& call, std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            for (const auto& c : calls) {
                if (c == call) return true;
            }
            return false;
        });
    }

    AgentConfig config;
    std::atomic<uint32_t> agentId{42};
    std::atomic<int32_t> oldest{PLUGIN_INTERFACE_VERSION};
    std::atomic<int32_t> clockOffset{0};
    std::atomic<int32_t> signatureResult{0};
    // When set, the whole reports take its lock, as the real ones do.
    std::atomic<PluginContainer*> container{nullptr};
    std::function<void()> onRelaunch;
    std::vector<std::wstring> errorTexts;

private:
    void Record(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.push_back(call);
        m_changed.notify_all();
    }
    void TakeContainerLock(const std::function<void()>& inside) {
        if (PluginContainer* c = container.load()) {
            CriticalSectionLock hold(*c);
            inside();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> calls;
    std::vector<PluginEvent> events;
};
