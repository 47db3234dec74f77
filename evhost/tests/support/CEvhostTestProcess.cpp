/*
 * Runs the evhost program as a child process and follows it through two handles: m_child, the
 * process spawned here, and the pid that m_instance reports for the running daemon. The two differ
 * once the daemon has restarted itself, so Stop and Kill deal with both. Start and RunCommand
 * share Spawn, which hands the child its registry file through the environment. The waits poll
 * with short sleeps up to a deadline, except for the final wait after a SIGKILL.
 */
#include "CEvhostTestProcess.h"

#include "CPgTestCluster.h"
#include "KvLoopback.h"

#include "soapruntime/SoapContext.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

constexpr auto kStartLimit = CEvhostTestInstance::COME_UP_LIMIT;
constexpr auto kStopLimit = CEvhostTestInstance::STOP_LIMIT;

// A fresh directory in /tmp for the daemon's data.
std::string MakeDataDir() {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/evhost-test.XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

}  // namespace

// The directory goes into two arguments of m_instance, so it is made once here and handed to the
// private constructor.
CEvhostTestProcess::CEvhostTestProcess(const std::wstring& connectionString)
    : CEvhostTestProcess(MakeDataDir(), connectionString) {}

CEvhostTestProcess::CEvhostTestProcess(const std::string& dataDir, const std::wstring& connectionString)
    : m_instance(dataDir, dataDir + "/registry.ini", connectionString) {
    m_instance.WriteRegistry();
}

CEvhostTestProcess::~CEvhostTestProcess() {
    // An exception must not leave a destructor. Swallowing it also lets the removal below run,
    // which comes after Stop so that the daemon no longer writes into the directory.
    try {
        Stop();
    } catch (...) {
    }
    RunTestCommand({"rm", "-rf", DataDir()});
}

void CEvhostTestProcess::Start() {
    std::string failures;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_instance.ChoosePort();
        m_endpoint = m_instance.Endpoint();

        const std::string output = DataDir() + "/output.txt";
        m_child = Spawn({}, output);

        const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        bool ended = false;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // waitpid gives 0 while the child runs. When it gives the pid, the child is reaped as
            // well, and its status is gone for any later wait.
            if (::waitpid(m_child, &status, WNOHANG) == m_child) {
                ended = true;
                break;
            }
            if (m_instance.Accepts()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A child that still runs but does not accept is not tried again: it is killed, and Start
        // throws at once. Only a child that ended by itself leads to another attempt.
        if (!ended) {
            Kill();
            throw std::runtime_error("evhost did not come up:\n" + kvtest::ReadTextFile(output) + ReadLog());
        }
        // The pid was reaped above and may be given to another process, so it must not stay here
        // for Stop or Kill to signal.
        m_child = -1;
        failures +=
            "evhost ended with status " + std::to_string(status) + ":\n" + kvtest::ReadTextFile(output) + ReadLog();
        // The port may have been taken between the choice and the bind: once
        // more with another one.
    }
    throw std::runtime_error(failures);
}

pid_t CEvhostTestProcess::Spawn(const std::vector<std::string>& arguments, const std::string& outputFile) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // An inherited ORLANI_REGISTRY is left out, because with the name twice in the list it
        // would be open which value the child reads.
        if (std::string(*e).rfind("ORLANI_REGISTRY=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("ORLANI_REGISTRY=" + m_instance.Registry());
    std::vector<char*> envp;
    // These pointers lead into the strings of env, so env must be complete by now: adding to it
    // later could move the strings. The same holds for args and argv below.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = EVHOST_PROGRAM;
    std::vector<std::string> args = arguments;
    std::vector<char*> argv = {program.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened first and then duplicated to 2, so both streams share one file and
    // one position. O_APPEND keeps what an earlier attempt of Start wrote.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so rc is reported and not errno.
    if (rc != 0) throw std::runtime_error("evhost cannot be started: " + std::to_string(rc));
    return pid;
}

int CEvhostTestProcess::RunCommand(const std::vector<std::string>& arguments, int ms, std::string* output) {
    // Spawn appends, so the file of an earlier command is removed first; otherwise its text would
    // be given out again.
    const std::string file = DataDir() + "/command-output.txt";
    ::unlink(file.c_str());
    const pid_t pid = Spawn(arguments, file);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    int code = -1;
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // An end by signal is told as shells do it: SIGKILL, number 9, gives 137. Neither form
            // can be -1, which stays reserved for the timeout.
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
    // Read only after the child has ended, and also after a timeout, so that the caller sees how
    // far the command got.
    if (output) *output += kvtest::ReadTextFile(file);
    return code;
}

// Waits for a child that has already been sent its signal, and turns to SIGKILL when ms runs out.
// Any answer of waitpid other than 0, an error included, ends the loop, and m_child is cleared in
// each case.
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
    m_instance.Stop();
}

void CEvhostTestProcess::Kill() {
    // Read before any signal is sent, since the choice below depends on who is running now. A pid
    // of 0 with a child present means that the child is the one to kill.
    const pid_t pid = RunningPid();
    if (m_child > 0 && (pid == 0 || pid == m_child)) {
        ::kill(m_child, SIGKILL);
        Reap(static_cast<int>(std::chrono::milliseconds(kStopLimit).count()));
        return;
    }
    // The daemon here is not the process in m_child, so its end is watched through RunningPid
    // instead of Reap. m_child keeps its value, and a later Stop still collects it.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    while (RunningPid() == pid) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool CEvhostTestProcess::WaitForRestart(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string log = ReadLog();
        // Searching from the last restart line keeps the "serves" of the first start from
        // counting: a log of "serves", "restarts itself" is not enough until another "serves"
        // follows.
        const size_t restart = log.rfind("restarts itself");
        if (restart != std::string::npos && log.find("serves", restart) != std::string::npos && m_instance.Accepts())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::unique_ptr<EnterpriseEvhost> CEvhostTestProcess::Client() const {
    auto client = std::make_unique<EnterpriseEvhost>(server_namespaces);
    if (!client->soap || KvSoapInitContext(client->soap) != SOAP_OK) throw std::runtime_error("no SOAP context");
    soap_set_namespaces(client->soap, server_namespaces);
    // m_endpoint is empty until Start has chosen a port and is set anew by each attempt, so a
    // client belongs after Start.
    client->endpoint = m_endpoint.c_str();
    return client;
}
