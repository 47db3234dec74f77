// Runs the network change handling against the kernel in a private network
// namespace of its own, where the test may add and remove addresses without
// touching the computer's network. Nothing leaves the namespace's loopback.
//
//   NetworkChangeNamespaceHelper source <work directory>
//     the netlink source wakes for an added address, drains the notices of
//     that change, wakes again for the removal, and ends its waits at a stop.
//   NetworkChangeNamespaceHelper handler <work directory> <record file>
//     with the agent listening on 127.0.0.1 and the server at 10.200.0.1 (not
//     reachable yet), adding 10.200.0.1 makes the handler restart the agent
//     (the agent program of the install directory that ORLANI_REGISTRY names;
//     the test makes it a double that writes its arguments into the record).
//
// Exit code 0: passed; 77: skipped (no namespace can be made here, or no
// "ip" program); 1: failed. What happened is written to standard output; the
// agent's log goes to <work directory>/namespace.log.

#include "core/AgentConfig.h"
#include "core/AgentMessages.h"
#include "core/AgentRegistration.h"
#include "core/AgentReregistrationHandler.h"
#include "core/AgentUtils.h"
#include "core/CNetlinkChangeSource.h"
#include "core/ServerProxy.h"
#include "core/tests/ListeningAgent.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int PASSED = 0;
constexpr int FAILED = 1;
constexpr int SKIPPED = 77;

// A fault fails instead of hanging.
constexpr auto GIVE_UP = std::chrono::seconds(60);

constexpr const char* TEST_ADDRESS = "10.200.0.1";
constexpr const char* TEST_PREFIX = "10.200.0.1/24";

struct Outcome {
    int code;
    std::string text;
};

std::string FindIp() {
    for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return std::string();
}

// Runs ip with the arguments (inside this process's namespace) and waits.
bool RunIp(const std::string& ip, const std::vector<std::string>& arguments, std::string& failure) {
    std::vector<std::string> words{ip};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, ip.c_str(), nullptr, nullptr, argv.data(), environ);
    std::string command;
    for (const std::string& word : words) command += (command.empty() ? "" : " ") + word;
    if (rc != 0) {
        failure = command + ": " + std::strerror(rc);
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = command + " failed";
        return false;
    }
    return true;
}

// Ends a wait that a fault would leave hanging: stops the source once the
// limit has passed, unless cancelled before.
class Watchdog {
public:
    explicit Watchdog(INetworkChangeSource& source)
        : m_thread([this, &source] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_cancelled.wait_for(lock, GIVE_UP, [this] { return m_done; })) {
                  m_fired = true;
                  source.Stop();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cancelled.notify_all();
        m_thread.join();
    }
    bool Fired() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cancelled;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

Outcome CheckSource(const std::string& ip) {
    CNetlinkChangeSource source;
    if (!source.IsWatching()) return {FAILED, "the source does not watch: " + WideToUtf8(source.GetOpenFailure())};
    std::string failure;
    Watchdog watchdog(source);

    if (!RunIp(ip, {"addr", "add", TEST_PREFIX, "dev", "lo"}, failure)) return {FAILED, failure};
    if (!source.WaitForChange()) return {FAILED, "adding an address did not wake the source"};
    // The address comes with its routes: the same change gives more notices.
    const size_t drained = source.Drain();
    if (drained == 0) return {FAILED, "adding an address gave a single notice; expected its routes too"};

    if (!RunIp(ip, {"addr", "del", TEST_PREFIX, "dev", "lo"}, failure)) return {FAILED, failure};
    if (!source.WaitForChange()) return {FAILED, "removing the address after the drain did not wake the source"};

    source.Stop();
    if (source.WaitForChange()) return {FAILED, "a wait after the stop saw a change"};
    if (watchdog.Fired()) return {FAILED, "the waits only ended by the watchdog"};
    return {PASSED, "the source woke for the addition (" + std::to_string(drained) +
                        " further notices drained) and for the removal, and ended at the stop"};
}

// A listening TCP socket on every address of the namespace: the server's
// port. Connections are never accepted; the handler only connects.
int ListenOnAnyAddress(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

Outcome CheckHandler(const std::string& ip, const std::wstring& workDirectory, const std::wstring& record) {
    int port = 0;
    const int listener = ListenOnAnyAddress(port);
    if (listener < 0) return {FAILED, std::string("the server's port couldn't be opened: ") + std::strerror(errno)};

    AgentConfig config(workDirectory + L"/agent.ini", false);
    config.SetValue(AgentConfig::SECTION_COMMUNICATION, L"ssl_enable", L"false");
    config.SetServerUri(L"http://" + Utf8ToWide(TEST_ADDRESS) + L":" + std::to_wstring(port));
    ServerProxy server(config);
    const std::wstring before = server.GetLocalAddress(false);
    if (!before.empty()) {
        ::close(listener);
        return {FAILED, "the server was reachable before its address existed, from " + WideToUtf8(before)};
    }

    ListeningAgent agent;  // its SOAP server listens on loopback
    std::string failure;
    bool added = false;
    {
        // The real restart: relaunchAgent runs the agent program double.
        AgentReregistrationHandler handler(agent, server, std::make_unique<CNetlinkChangeSource>(), {},
                                           {std::chrono::milliseconds(200), std::chrono::milliseconds(50)});
        if (!handler.Start()) {
            ::close(listener);
            return {FAILED, "the handler did not start"};
        }
        added = RunIp(ip, {"addr", "add", TEST_PREFIX, "dev", "lo"}, failure);
        const auto end = std::chrono::steady_clock::now() + GIVE_UP;
        while (added && !FileExists(record) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        handler.Stop(-1);
    }
    ::close(listener);
    if (!added) return {FAILED, failure};
    if (!FileExists(record)) return {FAILED, "the agent was not restarted after the address was added"};
    return {PASSED, "the agent was restarted with: " + ReadFileBytes(record)};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "source" && argc == 3) || (mode == "handler" && argc == 4))) {
        std::cout << "usage: " << argv[0] << " source <work directory> | handler <work directory> <record file>\n";
        return FAILED;
    }
    // Still one thread: the namespace is the whole process's.
    if (::unshare(CLONE_NEWNET) != 0) {
        std::cout << "skipped: a private network namespace cannot be made here (unshare: " << std::strerror(errno)
                  << "); this test needs root\n";
        return SKIPPED;
    }
    const std::string ip = FindIp();
    if (ip.empty()) {
        std::cout << "skipped: the ip program (iproute2) is not installed\n";
        return SKIPPED;
    }
    std::string failure;
    if (!RunIp(ip, {"link", "set", "lo", "up"}, failure)) {
        std::cout << "failed: " << failure << "\n";
        return FAILED;
    }

    const std::wstring workDirectory = Utf8ToWide(argv[2]);
    Outcome outcome{FAILED, ""};
    try {
        CKvLogger::instance().initlog(workDirectory + L"/namespace.log", CKvLoggerConfiguration(KvLogDebug));
        GetAgentMessageTable().Load(GetAgentPath().getExtend(AGENT_MESSAGE_FILE));
        outcome = mode == "source" ? CheckSource(ip) : CheckHandler(ip, workDirectory, Utf8ToWide(argv[3]));
    } catch (const std::exception& e) {
        outcome = {FAILED, std::string("exception: ") + e.what()};
    }
    std::cout << (outcome.code == PASSED ? "passed: " : "failed: ") << outcome.text << "\n";
    return outcome.code;
}
