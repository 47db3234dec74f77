#pragma once
// A mail sink for tests: a plain SMTP server (no TLS, no AUTH) on 127.0.0.1
// on a port of its own, serving one connection at a time on its thread and
// keeping every mail it was given. Recipients can be refused (550) or end
// the connection without an answer, and it counts the connections it served.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CSinkMail {
    std::string from;                     // MAIL FROM address
    std::vector<std::string> recipients;  // RCPT TO addresses
    std::string data;                     // the message, dot-stuffing undone
};

class CMailSink {
public:
    CMailSink();
    ~CMailSink();
    CMailSink(const CMailSink&) = delete;
    CMailSink& operator=(const CMailSink&) = delete;

    int Port() const { return m_port; }
    // "127.0.0.1:<port>", as a server setting names it.
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

    std::vector<CSinkMail> Mails() const;
    // The connections accepted so far.
    size_t Connections() const;
    // RCPT TO of that address (exact) is answered 550 from now on.
    void RefuseRecipient(const std::string& address);
    // RCPT TO of that address (exact) closes the connection unanswered.
    void DropOnRecipient(const std::string& address);
    // The mails once there are at least count of them, or what there is after
    // a generous safety limit.
    std::vector<CSinkMail> WaitForMails(size_t count) const;

private:
    void Serve();
    void Session(int fd);

    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<CSinkMail> m_mails;
    std::vector<std::string> m_refused;
    std::vector<std::string> m_dropped;
    size_t m_connections = 0;
};
