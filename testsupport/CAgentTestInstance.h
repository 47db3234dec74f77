#pragma once
// The real agent program for the server's tests, started as a child process
// in a hermetic installation of its own: a temporary directory with an
// install directory (the agent's message file), a data directory (agent.ini,
// logs/agent.log) and a registry file naming both, which only the agent's
// environment points at (the test process keeps its own ORLANI_REGISTRY).
//
// The agent listens on 127.0.0.1 at a port the instance chooses (a free one
// unless the test gives one) and checks every request's userData against
// the GUID the test gives. Before it serves, the agent needs a server it can
// reach: by default the instance holds a loopback listener that takes each
// connection and closes it at once (the agent's registration then fails and
// is retried while it serves); a test that runs a server gives its URL.
//
// Use (a test program linked with kv_use_agent_process in cmake):
//
//   CAgentTestInstance agent;                 // GUID "G1", free port
//   agent.SetGuid("5c0e...");                 // optional
//   agent.SetServerUrl(server.Endpoint());    // optional
//   agent.AddFixturePlugin();                 // optional: product 101
//   ASSERT_TRUE(agent.Start()) << agent.Diagnostics();
//   ... agent.Endpoint(), agent.Port(), agent.Guid() ...
//   agent.Stop();  ASSERT_TRUE(agent.Restart());
//
// Settings (Set, SetGuid, SetPort, ...) are written into agent.ini by the
// next Start, over what an earlier run of the agent wrote there (its other
// keys are kept). The destructor stops the agent (SIGTERM, SIGKILL after
// STOP_LIMIT) and removes the directory.

#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef AGENT_PROGRAM_FILE
#error "AGENT_PROGRAM_FILE must name the agent program (cmake: kv_use_agent_process)"
#endif

extern char** environ;

class CAgentTestInstance {
public:
    static constexpr auto COME_UP_LIMIT = std::chrono::seconds(30);
    static constexpr auto STOP_LIMIT = std::chrono::seconds(30);

    explicit CAgentTestInstance(std::string guid = "G1") : m_dir("agent-instance"), m_guid(std::move(guid)) {
        m_install = (m_dir / "install").string();
        m_data = (m_dir / "data").string();
        std::filesystem::create_directories(m_install);
        std::filesystem::create_directories(m_data + "/logs");
        const std::filesystem::path program(AGENT_PROGRAM_FILE);
        // The message file lies beside the built program; the registration
        // reads the version of the install directory's program file.
        std::filesystem::copy_file(program.parent_path() / "agent_msg.kvr", m_install + "/agent_msg.kvr");
        std::filesystem::create_symlink(program, m_install + "/agent");
        kvtest::WriteTextFile(RegistryPath(), "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Agent]\n"
                                              "Path=" +
                                                  m_install + "\nDataPath=" + m_data + "\n");
        Set("communication", "ssl_enable", "false");
        Set("general", "log_level", "debug");
        // One log over restarts, so that a test reads every run's lines.
        Set("general", "log_append", "true");
        // One second (0 would give the default of 30).
        Set("general", "registration_delay", "1");
        // The event manager is only asked after a registration with a real
        // server; by default nothing listens there.
        Set("communication", "evhost_uri", "http://127.0.0.1:" + std::to_string(kvtest::FreeLoopbackPort()));
    }

    ~CAgentTestInstance() {
        Stop();
        StopSink();
    }

    CAgentTestInstance(const CAgentTestInstance&) = delete;
    CAgentTestInstance& operator=(const CAgentTestInstance&) = delete;

