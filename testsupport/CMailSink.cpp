/*
 * Runs a scripted SMTP dialogue on a background thread and records what clients submit. The
 * constructor opens the listener and a wake pipe, then starts Serve, which accepts a connection
 * and runs Session on it to the end before accepting another. Session parses commands and appends
 * finished mails to a list shared with the test's threads under m_mutex. WaitForMails sleeps on
 * m_arrived until that list is long enough.
 */
#include "CMailSink.h"

#include "KvLoopback.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <stdexcept>

namespace {

std::string Upper(std::string text) {
    // toupper is undefined for negative values, which a plain char may hold, hence the cast
    // through unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Between(const std::string& text, char open, char close) {
    const size_t a = text.find(open);
    const size_t b = text.find(close, a == std::string::npos ? 0 : a + 1);
    if (a == std::string::npos || b == std::string::npos) return {};
    return text.substr(a + 1, b - a - 1);
}

void Reply(int fd, const std::string& text) {
    // MSG_NOSIGNAL keeps a client that has hung up from ending the test process with SIGPIPE.
    const std::string line = text + "\r\n";
    (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
}

}  // namespace

CMailSink::CMailSink() {
    m_fd = kvtest::ListenOnLoopback(m_port, 16);
    if (m_fd < 0) throw std::runtime_error("the mail sink cannot listen");
    if (::pipe2(m_wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    // Started last, because Serve polls both the listener and the pipe.
    m_thread = std::thread([this] { Serve(); });
}

// The byte is never read, so the pipe stays readable and ends both a running Session and then
// Serve. The descriptors are closed only after the join, when the thread no longer uses them.
CMailSink::~CMailSink() {
    (void)!::write(m_wake[1], "x", 1);
    m_thread.join();
    ::close(m_fd);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::vector<CSinkMail> CMailSink::Mails() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mails;
}

size_t CMailSink::Connections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

void CMailSink::RefuseRecipient(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refused.push_back(address);
}

void CMailSink::DropOnRecipient(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dropped.push_back(address);
}

std::vector<CSinkMail> CMailSink::WaitForMails(size_t count) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_arrived.wait_for(lock, std::chrono::seconds(60), [&] { return m_mails.size() >= count; });
    return m_mails;
}

void CMailSink::Serve() {
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Checked before the listener, so shutdown wins over a connection that is waiting.
        if (fds[1].revents) return;
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_connections;
        }
        Session(fd);
        ::close(fd);
    }
}

void CMailSink::Session(int fd) {
    std::string buffer;
    // Bytes left over stay in buffer for the next call: from "NOOP\r\nQUIT\r\n" the first call
    // takes 4 characters, erases 6 and leaves "QUIT\r\n". False means 30 seconds of silence, a
    // closed connection, an error or shutdown.
    auto readLine = [&](std::string& line) {
        for (;;) {
            const size_t end = buffer.find("\r\n");
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, 30000) <= 0 || fds[1].revents) return false;
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
    };
    Reply(fd, "220 sink ESMTP ready");
    CSinkMail mail;
    std::string line;
    while (readLine(line)) {
        const std::string verb = Upper(line.substr(0, line.find(' ')));
        if (verb == "EHLO") {
            Reply(fd, "250-sink");
            Reply(fd, "250 8BITMIME");
        } else if (verb == "HELO") {
            Reply(fd, "250 sink");
        } else if (verb == "MAIL") {
            // Starts afresh, so a second mail in the session doesn't inherit recipients.
            mail = CSinkMail();
            mail.from = Between(line, '<', '>');
            Reply(fd, "250 OK");
        } else if (verb == "RCPT") {
            const std::string address = Between(line, '<', '>');
            bool refused = false;
            bool dropped = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const std::string& r : m_refused) refused = refused || r == address;
                for (const std::string& d : m_dropped) dropped = dropped || d == address;
            }
            // Tested before refused, so an address on both lists is dropped.
            if (dropped) return;
            if (refused) {
                Reply(fd, "550 no such user");
            } else {
                mail.recipients.push_back(address);
                Reply(fd, "250 OK");
            }
        } else if (verb == "DATA") {
            Reply(fd, "354 go ahead");
            std::string data;
            while (readLine(line) && line != ".") {
                // Undoes dot-stuffing: "..end" is stored as ".end".
                if (!line.empty() && line[0] == '.') line.erase(0, 1);
                data += line + "\n";
            }
            mail.data = data;
            {
                // Stored before the 250 reply, so a client that has seen the reply finds its mail
                // in Mails().
                std::lock_guard<std::mutex> lock(m_mutex);
                m_mails.push_back(mail);
            }
            m_arrived.notify_all();
            Reply(fd, "250 OK queued");
        } else if (verb == "QUIT") {
            Reply(fd, "221 bye");
            return;
        } else if (verb == "RSET" || verb == "NOOP") {
            Reply(fd, "250 OK");
        } else {
            Reply(fd, "502 not implemented");
        }
    }
}
