/*
 * Runs the real server program in a child process, with a directory, registry file and
 * configuration of its own, and talks to it over loopback. ServerInstance lays out the files and
 * Configure() stores ports and account through short runs of the program; RunningServer then
 * starts it and waits until both ports accept. ChildProcess owns the process: its exit status can
 * be collected only once, so Running() stores it and the other methods rely on that. A test must
 * keep the ServerInstance alive longer than the RunningServer that refers to it.
 */
#include "ServerTestSupport.h"

#include "KvLoopback.h"
#include "corlibw/StringConv.h"
#include "service/CServerServiceConfig.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <csignal>
#include <cstring>
#include <fstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sessiontest {

namespace {

// Close-on-exec keeps the socket out of the spawned programs, which could otherwise hold a
// connection open after the test has closed it.
int LoopbackSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

using kvtest::CanBindLoopback;
using kvtest::LoopbackAddress;

// Follows the shell's convention, so one number tells both kinds of end apart: an exit with 1
// gives 1, an end by SIGKILL gives 128 + 9 = 137.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

int FreeLoopbackPort() { return kvtest::FreeLoopbackPort(); }

// Picks below the range from which the system takes ports for outgoing connections, so that such a
// connection cannot occupy the choice. Returns 0 when there is no room or 200 attempts find
// nothing. The ports are only tested and not held, so another process may still take one before
// the server binds it.
int FreeLoopbackPortPair() {
    int ephemeralLow = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    // A failed extraction can leave 0 in the variable, so the default is set again.
    if (!(range >> ephemeralLow)) ephemeralLow = 32768;
    const int low = 10000;
    // Leaves room for the highest port tested, base + 30. With a range that starts at 32768, high
    // is 32728 and the highest port tested is 32758.
    const int high = ephemeralLow - 40;
    if (high <= low) return 0;
    // A random start makes it unlikely that test processes running at the same time try the same
    // ports.
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(low, high);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = pick(random);
        if (CanBindLoopback(base) && CanBindLoopback(base + 1) && CanBindLoopback(base + 5) &&
            CanBindLoopback(base + 30))
            return base;
    }
    return 0;
}

bool CanConnect(int port) { return kvtest::LoopbackAccepts(port); }

// The body goes in without escaping. The Agent prefix must be declared here, because tests send
// elements such as Agent:ping without a declaration of their own.
std::string Envelope(const std::string& bodyXml) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
           " xmlns:Agent=\"urn:EnterpriseAgent\" xmlns:Server=\"urn:EnterpriseServer\">"
           "<SOAP-ENV:Body>" +
           bodyXml + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Returns the raw answer with status line and headers. It is empty when the connection fails, and
// holds what had arrived so far when the server stops sending.
std::string PostHttp(int port, const std::string& body) {
    const int fd = LoopbackSocket();
    if (fd < 0) return std::string();
    // The limit applies to each send or recv call, not to the whole exchange.
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address = LoopbackAddress(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return std::string();
    }
    const std::string request =
        "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nSOAPAction: \"\"\r\nConnection: close\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < request.size()) {
        // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the server into an error result; without it SIGPIPE would end the test
        // process.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        // A failed send does not end the function, since the server may have answered before it
        // read everything.
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        // The request asks for the connection to be closed, so the end of the stream marks the end
        // of the answer and no length has to be parsed.
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

std::string ReadIniText(const fs::path& path) {
    const std::string bytes = shelltest::ReadFile(path);
    // Only a file that starts with the UTF-16 little-endian mark ff fe is converted; other content
    // is returned as it is.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xff ||
        static_cast<unsigned char>(bytes[1]) != 0xfe)
        return bytes;
    std::string text;
    // Each pair of bytes is one unit with the low byte first: 4e 00 becomes N, and a unit outside
    // ASCII becomes a question mark. A single byte left at the end is ignored.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 && static_cast<unsigned char>(bytes[i]) < 0x80 ? bytes[i] : '?';
    return text;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
    // An extra variable replaces one of the same name that this process
    // has (the child would otherwise see the first of the two).
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool replaced = std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                                          [&](const std::string& extra) { return nameOf(extra) == nameOf(entry); });
        if (!replaced) environment.push_back(entry);
    }
    for (const std::string& extra : extraEnvironment) environment.push_back(extra);
    // The pointers are collected only now that environment is complete. Adding entries later could
    // move the strings and leave the pointers dangling.
    std::vector<char*> args, envs;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envs.push_back(const_cast<char*>(e.c_str()));
    // Both arrays must end with a null pointer, which is how posix_spawn finds their end.
    envs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads from /dev/null, so it cannot wait for input or take it from the test's
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // args[0] must be a path, because posix_spawn does not search PATH. m_pid is set only on
    // success, and the methods below treat a value of zero or less as no child.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envs.data()) == 0) m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    // Once the exit code is stored the child has been collected and the system may give its number
    // to another process, so nothing is killed then.
    if (m_pid > 0 && !m_exitCode) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        // Collects the killed child so that no zombie stays behind, and repeats the wait when a
        // signal interrupts it.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool ChildProcess::Running() {
    if (m_pid <= 0 || m_exitCode) return false;
    int status = 0;
    // WNOHANG makes this a query that does not block. When the child has ended, the same call
    // collects it, so the status must be stored here; a second waitpid could not get it again.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exitCode = ExitCodeOf(status);
        return false;
    }
    return true;
}