    // ---- settings, written into agent.ini by the next Start ----
    void SetGuid(const std::string& guid) { m_guid = guid; }
    // 0: a free port is chosen at each Start.
    void SetPort(int port) { m_fixedPort = port; }
    // The server the agent registers with (e.g. "http://127.0.0.1:8080");
    // empty: the instance's closing listener.
    void SetServerUrl(const std::string& url) { m_serverUrl = url; }
    void SetEvhostUrl(const std::string& url) { Set("communication", "evhost_uri", url); }
    // Any key of agent.ini ("communication", "general", "plugins").
    void Set(const std::string& section, const std::string& key, const std::string& value) {
        m_settings[section][key] = value;
    }
    // A product plug-in (a shared object) that the agent loads.
    void AddPlugin(const std::string& name, const std::string& file) { Set("plugins", name, file); }
#ifdef AGENT_FIXTURE_PLUGIN_FILE
    // The agent's fixture plug-in: product 101; it records its calls in
    // JournalDir()/FixturePlugin.journal.
    void AddFixturePlugin() { AddPlugin("fixture", AGENT_FIXTURE_PLUGIN_FILE); }
#endif

    // ---- running ----
    // Writes agent.ini and starts the agent; succeeds once it listens on its
    // port. Another process may take a chosen free port before the agent
    // binds it: the start is then repeated on another one.
    ::testing::AssertionResult Start() {
        if (Runs()) return ::testing::AssertionFailure() << "the agent runs already";
        if (m_serverUrl.empty()) StartSink();
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_port = m_fixedPort ? m_fixedPort : kvtest::FreeLoopbackPort();
            if (m_port == 0) return ::testing::AssertionFailure() << "no free loopback port";
            WriteConfig();
            const size_t logStart = ReadLog().size();
            m_pid = Spawn();
            if (m_pid <= 0) return ::testing::AssertionFailure() << "the agent program could not be started";
            const auto deadline = std::chrono::steady_clock::now() + COME_UP_LIMIT;
            while (std::chrono::steady_clock::now() < deadline) {
                if (!Runs()) break;
                if (ReadLog().find("SOAP server listening", logStart) != std::string::npos &&
                    kvtest::LoopbackAccepts(m_port))
                    return ::testing::AssertionSuccess();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            const bool taken = ReadLog().find("Cannot listen on 127.0.0.1 port " + std::to_string(m_port), logStart) !=
                               std::string::npos;
            Stop();
            if (!taken || m_fixedPort) break;
        }
        return ::testing::AssertionFailure() << "the agent did not come up\n" << Diagnostics();
    }

