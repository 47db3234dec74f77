#include "TalvosFixture.h"

#include "KvCertificate.h"
#include "KvLoopback.h"
#include "KvProgram.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSsl.h"

#include "EnterpriseEvhost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The longest a start or stop of the instance may take.
constexpr std::chrono::seconds kScriptLimit{180};

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A port base whose four ports (PORT_BASE, +1, +5, +30) were free a moment
// ago, below the ephemeral range so that no outgoing connection of another
// test takes one of them before the services bind; 0 when none was found.
int FreePortBase() {
    int ephemeralLow = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    if (!(range >> ephemeralLow)) ephemeralLow = 32768;
    const int low = 10000;
    const int high = ephemeralLow - 40;
    if (high <= low) return 0;
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(low, high);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = pick(random);
        if (kvtest::CanBindLoopback(base) && kvtest::CanBindLoopback(base + 1) && kvtest::CanBindLoopback(base + 5) &&
            kvtest::CanBindLoopback(base + 30))
            return base;
    }
    return 0;
}

// The instance's certificate authority, made before the script runs (it
// keeps an authority it finds), and a certificate of the server from it that
// names 127.0.0.1 only, so that a console that asks for another name
// refuses it (the script's own names localhost too): own/server.pem. An
// empty text on success, else what openssl said.
std::string MakeServerCertificate(const fs::path& instance) {
    const fs::path tls = instance / "own";
    fs::create_directories(tls);
    fs::permissions(tls, fs::perms::owner_all, fs::perm_options::replace);
    Write(tls / "server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                              "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth,clientAuth\n");
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req",
         "-x509",   "-new",
         "-newkey", "rsa:2048",
         "-nodes",  "-days",
         "30",      "-sha256",
         "-subj",   "/CN=Console test authority",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign",
         "-keyout", (instance / "ca.key").string(),
         "-out",    (instance / "ca.pem").string()},
        {"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=server 127.0.0.1", "-keyout",
         (tls / "server.key").string(), "-out", (tls / "server.csr").string()},
        {"openssl", "x509", "-req", "-in", (tls / "server.csr").string(), "-CA", (instance / "ca.pem").string(),
         "-CAkey", (instance / "ca.key").string(), "-CAcreateserial", "-CAserial", (tls / "ca.srl").string(), "-days",
         "30", "-sha256", "-out", (tls / "server.crt").string(), "-extfile", (tls / "server.ext").string()},
    };
    for (const auto& step : steps) {
        const kvtest::ProgramResult result = kvtest::RunProgram(step);
        if (result.exitCode != 0) return result.output.empty() ? "openssl could not run" : result.output;
    }
    Write(tls / "server.pem",
          kvtest::ReadTextFile((tls / "server.key").string()) + kvtest::ReadTextFile((tls / "server.crt").string()));
    ::chmod((tls / "server.pem").c_str(), 0600);
    ::chmod((instance / "ca.key").c_str(), 0600);
    for (const char* name : {"server.key", "server.csr", "server.crt", "server.ext"}) fs::remove(tls / name);
    return std::string();
}