// No value means that the child was still running at the limit or never started. It is not killed
// here.
std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds limit) {
    WaitFor([this] { return !Running(); }, limit);
    return m_exitCode;
}

void ChildProcess::Signal(int signal) {
    // Asking Running() first collects a child that has already ended, so the signal cannot reach a
    // different process that got the same number.
    if (Running()) ::kill(m_pid, signal);
}

std::optional<int> RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                            std::chrono::milliseconds limit) {
    ChildProcess child(argv, extraEnvironment);
    // At the limit the result is empty, and the destructor of child then kills the process.
    return child.WaitExit(limit);
}

ServerInstance::ServerInstance() {
    fs::create_directories(ServerDir());
    fs::create_directories(DataDir());
    // A copy and not a link, because tests change or remove this file and must not touch the one
    // of the build.
    fs::copy_file(KV_MESSAGE_FILE, MessageFile());
    // The installation directory holds the program and its libraries, so
    // that the module versions the server logs are those of this build.
    const fs::path programDir = fs::path(KV_TALVOS_PROGRAM).parent_path();
    for (const auto& entry : fs::directory_iterator(programDir)) {
        const std::string name = entry.path().filename().string();
        // Takes the program and names such as libx.so or libx.so.6; other build products in that
        // directory stay out.
        if (name == "talvos" || (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos))
            fs::create_symlink(entry.path(), ServerDir() / name);
    }
    shelltest::WriteFile(m_dir / "registry.ini", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n"
                                                 "ServerPath=" +
                                                     ServerDir().string() + "\nServerDataPath=" + DataDir().string() +
                                                     "\n");
}

std::vector<std::string> ServerInstance::Environment() const {
    return {"ORLANI_REGISTRY=" + (m_dir / "registry.ini").string()};
}

// Safe to repeat on the same instance: the ports are set anew each time, while the account is
// created only as long as talvos.ini does not exist. A run that fails or does not end within a
// minute gives false.
bool ServerInstance::Configure(int syncPort, int asyncPort) {
    const std::optional<int> code =
        RunToEnd({KV_TALVOS_PROGRAM, "--interface=127.0.0.1", "--server_port=" + std::to_string(syncPort),
                  "--async_port=" + std::to_string(asyncPort)},
                 Environment(), std::chrono::seconds(60));
    if (!code || *code != 0) return false;
    // The server starts only with an account; the first one comes from the
    // command line.
    if (fs::exists(DataDir() / "talvos.ini")) return true;
    const std::optional<int> created =
        RunToEnd({KV_TALVOS_PROGRAM, "--createaccount=" + std::string(kAdminName) + "," + kAdminPassword},
                 Environment(), std::chrono::seconds(60));
    return created && *created == 0;
}

// Edits the file directly, without running the program, so a value has to be set before the server
// that should use it starts.
void ServerInstance::SetConfigValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    CServerServiceConfig config(Utf8ToWide(ConfigFile().string()));
    config.manual_set(section, key, value);
    config.saveToFile();
}

RunningServer::RunningServer(ServerInstance& instance) : m_instance(instance) {
    // Up to three attempts, each with a new pair of ports. started() stays false when all of them
    // fail, and tests must check it before using the ports.
    for (int attempt = 0; attempt < 3 && !m_started; ++attempt) {
        const int base = FreeLoopbackPortPair();
        if (base == 0 || !m_instance.Configure(base, base + 1)) return;
        m_syncPort = base;
        m_asyncPort = base + 1;
        m_process =
            std::make_unique<ChildProcess>(std::vector<std::string>{KV_TALVOS_PROGRAM}, m_instance.Environment());
        // The wait ends as soon as the process has exited or both ports accept, so an early
        // failure does not cost the whole limit. The second Running() tells the two apart: after
        // an early exit WaitFor is true, but m_started becomes false.
        m_started =
            WaitFor([this] { return !m_process->Running() || (CanConnect(m_syncPort) && CanConnect(m_asyncPort)); },
                    kStartLimit) &&
            m_process->Running();
        // A port taken by someone else between the choice and the bind ends
        // the server; anything else is the test's to report.
        if (!m_started && m_instance.Log().find("Cannot listen") == std::string::npos) return;
    }
}

}  // namespace sessiontest
