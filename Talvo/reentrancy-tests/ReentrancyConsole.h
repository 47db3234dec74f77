#pragma once
// A console on the headless host logged in to the test's scripting server
// (FaultServer), for changes that arrive while a node's own code is on the
// stack:
// - the server's asynchronous channel sends what the test queues, in order;
// - the console's services count what the channel hands to the
//   user-interface thread, and run a hook of the test when the wait cursor
//   of a server call goes (the end of the call's wait, when the changes that
//   arrived meanwhile apply).

#include "ConsoleHarness.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One item of an asynchronous reply: the entity id, the text of its kind
// and its tags (DataType is the change code).
struct ChangeItem {
    uint32_t id;
    std::string kindText;
    std::vector<std::pair<std::string, std::string>> tags;
};

// The replies of the asynchronous channel: each request waits a little for
// what the test queued and carries it (the items in order, one tree each),
// else an empty reply.
class ScriptedChannel {
public:
    void Send(const std::vector<ChangeItem>& items) {
        // One tree per item: the items of one tree are keyed by their id.
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>";
        for (size_t index = 0; index < items.size(); ++index) {
            const ChangeItem& item = items[index];
            xml += "<Config Name=\"Tree" + std::to_string(index) + "\"><Config Name=\"" + std::to_string(item.id) +
                   "\">" + item.kindText;
            for (const auto& [name, value] : item.tags) xml += "<Config Name=\"" + name + "\">" + value + "</Config>";
            xml += "</Config></Config>";
        }
        xml += "</Config>";
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_replies.push_back(std::move(xml));
        }
        m_ready.notify_all();
    }
    std::string Next() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait_for(lock, std::chrono::milliseconds(100), [this] { return !m_replies.empty(); });
        if (m_replies.empty()) return "<CBinaryRet><mulError>0</mulError><mbTerminate>false</mbTerminate></CBinaryRet>";
        const std::string xml = std::move(m_replies.front());
        m_replies.pop_front();
        return "<CBinaryRet><mcData>" + FaultServer::Base64(xml) +
               "</mcData><mulError>0</mulError><mbTerminate>false</mbTerminate></CBinaryRet>";
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::string> m_replies;
};

class ReentrancyServices : public TestServices {
public:
    void PostToUiThread(std::function<void()> task) override {
        TestServices::PostToUiThread(std::move(task));
        ++m_posted;
    }
    int SetCursor(int cursor) override {
        const int previous = TestServices::SetCursor(cursor);
        // The hook answers true once it has done its work; the calls it
        // makes itself do not run it again.
        if (previous == 32514 && cursor != 32514 && afterWait) {
            std::function<bool()> hook = std::move(afterWait);
            afterWait = nullptr;
            if (!hook() && !afterWait) afterWait = std::move(hook);
        }
        return previous;
    }
    // How many tasks were handed to the user-interface thread so far.
    size_t Posted() const { return m_posted.load(); }

    std::function<bool()> afterWait;

private:
    std::atomic<size_t> m_posted{0};
};

// The snap-in on the headless host with the services above, logged in.
struct ReentrancyConsole {
    ReentrancyConsole() : snapIn(new CManagementCenter()), host(snapIn), previous(GetConsoleServices()) {
        SetConsoleServices(&services);
        host.Start();
        host.Expand(host.Root());
    }
    ~ReentrancyConsole() {
        host.Stop();
        services.Pump();
        delete snapIn;
        if (GetConsoleServices() == &services) SetConsoleServices(previous);
    }
    ReentrancyConsole(const ReentrancyConsole&) = delete;
    ReentrancyConsole& operator=(const ReentrancyConsole&) = delete;

    CStaticNode& root() { return *snapIn->GetRootNode(); }
    HRESULT Connect() {
        services.loginName = L"someone";
        services.password = L"pw";
        return host.View(0).RunScopeCommand(host.Root(), 32771);
    }
    std::vector<std::wstring> ChildNames(HSCOPEITEM item) const {
        std::vector<std::wstring> names;
        for (HSCOPEITEM child : host.Children(item)) names.push_back(host.DisplayName(child));
        return names;
    }
    std::vector<std::wstring> RowNames(size_t view) {
        std::vector<std::wstring> names;
        CHeadlessView& shown = host.View(view);
        for (size_t row = 0; row < shown.Results().size(); ++row) names.push_back(shown.ResultText(row, 0));
        return names;
    }

    ReentrancyServices services;
    CManagementCenter* snapIn;
    CHeadlessHost host;
    IConsoleServices* previous;
};
