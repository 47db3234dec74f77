#include "core/CNetlinkChangeSource.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::wstring ErrnoText(int error) { return Utf8ToWide(std::strerror(error)); }

// The message types that the subscribed groups carry.
bool IsChangeMessage(uint16_t type) {
    switch (type) {
    case RTM_NEWLINK:
    case RTM_DELLINK:
    case RTM_NEWADDR:
    case RTM_DELADDR:
    case RTM_NEWROUTE:
    case RTM_DELROUTE: return true;
    default: return false;
    }
}

}  // namespace

CNetlinkChangeSource::CNetlinkChangeSource() {
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0) {
        m_openFailure = L"the stop event couldn't be created: " + ErrnoText(errno);
        return;
    }
    m_socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_socket < 0) {
        m_openFailure = L"the routing netlink socket couldn't be opened: " + ErrnoText(errno);
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        m_openFailure = L"the routing netlink socket couldn't join the change groups: " + ErrnoText(errno);
        ::close(m_socket);
        m_socket = -1;
    }
}

CNetlinkChangeSource::~CNetlinkChangeSource() {
    if (m_socket >= 0) ::close(m_socket);
    if (m_stopFd >= 0) ::close(m_stopFd);
}

bool CNetlinkChangeSource::WaitForChange() {
    if (!IsWatching()) {
        if (!m_failureLogged) {
            KVLOG(KvLogWarning, L"Network changes are not watched: " << m_openFailure);
            m_failureLogged = true;
        }
        return false;
    }
    for (;;) {
        pollfd watched[2] = {{m_stopFd, POLLIN, 0}, {m_socket, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            KVLOG(KvLogWarning, L"Waiting for network changes failed: " << ErrnoText(errno));
            return false;
        }
        // The stop counter is never read back, so every later wait ends too.
        if (watched[0].revents != 0) return false;
        if (watched[1].revents == 0) continue;
        switch (ReadNotice()) {
        case ReadResult::Change: return true;
        case ReadResult::Nothing:
        case ReadResult::Empty: break;
        case ReadResult::Failed: return false;
        }
    }
}

size_t CNetlinkChangeSource::Drain() {
    if (!IsWatching()) return 0;
    size_t drained = 0;
    for (;;) {
        switch (ReadNotice()) {
        case ReadResult::Change: ++drained; break;
        case ReadResult::Nothing: break;
        case ReadResult::Empty:
        case ReadResult::Failed: return drained;
        }
    }
}

void CNetlinkChangeSource::Stop() {
    if (m_stopFd < 0) return;
    const uint64_t one = 1;
    // Only an overflow of the counter could refuse this, and it is set once.
    [[maybe_unused]] const ssize_t written = ::write(m_stopFd, &one, sizeof one);
}

CNetlinkChangeSource::ReadResult CNetlinkChangeSource::ReadNotice() {
    alignas(nlmsghdr) char buffer[32768];
    sockaddr_nl sender{};
    iovec part{buffer, sizeof buffer};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t received = ::recvmsg(m_socket, &message, MSG_DONTWAIT);
    if (received < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return ReadResult::Empty;
        if (error == ENOBUFS) {
            // Notices were lost because they came faster than they were read:
            // the network changed, even though it is not known how.
            KVLOG(KvLogDebug, L"Network change notices were lost; counted as a change");
            return ReadResult::Change;
        }
        KVLOG(KvLogWarning, L"Reading network change notices failed: " << ErrnoText(error));
        return ReadResult::Failed;
    }
    // Only the kernel's own notices count; another process could send
    // anything to the socket.
    if (message.msg_namelen < sizeof sender || sender.nl_pid != 0) return ReadResult::Nothing;
    // A notice larger than the buffer is still a notice of a change.
    if ((message.msg_flags & MSG_TRUNC) != 0) return ReadResult::Change;
    const size_t total = static_cast<size_t>(received);
    size_t offset = 0;
    while (total - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, buffer + offset, sizeof header);
        if (header.nlmsg_len < sizeof header || header.nlmsg_len > total - offset) break;
        if (IsChangeMessage(header.nlmsg_type)) return ReadResult::Change;
        offset += NLMSG_ALIGN(header.nlmsg_len);
        if (offset > total) break;
    }
    return ReadResult::Nothing;
}
