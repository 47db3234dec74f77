#include "service/NetTools.h"

#include "service/CSambaNetworkInfo.h"
#include "service/CSystemdServiceStatus.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CURLString.h"
#include "corlibw/StringUtils.h"
#include "corlibw/WFormat.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint32_t ERROR_NOT_SUPPORTED = 50;

class SocketHolder {
public:
    explicit SocketHolder(int fd) : m_fd(fd) {}
    ~SocketHolder() {
        if (m_fd >= 0) ::close(m_fd);
    }
    SocketHolder(const SocketHolder&) = delete;
    SocketHolder& operator=(const SocketHolder&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// ---- ICMP ----

enum IcmpKind : int { IcmpNone = 0, IcmpDatagram = 1, IcmpRaw = 2 };
std::atomic<int> g_icmpKind{IcmpNone};

int OpenIcmpSocket(int kind) {
    const int type = kind == IcmpDatagram ? SOCK_DGRAM : SOCK_RAW;
    return ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
}

int ProbeIcmpKind() {
    for (int kind : {IcmpDatagram, IcmpRaw}) {
        const int fd = OpenIcmpSocket(kind);
        if (fd >= 0) {
            ::close(fd);
            return kind;
        }
    }
    return IcmpNone;
}

uint16_t Checksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (length & 1) sum += uint32_t(data[length - 1]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(static_cast<uint16_t>(~sum));
}

// The echo data: the alphabet and its terminating zero byte.
constexpr char kEchoData[] = "abcdefghijklmnopqrstuvwxyz";
constexpr int kEchoTimeoutMs = 1000;
constexpr int kEchoTtl = 64;

bool Echo(int kind, uint32_t address) {
    SocketHolder sock(OpenIcmpSocket(kind));
    if (sock.get() < 0) return false;
    const int ttl = kEchoTtl;
    ::setsockopt(sock.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);

    static std::atomic<uint16_t> sequence{static_cast<uint16_t>(std::random_device{}())};
    const uint16_t seq = sequence.fetch_add(1);
    // A datagram socket gets its identifier from the kernel, which also
    // delivers only the replies to it; a raw socket sees every reply.
    const uint16_t id = static_cast<uint16_t>(::getpid() ^ 0x4B56);

    uint8_t packet[sizeof(icmphdr) + sizeof kEchoData] = {};
    icmphdr* header = reinterpret_cast<icmphdr*>(packet);
    header->type = ICMP_ECHO;
    header->code = 0;
    header->un.echo.id = htons(id);
    header->un.echo.sequence = htons(seq);
    std::memcpy(packet + sizeof(icmphdr), kEchoData, sizeof kEchoData);
    header->checksum = 0;
    header->checksum = Checksum(packet, sizeof packet);

    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    if (::sendto(sock.get(), packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) < 0)
        return false;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kEchoTimeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd = {sock.get(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        uint8_t reply[1500];
        sockaddr_in from = {};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            ::recvfrom(sock.get(), reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        size_t offset = 0;
        if (kind == IcmpRaw) {
            if (n < static_cast<ssize_t>(sizeof(iphdr))) continue;
            offset = static_cast<size_t>(reinterpret_cast<const iphdr*>(reply)->ihl) * 4;
        }
        if (static_cast<size_t>(n) < offset + sizeof(icmphdr)) continue;
        if (from.sin_addr.s_addr != address) continue;
        const icmphdr* answer = reinterpret_cast<const icmphdr*>(reply + offset);
        if (answer->type != ICMP_ECHOREPLY || ntohs(answer->un.echo.sequence) != seq) continue;
        if (kind == IcmpRaw && ntohs(answer->un.echo.id) != id) continue;
        return true;
    }
}

// ---- network information and services ----

std::mutex g_netMutex;
std::unique_ptr<INetworkInfo> g_ownedNetworkInfo;
INetworkInfo* g_networkInfo = nullptr;

std::mutex g_serviceMutex;
IServiceStatus* g_serviceStatus = nullptr;

IServiceStatus& ServiceStatus() {
    static CSystemdServiceStatus systemd;
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    return g_serviceStatus ? *g_serviceStatus : systemd;
}

}  // namespace

bool SplitHttpUrl(const std::wstring& url, std::wstring& host, int& port, bool& secure) {
    std::wstring rest = url;
    bool schemeRemoved = false;
    secure = false;
    if (url.size() > 8 && getUpper(url.substr(0, 8)) == L"HTTPS://") {
        secure = true;
        rest = url.substr(8);
        schemeRemoved = true;
    } else if (url.size() > 7 && getUpper(url.substr(0, 7)) == L"HTTP://") {
        rest = url.substr(7);
        schemeRemoved = true;
    }
    const size_t colon = rest.rfind(L':');
    if (colon != std::wstring::npos) {
        port = Str2Num(rest.substr(colon + 1));
        host = rest.substr(0, colon);
        return true;
    }
    if (!schemeRemoved) return false;
    host = rest;
    port = secure ? 443 : 80;
    return true;
}

bool SplitUrl(const std::wstring& url, std::wstring& host, int& port, bool& hasPort) {
    CURLString parts;
    if (!parts.Split(url)) return false;
    host = parts.GetHost();
    port = parts.GetPort();
    hasPort = parts.HasPort();
    return true;
}

bool TestTcpConnect(const CIpAddress& address, int port, uint32_t timeoutMs) {
    if (!address.IsValid() || port < 1 || port > 65535) return false;
    SocketHolder sock(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (sock.get() < 0) return false;
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = address.GetAddress();
    if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
        ::shutdown(sock.get(), SHUT_RD);
        return true;
    }
    if (errno != EINPROGRESS) return false;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int ready = 0;
    pollfd fd = {sock.get(), POLLOUT, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        ready = ::poll(&fd, 1, left <= 0 ? 0 : left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    const bool connected = ready > 0 && (fd.revents & POLLOUT) &&
                           ::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    ::shutdown(sock.get(), SHUT_RD);
    return connected;
}

bool LoadIcmpLibrary() {
    const int kind = ProbeIcmpKind();
    g_icmpKind.store(kind);
    if (kind == IcmpNone)
        KVLOG(KvLogWarning, L"No ICMP socket can be opened (net.ipv4.ping_group_range does not hold this "
                            L"process's group and raw sockets are not permitted): computers cannot be pinged.");
    return kind != IcmpNone;
}

void UnloadIcmpLibrary() { g_icmpKind.store(IcmpNone); }

bool PingHost(const CIpAddress& address) {
    if (!address.IsValid()) return false;
    int kind = g_icmpKind.load();
    if (kind == IcmpNone) kind = ProbeIcmpKind();
    if (kind == IcmpNone) return false;
    return Echo(kind, address.GetAddress());
}

bool LoadNetapi32() {
    std::lock_guard<std::mutex> lock(g_netMutex);
    g_ownedNetworkInfo = std::make_unique<CSambaNetworkInfo>();
    g_networkInfo = g_ownedNetworkInfo.get();
    return true;
}

bool UnloadNetapi32() {
    std::lock_guard<std::mutex> lock(g_netMutex);
    const bool loaded = g_networkInfo != nullptr;
    g_networkInfo = nullptr;
    g_ownedNetworkInfo.reset();
    return loaded;
}

void SetNetworkInfo(INetworkInfo* info) {
    std::lock_guard<std::mutex> lock(g_netMutex);
    g_ownedNetworkInfo.reset();
    g_networkInfo = info;
}

uint32_t GetRemoteOsVersion(const std::wstring& host, std::wstring& osName) {
    return GetRemoteOsVersionAs(host, L"", L"", osName);
}

uint32_t GetRemoteOsVersionAs(const std::wstring& host, const std::wstring& login, const std::wstring& password,
                              std::wstring& osName) {
    INetworkInfo* source;
    {
        std::lock_guard<std::mutex> lock(g_netMutex);
        source = g_networkInfo;
    }
    if (!source) return ERROR_NOT_SUPPORTED;
    ServerInfo101 info;
    const uint32_t status = source->GetServerInfoAs(host, login, password, info);
    if (status != 0) return status;
    KVLOG(KvLogDebug, L"Retrieved version information of server "
                          << host << L": platformid=" << info.platformId << L", type=" << info.type << L", major="
                          << info.versionMajor << L", minor=" << info.versionMinor);
    osName = GetOsDisplayName(info.platformId, info.type, info.versionMajor, info.versionMinor);
    return 0;
}

bool GetLocalWorkgroupName(std::wstring& name) {
    INetworkInfo* source;
    {
        std::lock_guard<std::mutex> lock(g_netMutex);
        source = g_networkInfo;
    }
    return source && source->GetLocalWorkgroup(name);
}

std::wstring GetOsPlatformName(uint32_t platformId) {
    switch (platformId) {
    case 300: return L"Dos";
    case 400: return L"Windows";
    case 500: return L"Windows NT";
    case 600: return L"OSF";
    case 700: return L"VMS";
    default: return L"Unknown";
    }
}

std::wstring GetOsDisplayName(uint32_t platformId, uint32_t type, uint32_t major, uint32_t minor) {
    const bool server = (type & 0x8000) || (type & 0x0002);
    if (platformId == 400 && major == 4) {
        if (minor == 0) return L"Windows 95";
        if (minor == 10) return L"Windows 98";
        if (minor == 90) return L"Windows ME";
        return L"Windows 9x";
    }
    if (platformId == 500) {
        if (major == 3 && (minor == 0 || minor == 50 || minor == 51)) return FormatW(L"Windows NT %d.%d", 3, minor);
        if (major == 4 && minor == 0) return L"Windows NT 4.0";
        if (major == 5 && minor == 0) return L"Windows 2000";
        if (major == 5 && minor == 1) return L"Windows XP";
        if (major == 5 && minor == 2) return L"Windows XP x64 / Windows Server 2003 / Windows Server 2003 R2";
        if (major == 6 && minor == 0 && server) return L"Windows Server 2008 / Windows Vista";
        if (major == 6 && minor != 0 && server) return L"Windows Server 2008 R2 / Windows 7";
    }
    if (type & (0x8000 | 0x0002 | 0x1000)) return L"Unknown";
    if (type & 0x2000) return L"Windows for Workgroups Server";
    if (type & 0x0080) return L"Novell Server";
    if (type & 0x0008) return L"Domain Controller";
    if (type & 0x0010) return L"Backup Domain Controller";
    return FormatW(L"%s %ld.%ld", GetOsPlatformName(platformId).c_str(), major & 0x0F, minor);
}

bool IsServiceRunning(const std::wstring& serviceName) {
    uint32_t error = 0;
    const bool running = ServiceStatus().IsRunning(serviceName, error);
    KVLOG(KvLogTrace, L"OpenService " << serviceName << L" returned error code " << error);
    return running;
}

void SetServiceStatus(IServiceStatus* status) {
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    g_serviceStatus = status;
}
