#include "CEvhostTestProcess.h"

#include "CPgTestCluster.h"

#include "EvhostDb/CEvhostDbSettings.h"
#include "corlibw/AppRunning.h"
#include "corlibw/BasicXmlConfig.h"
#include "corlibw/StringConv.h"
#include "soapruntime/SoapContext.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(60);

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

CEvhostTestProcess::CEvhostTestProcess(const std::wstring& connectionString) {
    char pattern[] = "/tmp/evhost-test.XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    m_dir = pattern;
    m_registry = m_dir + "/registry.ini";
    std::ofstream(m_registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Evhost]\n"
                              << "DataPath=" << m_dir << "\n";
    const std::wstring database =
        connectionString.empty() ? CEvhostDbSettings::GetEmbeddedConnectionString(Utf8ToWide(m_dir)) : connectionString;
    CEvhostDbSettings(Utf8ToWide(m_dir + "/EvhostDb.ini")).SetConnectionString(database);
    Set(L"communication", L"ip", L"127.0.0.1");
    Set(L"general", L"log_level", L"debug");
}

CEvhostTestProcess::~CEvhostTestProcess() {
    try {
        Stop();
    } catch (...) {
    }
    RunTestCommand({"rm", "-rf", m_dir});
}

void CEvhostTestProcess::Set(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    BasicXmlConfig config(Utf8ToWide(ConfigPath()), true);
    config.manual_set(section, key, value);
    config.saveToFile();
}

std::string CEvhostTestProcess::PidFilePath() const {
    // The service frame's pid file: the unit name of the service in the
    // data directory.
    return m_dir + "/orlani-vek-center-event-manager.pid";
}

pid_t CEvhostTestProcess::RunningPid() const {
    const std::wstring path = Utf8ToWide(PidFilePath());
    return AppRunning::isRunning(path) ? AppRunning::runningPid(path) : 0;
}

std::string CEvhostTestProcess::ReadLog() const { return ReadText(m_dir + "/logs/evhost.log"); }

bool CEvhostTestProcess::Accepts() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

void CEvhostTestProcess::Start() {
    std::string failures;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = FindFreeLoopbackPort();
        m_endpoint = "http://127.0.0.1:" + std::to_string(m_port);
        Set(L"evhost.communication", L"port", std::to_wstring(m_port));

        const std::string output = m_dir + "/output.txt";
        m_child = Spawn({}, output);

        const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        bool ended = false;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(m_child, &status, WNOHANG) == m_child) {
                ended = true;
                break;
            }
            if (Accepts()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            Kill();
            throw std::runtime_error("evhost did not come up:\n" + ReadText(output) + ReadLog());
        }
        m_child = -1;
        failures += "evhost ended with status " + std::to_string(status) + ":\n" + ReadText(output) + ReadLog();
        // The port may have been taken between the choice and the bind: once
        // more with another one.
    }
    throw std::runtime_error(failures);
}

pid_t CEvhostTestProcess::Spawn(const std::vector<std::string>& arguments, const std::string& outputFile) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("ORLANI_REGISTRY=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("ORLANI_REGISTRY=" + m_registry);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = EVHOST_PROGRAM;
    std::vector<std::string> args = arguments;
    std::vector<char*> argv = {program.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("evhost cannot be started: " + std::to_string(rc));
    return pid;
}

int CEvhostTestProcess::RunCommand(const std::vector<std::string>& arguments, int ms, std::string* output) {
    const std::string file = m_dir + "/command-output.txt";
    ::unlink(file.c_str());
    const pid_t pid = Spawn(arguments, file);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    int code = -1;
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (output) *output += ReadText(file);
    return code;
}

void CEvhostTestProcess::Reap(int ms) {
    if (m_child <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (::waitpid(m_child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_child = -1;
}

void CEvhostTestProcess::Stop() {
    // Our child, or the daemon that a restart started in its place.
    if (m_child > 0) {
        ::kill(m_child, SIGTERM);
        Reap(static_cast<int>(std::chrono::milliseconds(kStopLimit).count()));
    }
    const pid_t pid = RunningPid();
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    while (RunningPid() != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CEvhostTestProcess::Kill() {
    const pid_t pid = RunningPid();
    if (m_child > 0 && (pid == 0 || pid == m_child)) {
        ::kill(m_child, SIGKILL);
        Reap(static_cast<int>(std::chrono::milliseconds(kStopLimit).count()));
        return;
    }
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    while (RunningPid() == pid) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool CEvhostTestProcess::WaitForRestart(pid_t oldPid, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_child > 0) {
            int status = 0;
            if (::waitpid(m_child, &status, WNOHANG) == m_child) m_child = -1;
        }
        const pid_t pid = RunningPid();
        if (pid > 0 && pid != oldPid && Accepts()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::unique_ptr<EnterpriseEvhost> CEvhostTestProcess::Client() const {
    auto client = std::make_unique<EnterpriseEvhost>(server_namespaces);
    if (!client->soap || KvSoapInitContext(client->soap) != SOAP_OK) throw std::runtime_error("no SOAP context");
    soap_set_namespaces(client->soap, server_namespaces);
    client->endpoint = m_endpoint.c_str();
    return client;
}
