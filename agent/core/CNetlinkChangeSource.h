#pragma once
// Network change notices of the Linux kernel: a routing netlink socket that
// listens to the link, IPv4 address and IPv4 route groups.
//
// The socket is opened and subscribed by the constructor, so that a change
// made after the construction is never missed, even when the first wait
// comes later. It belongs to the network namespace of the constructing
// thread. Only messages sent by the kernel count as notices; a lost notice
// (the socket's buffer ran over) counts as a change.
//
// When the socket cannot be opened, the source stays usable but cannot
// watch: WaitForChange logs why and returns false.

#include "core/INetworkChangeSource.h"

#include <string>

class CNetlinkChangeSource : public INetworkChangeSource {
public:
    CNetlinkChangeSource();
    ~CNetlinkChangeSource() override;

    CNetlinkChangeSource(const CNetlinkChangeSource&) = delete;
    CNetlinkChangeSource& operator=(const CNetlinkChangeSource&) = delete;

    bool WaitForChange() override;
    size_t Drain() override;
    void Stop() override;

    // Whether the socket is open and subscribed; when not, why.
    bool IsWatching() const { return m_socket >= 0 && m_stopFd >= 0; }
    const std::wstring& GetOpenFailure() const { return m_openFailure; }

private:
    // Kinds of what one read of the socket gave.
    enum class ReadResult { Change, Nothing, Empty, Failed };
    // Reads one datagram without blocking.
    ReadResult ReadNotice();

    int m_socket = -1;
    int m_stopFd = -1;
    std::wstring m_openFailure;
    bool m_failureLogged = false;
};
