#include "FaultServer.h"

#include "KvLoopback.h"

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FaultServer::FaultServer() {
    m_listen = kvtest::ListenOnLoopback(m_port);
    m_acceptor = std::thread([this] { Accept(); });
}

FaultServer::~FaultServer() {
    m_stop = true;
    ::shutdown(m_listen, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
    }
    if (m_acceptor.joinable()) m_acceptor.join();
    for (std::thread& worker : m_workers)
        if (worker.joinable()) worker.join();
    for (int fd : m_connections) ::close(fd);
    ::close(m_listen);
}

void FaultServer::On(const std::string& operation, Answer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[operation] = std::move(answer);
}

std::vector<std::string> FaultServer::Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::string FaultServer::Fault(const std::string& code, const std::string& text, int errorCode) {
    return "<SOAP-ENV:Fault><faultcode>SOAP-ENV:" + code + "</faultcode><faultstring>" + text +
           "</faultstring><detail><errorcode>" + std::to_string(errorCode) + "</errorcode></detail></SOAP-ENV:Fault>";
}

std::string FaultServer::Base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t v = uint8_t(bytes[i]) << 16;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

void FaultServer::Accept() {
    while (!m_stop) {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) {
            if (m_stop) return;
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.push_back(fd);
        m_workers.emplace_back([this, fd] { Serve(fd); });
    }
}

void FaultServer::Serve(int fd) {
    std::string buffer;
    char chunk[4096];
    while (!m_stop) {
        // One request: headers, then Content-Length bytes.
        size_t headerEnd;
        while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        const std::string headers = buffer.substr(0, headerEnd);
        buffer.erase(0, headerEnd + 4);
        auto fill = [&](size_t size) {
            while (buffer.size() < size) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) return false;
                buffer.append(chunk, static_cast<size_t>(n));
            }
            return true;
        };
        std::string body;
        if (headers.find("chunked") != std::string::npos) {
            while (true) {
                size_t lineEnd;
                while ((lineEnd = buffer.find("\r\n")) == std::string::npos)
                    if (!fill(buffer.size() + 1)) return;
                const size_t size = std::stoul(buffer.substr(0, lineEnd), nullptr, 16);
                if (!fill(lineEnd + 2 + size + 2)) return;
                body += buffer.substr(lineEnd + 2, size);
                buffer.erase(0, lineEnd + 2 + size + 2);
                if (size == 0) break;
            }
        } else {
            size_t length = 0;
            for (const char* name : {"Content-Length:", "content-length:"})
                if (const size_t at = headers.find(name); at != std::string::npos)
                    length = std::stoul(headers.substr(at + std::strlen(name)));
            if (!fill(length)) return;
            body = buffer.substr(0, length);
            buffer.erase(0, length);
        }
        // The operation: the first element inside the Body.
        std::string operation;
        if (size_t at = body.find(":Body"); at != std::string::npos) {
            at = body.find('<', body.find('>', at));
            const size_t end = body.find_first_of(" />", at + 1);
            operation = body.substr(at + 1, end - at - 1);
            if (const size_t colon = operation.find(':'); colon != std::string::npos) operation.erase(0, colon + 1);
        }
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.push_back(operation);
            if (auto found = m_answers.find(operation); found != m_answers.end()) answer = found->second;
        }
        const std::string inner =
            answer ? answer(body) : Fault("Client", "Method '" + operation + "' not implemented", 0);
        if (inner == kCloseWithoutAnswer) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        const bool fault = inner.find("SOAP-ENV:Fault") != std::string::npos;
        const std::string envelope = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
                                     "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>" +
                                     inner + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
        const std::string response =
            std::string(fault ? "HTTP/1.1 500 Internal Server Error" : "HTTP/1.1 200 OK") +
            "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(envelope.size()) +
            (fault && m_closeAfterFault ? "\r\nConnection: close" : "\r\nConnection: keep-alive") + "\r\n\r\n" +
            envelope;
        if (::send(fd, response.data(), response.size(), MSG_NOSIGNAL) < 0) return;
        if (fault && m_closeAfterFault) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}
