#pragma once
// A TCP relay on 127.0.0.1 for tests: each connection a client opens to the
// relay's port is passed on to a target port, and the bytes of both
// directions are recorded per connection. A test puts it between a client
// and a real peer to see what went over the wire without changing either.

#include "KvLoopback.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvtest {

class CTcpRelay {
public:
    // What went over one relayed connection.
    struct Exchange {
        std::string request;  // client to target
        std::string reply;    // target to client
    };

    explicit CTcpRelay(int targetPort) : m_target(targetPort) {
        m_listener = ListenOnLoopback(m_port);
        if (m_listener < 0) throw std::runtime_error("the relay cannot listen on loopback");
        m_accepter = std::thread([this] { Accept(); });
    }
    ~CTcpRelay() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_accepter.join();
        for (std::thread& pump : m_pumps) pump.join();
        ::close(m_listener);
    }
    CTcpRelay(const CTcpRelay&) = delete;
    CTcpRelay& operator=(const CTcpRelay&) = delete;

    int Port() const { return m_port; }
    // The connections so far, in the order they were accepted; a connection
    // still open may grow.
    std::vector<Exchange> Exchanges() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::vector<Exchange>(m_exchanges.begin(), m_exchanges.end());
    }
    size_t ConnectionCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_exchanges.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_exchanges.clear();
    }

private:
    void Accept() {
        for (;;) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (!m_stop && (errno == EINTR || errno == ECONNABORTED)) continue;
                return;
            }
            const int target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = LoopbackAddress(m_target);
            if (target < 0 || ::connect(target, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                if (target >= 0) ::close(target);
                ::close(client);
                continue;
            }
            Exchange* exchange = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_exchanges.emplace_back();
                exchange = &m_exchanges.back();
            }
            m_pumps.emplace_back([this, client, target, exchange] { Pump(client, target, *exchange); });
        }
    }

    // Passes bytes both ways until one side has closed and the other's
    // bytes are through (or the relay stops).
    void Pump(int client, int target, Exchange& exchange) {
        pollfd fds[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
        bool open[2] = {true, true};
        char buffer[65536];
        while ((open[0] || open[1]) && !m_stop) {
            if (::poll(fds, 2, 100) < 0 && errno != EINTR) break;
            for (int side = 0; side < 2; ++side) {
                if (!open[side] || !(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t got = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
                const int other = side == 0 ? target : client;
                if (got <= 0) {
                    open[side] = false;
                    fds[side].events = 0;
                    ::shutdown(other, SHUT_WR);
                    continue;
                }
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    (side == 0 ? exchange.request : exchange.reply).append(buffer, static_cast<size_t>(got));
                }
                for (ssize_t sent = 0; sent < got;) {
                    const ssize_t n = ::send(other, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += n;
                }
            }
        }
        ::close(client);
        ::close(target);
    }

    int m_target;
    int m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_accepter;
    std::vector<std::thread> m_pumps;  // touched by the accepting thread only, until the destructor
    std::mutex m_mutex;
    std::list<Exchange> m_exchanges;  // a list: a pump keeps a reference to its element
};

}  // namespace kvtest
