#pragma once
// A raw HTTP connection to a loopback port, for requests a generated client
// cannot send (broken, hostile, slow or hand-made ones), several on one
// connection when the server keeps it open.

#include "KvLoopback.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvtest {

// n attributes as a start tag holds them: ' a0="1" a1="1" ...'.
inline std::string AttributeList(size_t n) {
    std::string attributes;
    for (size_t i = 0; i < n; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
    return attributes;
}

// The XML text with n attributes added to its first element (after any
// declaration).
inline std::string WithAttributesOnFirstElement(std::string xml, size_t n) {
    size_t start = xml.find('<');
    while (start != std::string::npos && start + 1 < xml.size() &&
           !std::isalpha(static_cast<unsigned char>(xml[start + 1])))
        start = xml.find('<', start + 1);
    const size_t nameEnd = start == std::string::npos ? start : xml.find_first_of(" />", start + 1);
    return nameEnd == std::string::npos ? xml : xml.insert(nameEnd, AttributeList(n));
}

// A raw HTTP connection to a loopback port, for requests the generated
// client cannot send (broken, hostile or hand-made envelopes).
class RawConnection {
public:
    // From the source address given (a loopback address such as
    // "127.0.0.2"), else from the system's choice.
    explicit RawConnection(int port, const char* sourceAddress = nullptr);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Sends the bytes as they are; false when the connection broke.
    bool SendBytes(const std::string& bytes);
    // Sends a POST of the body (keep-alive unless close).
    bool Post(const std::string& body, bool close = false);
    // Reads one HTTP response (headers and body by Content-Length or
    // chunks) within the time; empty when none came.
    std::string ReadResponse(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Resets the connection (RST instead of an orderly close).
    void Abort();
    // Whether the peer closes the connection within the time (EOF or reset).
    bool ClosedByPeer(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    bool ReadMore(std::string& buffer, std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
    int m_port;
    std::string m_pending;
};

inline RawConnection::RawConnection(int port, const char* sourceAddress) : m_port(port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    if (sourceAddress) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        source.sin_port = 0;
        if (::inet_pton(AF_INET, sourceAddress, &source.sin_addr) != 1 ||
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&source), sizeof(source)) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    sockaddr_in address = kvtest::LoopbackAddress(port);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

inline RawConnection::~RawConnection() {
    if (m_fd >= 0) ::close(m_fd);
}

inline bool RawConnection::SendBytes(const std::string& bytes) {
    if (m_fd < 0) return false;
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

inline bool RawConnection::Post(const std::string& body, bool close) {
    return SendBytes("POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) +
                     "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nSOAPAction: \"\"\r\nConnection: " + (close ? "close" : "keep-alive") + "\r\n\r\n" + body);
}

inline bool RawConnection::ReadMore(std::string& buffer, std::chrono::steady_clock::time_point deadline) {
    if (m_fd < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
}

inline std::string RawConnection::ReadResponse(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string& buffer = m_pending;
    size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!ReadMore(buffer, deadline)) return std::string();
    }
    const size_t bodyStart = headerEnd + 4;
    std::string headers = buffer.substr(0, bodyStart);
    std::string lower = headers;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string response;
    const size_t lengthAt = lower.find("content-length:");
    if (lengthAt != std::string::npos) {
        const size_t length = std::strtoul(lower.c_str() + lengthAt + 15, nullptr, 10);
        while (buffer.size() < bodyStart + length)
            if (!ReadMore(buffer, deadline)) return std::string();
        response = buffer.substr(0, bodyStart + length);
        buffer.erase(0, bodyStart + length);
        return response;
    }
    if (lower.find("transfer-encoding: chunked") != std::string::npos) {
        std::string body;
        size_t at = bodyStart;
        while (true) {
            size_t lineEnd;
            while ((lineEnd = buffer.find("\r\n", at)) == std::string::npos)
                if (!ReadMore(buffer, deadline)) return std::string();
            const size_t size = std::strtoul(buffer.c_str() + at, nullptr, 16);
            const size_t dataStart = lineEnd + 2;
            while (buffer.size() < dataStart + size + 2)
                if (!ReadMore(buffer, deadline)) return std::string();
            body.append(buffer, dataStart, size);
            at = dataStart + size + 2;
            if (size == 0) break;
        }
        buffer.erase(0, at);
        return headers + body;
    }
    // Neither: the body ends with the connection.
    while (ReadMore(buffer, deadline)) {
    }
    response.swap(buffer);
    return response;
}

inline void RawConnection::Abort() {
    if (m_fd < 0) return;
    linger reset{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    ::close(m_fd);
    m_fd = -1;
}

inline bool RawConnection::ClosedByPeer(std::chrono::milliseconds limit) {
    if (m_fd < 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{m_fd, POLLIN | POLLRDHUP, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
        if (n > 0) m_pending.append(chunk, static_cast<size_t>(n));
    }
    return false;
}

}  // namespace kvtest