// Whether the process is gone (it is not a child of this program: the
// script started it in a session of its own).
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Stops the process and waits up to 30 s for its end; false when it did not end.
bool StopProcess(pid_t pid) {
    if (pid <= 0 || Gone(pid)) return true;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 600; ++i) {
        if (Gone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Stops the shared instance when the test program ends.
class StopAtEnd : public ::testing::Environment {
public:
    void TearDown() override {
        delete s_fixture;
        s_fixture = nullptr;
    }
    static TalvosFixture* s_fixture;
};
TalvosFixture* StopAtEnd::s_fixture = nullptr;

}  // namespace

TalvosFixture& TalvosFixture::Get() {
    if (!StopAtEnd::s_fixture) {
        StopAtEnd::s_fixture = new TalvosFixture();
        ::testing::AddGlobalTestEnvironment(new StopAtEnd());
    }
    return *StopAtEnd::s_fixture;
}

TalvosFixture::TalvosFixture() : m_dir("talvo-live") { m_ok = Start(); }

TalvosFixture::~TalvosFixture() {
    if (m_portBase == 0) return;
    // The three services are told to stop at once (each takes a moment to
    // end); the script then stops whatever is left and clears its pid files.
    std::vector<pid_t> stopping;
    for (const char* name : {"agent", "talvos", "evhost"}) {
        const pid_t pid = InstancePid(name);
        if (pid > 0 && ::kill(pid, SIGTERM) == 0) stopping.push_back(pid);
    }
    for (pid_t pid : stopping) StopProcess(pid);
    std::string output;
    if (RunScript("--stop", output) != 0) std::fprintf(stderr, "stopping the instance failed: %s\n", output.c_str());
}

std::string TalvosFixture::ServerLog() const {
    return kvtest::ReadTextFile((ServerDataDir() / "logs/server.txt").string());
}

void TalvosFixture::WriteConsoleSettings(const std::string& extra) const {
    Write(ConsoleDataDir() / "Talvo.ini", "[Server]\nServerName=127.0.0.1\nServerLogin=Administrator\n"
                                          "OverridePorts=True\nSyncPort=" +
                                              std::to_string(SyncPort()) +
                                              "\nAsyncPort=" + std::to_string(AsyncPort()) + "\nUseSSL=True\n" + extra);
}

std::unique_ptr<EnterpriseEvhost> TalvosFixture::EvhostClient() const {
    auto client = std::make_unique<EnterpriseEvhost>();
    if (!client->soap || KvSoapInitContext(client->soap) != SOAP_OK) return nullptr;
    if (SetupSSLClient(client->soap, "", "", CaFile().string(), true, true) != SOAP_OK) return nullptr;
    client->endpoint = m_evhostEndpoint.c_str();
    return client;
}

uint32_t TalvosFixture::AgentComputerId(int timeoutMs) const {
    const std::regex vekId("(^|\n)vek_id=([1-9][0-9]*)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const std::string ini = kvtest::ReadTextFile((Root() / "agent-data/agent.ini").string());
        std::smatch match;
        if (std::regex_search(ini, match, vekId)) return static_cast<uint32_t>(std::stoul(match[2].str()));
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int TalvosFixture::RunScript(const std::string& argument, std::string& output) const {
    const fs::path outputFile = Root() / ("run" + argument + ".out");
    std::vector<std::string> argv = {"/bin/bash", KV_RUN_SCRIPT, argument};
    if (argument != "--stop") {
        argv.emplace_back("--no-build");
        argv.emplace_back("--tls");
    }
    std::vector<std::string> environment = {"INSTANCE_DIR=" + Root().string(),
                                            "PORT_BASE=" + std::to_string(m_portBase), "BUILD_DIR=" KV_BUILD_DIR};
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "INSTANCE_DIR" && name != "PORT_BASE" && name != "BUILD_DIR") environment.push_back(text);
    }
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> env;
    for (std::string& e : environment) env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        output = "scripts/run.sh could not be started";
        return -1;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kScriptLimit;
    int code = -1;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (done < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    output = kvtest::ReadTextFile(outputFile.string());
    return code;
}

bool TalvosFixture::Start() {
    fs::path otherPem, otherCertificate;
    if (!kvtest::MakeSelfSignedCertificate(Root() / "other", "", otherPem, otherCertificate)) {
        m_error = "the openssl command could not make a certificate";
        return false;
    }
    if (const std::string failure = MakeServerCertificate(Root()); !failure.empty()) {
        m_error = "the server's certificate could not be made: " + failure;
        return false;
    }
    // The administrator's password: the script keeps the one it finds.
    // Made readable by the owner only from the start.
    {
        const fs::path passwordFile = Root() / "admin-password";
        const std::string line = std::string(kAdminPassword) + "\n";
        const int fd = ::open(passwordFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        if (fd >= 0) ::close(fd);
        if (!written) {
            m_error = "the administrator's password file could not be written";
            return false;
        }
    }
    std::string output;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_portBase = FreePortBase();
        if (m_portBase == 0) {
            m_error = "no free port base below the ephemeral range";
            return false;
        }
        if (RunScript("--background", output) == 0) {
            m_evhostEndpoint = "https://127.0.0.1:" + std::to_string(EvhostPort());
            ::setenv("ORLANI_REGISTRY", RegistryFile().c_str(), 1);
            WriteConsoleSettings();
            return RestartServerWithOwnCertificate();
        }
        // A port taken between the choice and the bind: what started goes,
        // and another base is tried.
        std::string ignored;
        RunScript("--stop", ignored);
    }
    m_portBase = 0;
    m_error = "scripts/run.sh did not start the instance: " + output;
    return false;
}

pid_t TalvosFixture::InstancePid(const std::string& name) const {
    const std::string registry = "ORLANI_REGISTRY=" + RegistryFile().string();
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator("/proc", failed)) {
        const std::string number = entry.path().filename().string();
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ended meanwhile, or a zombie, has no program.
        std::error_code unreadable;
        std::string program = fs::read_symlink(entry.path() / "exe", unreadable).filename().string();
        if (unreadable) continue;
        // A program replaced by a build since it started is still itself.
        if (const size_t deleted = program.find(" (deleted)"); deleted != std::string::npos) program.resize(deleted);
        if (program != name) continue;
        std::ifstream environment(entry.path() / "environ", std::ios::binary);
        std::string variable;
        bool ofInstance = false;
        while (!ofInstance && std::getline(environment, variable, '\0')) ofInstance = variable == registry;
        if (!ofInstance) continue;
        std::ifstream commandLine(entry.path() / "cmdline", std::ios::binary);
        std::string argument;
        bool verb = false;
        std::getline(commandLine, argument, '\0');  // the program
        while (!verb && std::getline(commandLine, argument, '\0'))
            for (const char* serviceVerb : {"--install", "--remove", "--start", "--stop", "--restart", "--checkstatus"})
                verb = verb || argument == serviceVerb;
        if (!verb) return static_cast<pid_t>(std::stol(number));
    }
    return 0;
}

bool TalvosFixture::RestartServerWithOwnCertificate() {
    const fs::path pidFile = Root() / "run/talvos.pid";
    const pid_t pid = InstancePid("talvos");
    if (pid <= 0 || !StopProcess(pid)) {
        m_error = "the instance's server did not stop";
        return false;
    }
    const fs::path pem = Root() / "tls/server.pem";
    fs::copy_file(Root() / "own/server.pem", pem, fs::copy_options::overwrite_existing);
    ::chmod(pem.c_str(), 0600);
    // As the script starts it: a session of its own, not a child of this
    // program (the script's stop waits for the process to be gone).
    const std::string program = std::string(KV_BUILD_DIR) + "/bin/talvos";
    const std::string out = (Root() / "run/talvos.out").string();
    std::vector<std::string> argv = {
        "/bin/bash",
        "-c",
        "setsid bash -c 'echo $$ >\"$0\"; exec \"$1\"' \"$0\" \"$1\" </dev/null >\"$2\" 2>&1 &",
        pidFile.string(),
        program,
        out};
    fs::remove(pidFile);
    if (kvtest::RunProgram(argv).exitCode != 0) {
        m_error = "the instance's server could not be started again";
        return false;
    }
    for (int i = 0; i < 1200; ++i) {
        if (kvtest::LoopbackAccepts(SyncPort()) && kvtest::LoopbackAccepts(AsyncPort())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_error = "the instance's server did not listen again: " + ServerLog();
    return false;
}