    // SIGTERM, and waits for the end (SIGKILL after STOP_LIMIT). The exit
    // code of the ended agent (128 + signal), -1 when none ran.
    int Stop() {
        if (m_pid <= 0) return -1;
        ::kill(m_pid, SIGTERM);
        const int code = WaitForExit(STOP_LIMIT);
        m_lastExit = code;
        return code;
    }
    // SIGKILL: an agent that dies without its stop sequence.
    void Kill() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        m_lastExit = WaitForExit(STOP_LIMIT);
    }
    ::testing::AssertionResult Restart() {
        Stop();
        return Start();
    }
    bool Runs() {
        if (m_pid <= 0) return false;
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == 0) return true;
        m_lastExit = done == m_pid ? ExitCode(status) : -1;
        m_pid = -1;
        return false;
    }
    pid_t Pid() const { return m_pid; }
    // The exit code of the last agent that ended (-1: none yet).
    int LastExitCode() const { return m_lastExit; }

    // ---- what the test talks to and reads ----
    const std::string& Guid() const { return m_guid; }
    int Port() const { return m_port; }
    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // The URL that agent.ini names as the server's.
    std::string ServerUrl() const { return m_serverUrl.empty() ? SinkUrl() : m_serverUrl; }

    std::string Root() const { return m_dir.Path(); }
    const std::string& InstallDir() const { return m_install; }
    const std::string& DataDir() const { return m_data; }
    std::string ConfigPath() const { return m_data + "/agent.ini"; }
    std::string LogPath() const { return m_data + "/logs/agent.log"; }
    std::string RegistryPath() const { return Root() + "/registry.ini"; }
    std::string JournalDir() const { return Root(); }
    std::string ReadConfig() const { return kvtest::ReadTextFile(ConfigPath()); }
    std::string ReadLog() const { return kvtest::ReadTextFile(LogPath()); }
    // The program's standard output and error.
    std::string ReadOutput() const { return kvtest::ReadTextFile(Root() + "/agent.out"); }
    // A value of agent.ini as the agent left it ("" when absent).
    std::string ConfigValue(const std::string& section, const std::string& key) const {
        const auto content = ParseConfig();
        const auto found = content.find(section);
        if (found == content.end()) return "";
        const auto value = found->second.find(key);
        return value == found->second.end() ? "" : value->second;
    }
    // Waits until the log holds text; false after limit.
    bool WaitForLog(const std::string& text, std::chrono::milliseconds limit = COME_UP_LIMIT) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (ReadLog().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Output and log, for a failure message.
    std::string Diagnostics() const {
        return "--- agent output ---\n" + ReadOutput() + "\n--- agent.log ---\n" + ReadLog();
    }

private:
    static std::string Trim(const std::string& text) {
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos) return "";
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }
    // agent.ini's sections with their keys and values.
    std::map<std::string, std::map<std::string, std::string>> ParseConfig() const {
        std::map<std::string, std::map<std::string, std::string>> content;
        std::istringstream in(ReadConfig());
        std::string line;
        std::string current;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::string text = Trim(line);
            if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
                current = text.substr(1, text.size() - 2);
                continue;
            }
            const size_t equals = text.find('=');
            if (!current.empty() && equals != std::string::npos)
                content[current][Trim(text.substr(0, equals))] = Trim(text.substr(equals + 1));
        }
        return content;
    }
    static int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

    std::string SinkUrl() const { return "http://127.0.0.1:" + std::to_string(m_sinkPort); }

    // agent.ini: what the agent wrote before (an earlier run) with the
    // test's settings over it.
    void WriteConfig() {
        Set("general", "guid", m_guid);
        Set("communication", "port", std::to_string(m_port));
        Set("communication", "server_uri", ServerUrl());
        std::map<std::string, std::map<std::string, std::string>> content = ParseConfig();
        for (const auto& [section, keys] : m_settings) {
            for (const auto& [key, value] : keys) content[section][key] = value;
        }
        std::string text;
        for (const auto& [section, keys] : content) {
            text += "[" + section + "]\n";
            for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
        }
        if (!kvtest::WriteTextFile(ConfigPath(), text)) throw std::runtime_error("cannot write " + ConfigPath());
    }

    pid_t Spawn() const {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            if (std::string(*entry).rfind("ORLANI_REGISTRY=", 0) != 0) environment.emplace_back(*entry);
        }
        environment.push_back("ORLANI_REGISTRY=" + RegistryPath());
        environment.push_back("FIXTURE_JOURNAL_DIR=" + JournalDir());
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = AGENT_PROGRAM_FILE;
        char* argv[] = {program.data(), nullptr};
        const std::string output = Root() + "/agent.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

    int WaitForExit(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        for (;;) {
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid || (done < 0 && errno != EINTR)) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_pid = -1;
        return ExitCode(status);
    }

    // The default server: takes each connection and closes it.
    void StartSink() {
        if (m_sinkFd >= 0) return;
        m_sinkFd = kvtest::ListenOnLoopback(m_sinkPort);
        if (m_sinkFd < 0) throw std::runtime_error("no loopback listener for the agent's server");
        m_sinkThread = std::thread([this] {
            for (;;) {
                const int fd = ::accept4(m_sinkFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    return;
                }
                ::close(fd);
            }
        });
    }
    void StopSink() {
        if (m_sinkFd < 0) return;
        ::shutdown(m_sinkFd, SHUT_RDWR);
        if (m_sinkThread.joinable()) m_sinkThread.join();
        ::close(m_sinkFd);
        m_sinkFd = -1;
    }

    CTestTempDir m_dir;
    std::string m_install;
    std::string m_data;
    std::string m_guid;
    std::string m_serverUrl;
    std::map<std::string, std::map<std::string, std::string>> m_settings;
    int m_fixedPort = 0;
    int m_port = 0;
    pid_t m_pid = -1;
    int m_lastExit = -1;
    int m_sinkFd = -1;
    int m_sinkPort = 0;
    std::thread m_sinkThread;
};
