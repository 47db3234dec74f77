#pragma once
// The console core in a headless host, with services that record message
// boxes, answer the login dialog with what the test set, and queue work for
// the user-interface thread until Pump runs it.

#include "CManagementCenter.h"
#include "ConsoleMessages.h"
#include "corlibw/StringConv.h"
#include "IConsoleServices.h"
#include "mmc/CHeadlessHost.h"
#include "mmc/CHeadlessView.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedBox {
    std::wstring text;
    std::wstring caption;
};

class TestServices : public IConsoleServices {
public:
    int MessageBox(intptr_t, const std::wstring& text, const std::wstring& caption, unsigned) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        boxes.push_back({text, caption});
        boxThreads.push_back(std::this_thread::get_id());
        return answer;
    }
    void PostToUiThread(std::function<void()> task) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_all();
    }
    // The thread that made the services is the user-interface thread: its
    // server calls run on a worker while it runs the posted work.
    bool IsUiThread() const override { return std::this_thread::get_id() == m_uiThread; }
    void RunWhileWaiting(const std::function<void()>& work) override {
        if (!IsUiThread()) {
            work();
            return;
        }
        ++waits;
        bool done = false;
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                done = true;
            }
            m_wake.notify_all();
        });
        while (true) {
            Pump();
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return done || !m_tasks.empty(); });
            if (done) break;
        }
        worker.join();
        if (failure) std::rethrow_exception(failure);
    }
    // The cursor shown now (IDC_WAIT 32514 during a call).
    int Cursor() const { return m_cursor; }
    bool RunLoginDialog(CStaticNode&, std::wstring& server, std::wstring& login, std::wstring& password,
                        bool&) override {
        if (!loginName.empty()) login = loginName;
        server = serverName;
        password = this->password;
        return true;
    }
    // Runs queued work until the condition holds or the time is over.
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            Pump();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void Pump() {
        while (true) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_tasks.empty()) return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::vector<RecordedBox> boxes;
    std::vector<std::thread::id> boxThreads;  // the thread of each box
    int waits = 0;                            // server calls that waited
    int answer = 1;                           // the button every box answers with (IDOK)
    std::wstring serverName = L"127.0.0.1";
    std::wstring loginName;
    std::wstring password;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::thread::id m_uiThread = std::this_thread::get_id();
};

// A registry of the test's own when the process has none, so that the
// console's settings never go to the user's directory.
class PrivateRegistry {
public:
    PrivateRegistry() {
        if (std::getenv("ORLANI_REGISTRY")) return;
        std::filesystem::create_directories(m_dir / "data");
        kvtest::WriteTextFile((m_dir / "registry.ini").string(),
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\nGUIDataPath=" +
                                  (m_dir / "data").string() + "\n");
        m_env = std::make_unique<CScopedEnv>("ORLANI_REGISTRY", (m_dir / "registry.ini").string());
    }

private:
    CTestTempDir m_dir;
    std::unique_ptr<CScopedEnv> m_env;
};

// A console: snap-in, host, services; started and the root expanded.
class TestConsole {
public:
    // The services are process-wide: a console made while another one lives
    // takes them over and hands them back when it goes.
    TestConsole() : snapIn(new CManagementCenter()), host(snapIn), previousServices(GetConsoleServices()) {
        SetConsoleServices(&services);
        host.Start();
        host.Expand(host.Root());
    }
    ~TestConsole() {
        host.Stop();
        services.Pump();
        delete snapIn;
        if (GetConsoleServices() == &services) SetConsoleServices(previousServices);
    }
    CStaticNode& root() { return *snapIn->GetRootNode(); }
    // The connect command with these credentials; its result.
    HRESULT Connect(const std::wstring& login, const std::wstring& password) {
        services.loginName = login;
        services.password = password;
        return host.View(0).RunScopeCommand(host.Root(), 32771);
    }
    std::vector<std::wstring> ChildNames() const {
        std::vector<std::wstring> names;
        for (HSCOPEITEM child : host.Children(host.Root())) names.push_back(host.DisplayName(child));
        return names;
    }

    PrivateRegistry registry;
    TestServices services;
    CManagementCenter* snapIn;
    CHeadlessHost host;
    IConsoleServices* previousServices;
};

// Loads the catalogue of the source tree (once).
inline void LoadTestCatalogue() {
    static const bool loaded = [] {
        std::wstring error;
        return LoadConsoleMessages(KV_TALVO_MESSAGE_FILE, error);
    }();
    (void)loaded;
}
