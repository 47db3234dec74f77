#pragma once
// A server of the test that answers console requests with what the test
// scripts, for what the real server cannot be made to give: client faults,
// faults with flag bits or console codes, and chosen asynchronous replies.
// Plain HTTP on loopback (port chosen by the system), keep-alive, one
// thread per connection. Answers are SOAP bodies by operation name; an
// operation without answer gets a client fault (as an older server).

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FaultServer {
public:
    FaultServer();
    ~FaultServer();

    int Port() const { return m_port; }
    // The body (inside SOAP-ENV:Body) answering an operation; called for
    // every request of that name with the request's body.
    using Answer = std::function<std::string(const std::string& request)>;
    void On(const std::string& operation, Answer answer);
    void On(const std::string& operation, const std::string& body) {
        On(operation, [body](const std::string&) { return body; });
    }
    // Whether the connection is closed after a fault (as the server does
    // when it ends the session).
    void SetCloseAfterFault(bool close) { m_closeAfterFault = close; }
    // The operations received, in order.
    std::vector<std::string> Received();

    static std::string Fault(const std::string& code, const std::string& text, int errorCode);
    // An answer that closes the connection without a reply (a server that
    // goes away in the middle of a call).
    static constexpr const char* kCloseWithoutAnswer = "close-without-answer";
    static std::string Base64(const std::string& bytes);

private:
    void Accept();
    void Serve(int fd);

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closeAfterFault{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::vector<std::string> m_received;
    std::vector<std::thread> m_workers;
    std::vector<int> m_connections;
};
