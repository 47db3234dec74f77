#include "service/CSambaNetworkInfo.h"
#include "service/CSystemdServiceStatus.h"
#include "service/NetTools.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// A TCP socket bound to a free loopback port; listening when asked.
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = Loopback();
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (listening) listen(m_fd, 4);
    }
    ~LoopbackSocket() { Close(); }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

class FakeNetworkInfo : public INetworkInfo {
public:
    uint32_t GetServerInfo(const std::wstring& host, ServerInfo101& info) override {
        const auto found = servers.find(host);
        if (found == servers.end()) return 53;
        info = found->second;
        return 0;
    }
    bool GetLocalWorkgroup(std::wstring& name) override {
        if (workgroup.empty()) return false;
        name = workgroup;
        return true;
    }
    std::map<std::wstring, ServerInfo101> servers;
    std::wstring workgroup;
};

class FakeServiceStatus : public IServiceStatus {
public:
    bool IsRunning(const std::wstring& name, uint32_t& error) override {
        error = 0;
        return name == running;
    }
    std::wstring running;
};

class SambaTools : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvsambaXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // A stand-in for rpcclient that prints a text and ends with a code.
    std::wstring Program(const std::string& name, const std::string& output, int exitCode) {
        const std::filesystem::path path = m_dir / name;
        std::ofstream(path) << "#!/bin/sh\ncat <<'EOF'\n" << output << "EOF\nexit " << exitCode << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return Utf8ToWide(path.string());
    }
    std::filesystem::path m_dir;
};

const char kSrvinfo[] = "\tFILESRV        Wk Sv PrQ Unx NT SNT Samba 4.17.12-Debian\n"
                        "\tplatform_id     :\t500\n"
                        "\tos version      :\t6.1\n"
                        "\tserver type     :\t0x809a03\n";

}  // namespace

