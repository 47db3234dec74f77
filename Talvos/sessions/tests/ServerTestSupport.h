#pragma once
// Helpers of the session tests: the real server program on loopback in an
// instance directory of its own, raw HTTP exchanges and free ports.

#include "service/tests/ShellTestSupport.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace sessiontest {

using shelltest::TempDir;
namespace fs = std::filesystem;

// The account that ServerInstance::Configure makes.
inline constexpr const char* kAdminName = "Administrator";
inline constexpr const char* kAdminPassword = "instance-admin-password";

// A TCP port of 127.0.0.1 that nothing listened on a moment ago (bound with
// port 0, then released).
int FreeLoopbackPort();
// A base port for a whole instance: base, base + 1 (the server), base + 5
// (the event manager) and base + 30 (the agent) can be bound now. It lies
// below the system's range of ephemeral ports, so no port that another test
// takes with bind(0) or connect() can collide with it later.
int FreeLoopbackPortPair();
// Whether a TCP connection to 127.0.0.1:port is accepted.
bool CanConnect(int port);

// A SOAP 1.1 envelope around the body's XML, declaring the namespaces the
// server's requests use.
std::string Envelope(const std::string& bodyXml);
// POSTs the text to 127.0.0.1:port on a new connection and gives everything
// the peer sent until it closed (status line, headers, body); empty when the
// connection failed.
std::string PostHttp(int port, const std::string& body);

// A child process started with an argument vector (no shell) and extra
// environment variables; killed at the end if it still runs.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool Running();
    // The exit code once it exited within the time; nullopt otherwise (a
    // death by signal gives 128 + signal).
    std::optional<int> WaitExit(std::chrono::milliseconds limit);
    void Signal(int signal);

private:
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
};

// Runs a program to its end (at most limit); its exit code, or nullopt when
// it did not end in time (it is killed then).
std::optional<int> RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                            std::chrono::milliseconds limit);

// An instance of the server in a temporary directory:
//   registry.ini   the server's registry key (ServerPath, ServerDataPath)
//   server/        the installation directory: messages.txt and links to the
//                  program and its libraries
//   data/          the data directory (vek.conf, talvos.ini, logs/)
class ServerInstance {
public:
    ServerInstance();

    const fs::path& root() const { return m_dir.path(); }
    fs::path ServerDir() const { return m_dir / "server"; }
    fs::path DataDir() const { return m_dir / "data"; }
    fs::path MessageFile() const { return ServerDir() / "messages.txt"; }
    fs::path ConfigFile() const { return DataDir() / "vek.conf"; }
    std::string Log() const { return shelltest::ReadFile(DataDir() / "logs/server.txt"); }
    std::vector<std::string> Environment() const;

    // Writes the loopback ports into vek.conf through the program's options
    // and, when "talvos.ini" does not exist yet, makes the account kAdminName
    // with kAdminPassword (--createaccount); true when the program exited 0.
    bool Configure(int syncPort, int asyncPort);
    // Sets one value of vek.conf (section may be "a.b").
    void SetConfigValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);

private:
    TempDir m_dir;
};

// The server started on an instance, on free loopback ports, until both
// ports accept (the start is tried again on other ports when one was taken
// meanwhile). started() is false when it never listened.
class RunningServer {
public:
    explicit RunningServer(ServerInstance& instance);
    bool started() const { return m_started; }
    int syncPort() const { return m_syncPort; }
    int asyncPort() const { return m_asyncPort; }
    ChildProcess& process() { return *m_process; }

private:
    ServerInstance& m_instance;
    std::unique_ptr<ChildProcess> m_process;
    int m_syncPort = 0;
    int m_asyncPort = 0;
    bool m_started = false;
};

// The text of an ini file of the server: "talvos.ini" is UTF-16LE with a
// byte-order mark (ASCII content is returned as it is, other characters as
// '?'); a file without the mark is returned unchanged.
std::string ReadIniText(const fs::path& path);

// Polls until the condition holds or the time is over; its last answer.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline constexpr std::chrono::seconds kStartLimit{30};
inline constexpr std::chrono::seconds kStopLimit{20};

}  // namespace sessiontest
