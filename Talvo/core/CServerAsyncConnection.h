#pragma once
// The console's asynchronous channel: a thread of its own with its own SOAP
// context that sends InitAsyncServer(session id) to the server's
// asynchronous port and then GetAsyncReplyDime again and again. Each reply's
// items become change records, handed as one batch to the user-interface
// thread (IConsoleServices::PostToUiThread) and given to the handler there.
// It ends when the server says the session ended (mbTerminate), or on Stop,
// which also joins the thread.

#include "CAsyncChangeRecord.h"
#include "CServerConnection.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class CServerAsyncConnection {
public:
    using Handler = std::function<void(const std::vector<CAsyncChangeRecord>&)>;

    CServerAsyncConnection(ServerConnectionSettings settings, uint32_t sessionId, Handler handler);
    ~CServerAsyncConnection();
    CServerAsyncConnection(const CServerAsyncConnection&) = delete;
    CServerAsyncConnection& operator=(const CServerAsyncConnection&) = delete;

    // Starts the thread; false when its context could not be prepared.
    bool Start(std::wstring& error);
    // Ends the channel: breaks a waiting call and joins the thread.
    void Stop();
    bool IsRunning() const { return m_running; }
    // Whether InitAsyncServer was answered.
    bool IsInitialised() const { return m_initialised; }

    // The change records of one reply (the XML text of a node-information
    // tree). False, nothing added, when the text does not parse or has a
    // document type; items without a usable key or kind are left out.
    static bool ParseReply(const char* data, size_t size, std::vector<CAsyncChangeRecord>& changes);

private:
    void Run();

    ServerConnectionSettings m_settings;
    uint32_t m_sessionId;
    Handler m_handler;
    std::thread m_thread;
    struct soap* m_soap = nullptr;
    // The channel's socket as the thread last saw it, for Stop to break a
    // waiting call.
    std::atomic<int> m_socket{-1};
    std::atomic<bool> m_terminate{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_initialised{false};
};