TEST(NetTools, SplitHttpUrl) {
    struct Case {
        const wchar_t* url;
        bool ok;
        const wchar_t* host;
        int port;
        bool secure;
    };
    const Case cases[] = {
        {L"https://srv:8443", true, L"srv", 8443, true},
        {L"HTTP://srv", true, L"srv", 80, false},
        {L"hTTpS://srv", true, L"srv", 443, true},
        {L"srv:81", true, L"srv", 81, false},
        {L"srv", false, L"", 0, false},
        {L"HTTPS://", true, L"HTTPS", 0, false},
        {L"http://srv:7000/path/x", true, L"srv", 7000, false},
        {L"http://srv/path", true, L"srv/path", 80, false},
    };
    for (const Case& c : cases) {
        std::wstring host;
        int port = 0;
        bool secure = false;
        ASSERT_EQ(SplitHttpUrl(c.url, host, port, secure), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(secure, c.secure) << c.url;
    }
    std::wstring host;
    int port = -1;
    bool hasPort = true;
    ASSERT_TRUE(SplitUrl(L"http://pc1/soap", host, port, hasPort));
    EXPECT_EQ(host, L"pc1");
    EXPECT_FALSE(hasPort);
    ASSERT_TRUE(SplitUrl(L"https://pc2:7001/", host, port, hasPort));
    EXPECT_EQ(port, 7001);
    EXPECT_TRUE(hasPort);
    EXPECT_FALSE(SplitUrl(L"http://pc1:99999/", host, port, hasPort));
}

TEST(NetTools, IpAddresses) {
    EXPECT_FALSE(CIpAddress().IsValid());
    CIpAddress loopback(Loopback());
    EXPECT_TRUE(loopback.IsValid());
    EXPECT_EQ(loopback.ToString(), L"127.0.0.1");
    loopback.Clear();
    EXPECT_FALSE(loopback.IsValid());
    EXPECT_EQ(loopback.ToString(), L"255.255.255.255");

    EXPECT_EQ(CIpAddress::Resolve(L"10.1.2.3").ToString(), L"10.1.2.3");
    EXPECT_EQ(CIpAddress::Resolve(L"\\\\127.0.0.1").GetAddress(), Loopback());
    EXPECT_EQ(CIpAddress::Resolve(L"//localhost").GetAddress(), Loopback());
    EXPECT_FALSE(CIpAddress::Resolve(L"no-such-host.invalid").IsValid());
    EXPECT_FALSE(CIpAddress::Resolve(L"\\\\").IsValid());
}

TEST(NetTools, TcpProbeOnLoopback) {
    LoopbackSocket open(true);
    EXPECT_TRUE(TestTcpConnect(Loopback(), open.Port(), 5000));

    LoopbackSocket closed(false);
    const int port = closed.Port();
    closed.Close();
    // A refusal is seen at once, not after the time-out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(TestTcpConnect(Loopback(), port, 60000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    EXPECT_FALSE(TestTcpConnect(CIpAddress(), open.Port(), 1000));
    EXPECT_FALSE(TestTcpConnect(Loopback(), 0, 1000));
    EXPECT_FALSE(TestTcpConnect(Loopback(), 70000, 1000));
}

TEST(NetTools, PingLoopback) {
    if (!LoadIcmpLibrary())
        GTEST_SKIP() << "no ICMP socket here: net.ipv4.ping_group_range excludes this group and raw "
                        "sockets are not permitted";
    EXPECT_TRUE(PingHost(Loopback()));
    EXPECT_TRUE(PingAddress(Loopback()));
    EXPECT_FALSE(PingHost(CIpAddress()));
    UnloadIcmpLibrary();
    EXPECT_TRUE(PingHost(Loopback()));  // probes again by itself
}

TEST(NetTools, OperatingSystemNames) {
    struct Case {
        uint32_t platform, type, major, minor;
        const wchar_t* name;
    };
    const Case cases[] = {
        {400, 0, 4, 0, L"Windows 95"},
        {400, 0, 4, 10, L"Windows 98"},
        {400, 0, 4, 90, L"Windows ME"},
        {400, 0, 4, 3, L"Windows 9x"},
        {500, 0, 3, 51, L"Windows NT 3.51"},
        {500, 0, 4, 0, L"Windows NT 4.0"},
        {500, 0, 5, 0, L"Windows 2000"},
        {500, 0, 5, 1, L"Windows XP"},
        {500, 0, 5, 2, L"Windows XP x64 / Windows Server 2003 / Windows Server 2003 R2"},
        {500, 0x8000, 6, 0, L"Windows Server 2008 / Windows Vista"},
        {500, 0x0002, 6, 1, L"Windows Server 2008 R2 / Windows 7"},
        {500, 0x1003, 7, 0, L"Unknown"},
        {500, 0x0000, 7, 0, L"Windows NT 7.0"},
        {500, 0x0008, 6, 1, L"Domain Controller"},
        {500, 0x2000, 6, 0, L"Windows for Workgroups Server"},
        {500, 0x0080, 6, 0, L"Novell Server"},
        {500, 0x0010, 6, 0, L"Backup Domain Controller"},
        {600, 0, 0x15, 2, L"OSF 5.2"},
        {100, 0, 1, 0, L"Unknown 1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetOsDisplayName(c.platform, c.type, c.major, c.minor), c.name) << c.platform << " " << c.major;
    const std::map<uint32_t, std::wstring> platforms = {{300, L"Dos"}, {400, L"Windows"}, {500, L"Windows NT"},
                                                        {600, L"OSF"}, {700, L"VMS"},     {800, L"Unknown"}};
    for (const auto& [id, name] : platforms) EXPECT_EQ(GetOsPlatformName(id), name);
}

TEST(NetTools, NetworkInformationGoesThroughTheInstalledSource) {
    SetNetworkInfo(nullptr);
    std::wstring os = L"untouched";
    EXPECT_EQ(GetRemoteOsVersion(L"pc1", os), 50u);
    EXPECT_EQ(os, L"untouched");
    std::wstring workgroup;
    EXPECT_FALSE(GetLocalWorkgroupName(workgroup));

    FakeNetworkInfo fake;
    ServerInfo101 info;
    info.platformId = 500;
    info.versionMajor = 5;
    info.versionMinor = 1;
    fake.servers[L"pc1"] = info;
    fake.workgroup = L"OFFICE";
    SetNetworkInfo(&fake);
    EXPECT_EQ(GetRemoteOsVersion(L"pc1", os), 0u);
    EXPECT_EQ(os, L"Windows XP");
    os = L"untouched";
    EXPECT_EQ(GetRemoteOsVersion(L"pc2", os), 53u);
    EXPECT_EQ(os, L"untouched");
    EXPECT_TRUE(GetLocalWorkgroupName(workgroup));
    EXPECT_EQ(workgroup, L"OFFICE");
    EXPECT_TRUE(UnloadNetapi32());   // removes the fake
    EXPECT_FALSE(UnloadNetapi32());  // nothing left
    EXPECT_TRUE(LoadNetapi32());
    EXPECT_TRUE(UnloadNetapi32());
}

TEST_F(SambaTools, ServerInformationFromRpcclient) {
    ServerInfo101 info;
    ASSERT_TRUE(CSambaNetworkInfo::ParseSrvinfo(Utf8ToWide(kSrvinfo), info));
    EXPECT_EQ(info.name, L"FILESRV");
    EXPECT_EQ(info.platformId, 500u);
    EXPECT_EQ(info.versionMajor, 6u);
    EXPECT_EQ(info.versionMinor, 1u);
    EXPECT_EQ(info.type, 0x809a03u);
    EXPECT_FALSE(CSambaNetworkInfo::ParseSrvinfo(L"Cannot connect to server.", info));

    CSambaNetworkInfo good(Program("rpcclient-ok", kSrvinfo, 0));
    ServerInfo101 answer;
    EXPECT_EQ(good.GetServerInfo(L"filesrv", answer), 0u);
    EXPECT_EQ(answer.versionMinor, 1u);
    // Names that rpcclient could take as an option or several words are refused.
    for (const wchar_t* bad : {L"-c", L"a b", L"a\"b", L"", L"x;y"})
        EXPECT_EQ(good.GetServerInfo(bad, answer), 87u) << bad;

    CSambaNetworkInfo denied(
        Program("rpcclient-denied", "Cannot connect to server.  Error was NT_STATUS_ACCESS_DENIED\n", 1));
    EXPECT_EQ(denied.GetServerInfo(L"filesrv", answer), 5u);
    CSambaNetworkInfo away(
        Program("rpcclient-away", "Cannot connect to server.  Error was NT_STATUS_HOST_UNREACHABLE\n", 1));
    EXPECT_EQ(away.GetServerInfo(L"10.0.0.1", answer), 53u);
    CSambaNetworkInfo garbled(Program("rpcclient-garbled", "something else\n", 0));
    EXPECT_EQ(garbled.GetServerInfo(L"filesrv", answer), 13u);
    CSambaNetworkInfo missing(Utf8ToWide((m_dir / "no-rpcclient").string()));
    EXPECT_EQ(missing.GetServerInfo(L"filesrv", answer), 50u);
}

TEST_F(SambaTools, WorkgroupFromSmbConf) {
    std::ofstream(m_dir / "smb.conf") << "[global]\n   workgroup = OFFICE\n   server role = standalone server\n";
    std::ofstream(m_dir / "default.conf") << "[global]\n   log level = 1\n[share]\n   workgroup = NOT_THIS\n";
    std::wstring name;
    EXPECT_TRUE(CSambaNetworkInfo(L"rpcclient", Utf8ToWide((m_dir / "smb.conf").string())).GetLocalWorkgroup(name));
    EXPECT_EQ(name, L"OFFICE");
    EXPECT_TRUE(CSambaNetworkInfo(L"rpcclient", Utf8ToWide((m_dir / "default.conf").string())).GetLocalWorkgroup(name));
    EXPECT_EQ(name, L"WORKGROUP");  // Samba's default
    EXPECT_FALSE(CSambaNetworkInfo(L"rpcclient", Utf8ToWide((m_dir / "none.conf").string())).GetLocalWorkgroup(name));
}

TEST(NetTools, LocalServices) {
    FakeServiceStatus fake;
    fake.running = L"Browser";
    SetServiceStatus(&fake);
    EXPECT_TRUE(IsServiceRunning(L"Browser"));
    EXPECT_FALSE(IsServiceRunning(L"Spooler"));
    SetServiceStatus(nullptr);

    EXPECT_EQ(CSystemdServiceStatus::MapServiceName(L"browser"), L"nmbd");
    EXPECT_EQ(CSystemdServiceStatus::MapServiceName(L"ssh"), L"ssh");
    std::string self;
    std::getline(std::ifstream("/proc/self/comm"), self);
    EXPECT_TRUE(CSystemdServiceStatus::IsProcessRunning(Utf8ToWide(self)));
    EXPECT_FALSE(CSystemdServiceStatus::IsProcessRunning(L"no-such-daemon-kv"));
    CSystemdServiceStatus status;
    uint32_t error = 0;
    EXPECT_FALSE(status.IsRunning(L"--all", error));
    EXPECT_EQ(error, 123u);
    EXPECT_FALSE(status.IsRunning(L"no-such-daemon-kv", error));
}

namespace {

// A program of its own name (a copy of sleep), started directly or in a
// network namespace of its own; killed when the object goes.
class NamedSleeper {
public:
    NamedSleeper(const std::filesystem::path& program, bool ownNetwork) {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (ownNetwork)
                ::execl("/usr/bin/unshare", "unshare", "--net", program.c_str(), "30", static_cast<char*>(nullptr));
            else
                ::execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~NamedSleeper() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    NamedSleeper(const NamedSleeper&) = delete;
    NamedSleeper& operator=(const NamedSleeper&) = delete;
    // Whether the process runs under the program's name (unshare has made
    // its namespace and replaced itself).
    bool Started(const std::string& name) const {
        for (int i = 0; i < 200; ++i) {
            std::string command;
            std::getline(std::ifstream("/proc/" + std::to_string(m_pid) + "/comm"), command);
            if (command == name) return true;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t m_pid = -1;
};

}  // namespace

// A daemon of another network namespace (a test's own Samba, a container's)
// does not serve this computer's network.
TEST(NetTools, AProcessOfAnotherNetworkNamespaceIsNotThisComputersService) {
    const std::string name = "kvns" + std::to_string(::getpid());
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / (name + ".d");
    std::filesystem::create_directories(dir);
    const std::filesystem::path program = dir / name;
    std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    {
        NamedSleeper elsewhere(program, true);
        if (!elsewhere.Started(name)) {
            std::filesystem::remove_all(dir);
            GTEST_SKIP() << "no network namespace can be made here (needs root)";
        }
        EXPECT_FALSE(CSystemdServiceStatus::IsProcessRunning(Utf8ToWide(name)));
        NamedSleeper here(program, false);
        ASSERT_TRUE(here.Started(name));
        EXPECT_TRUE(CSystemdServiceStatus::IsProcessRunning(Utf8ToWide(name)));
    }
    std::filesystem::remove_all(dir);
}
