#pragma once
// The real evhost program for a test: a data directory of its own in /tmp,
// a registry file that points the event manager at it (ORLANI_REGISTRY),
// the database settings, and a configuration that makes it listen on a free
// loopback port. Start runs the program as a child process and waits until
// it accepts connections; the destructor stops whatever daemon serves the
// directory (also one that a restart started).

#include "CEvhostTestInstance.h"
#include "EnterpriseEvhost.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class CEvhostTestProcess {
public:
    // connectionString: the event database; empty for a SQLite file in the
    // data directory.
    explicit CEvhostTestProcess(const std::wstring& connectionString = L"");
    ~CEvhostTestProcess();
    CEvhostTestProcess(const CEvhostTestProcess&) = delete;
    CEvhostTestProcess& operator=(const CEvhostTestProcess&) = delete;

    // A key of evhost.conf, written before the next Start.
    void Set(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
        m_instance.Set(section, key, value);
    }

    // Starts the daemon (a free port is chosen afresh when the one chosen was
    // taken meanwhile) and waits until it accepts; throws std::runtime_error
    // with its output and log when it does not come up.
    void Start();
    // Runs the program with the arguments (in the same environment) and waits
    // up to ms for its end; gives its exit code, or -1 when it had to be
    // killed. Its output is appended to output when given.
    int RunCommand(const std::vector<std::string>& arguments, int ms, std::string* output = nullptr);

    // SIGTERM, and waits for the end of the daemon.
    void Stop();
    // SIGKILL, and waits for the end of the daemon.
    void Kill();
    // The pid of the daemon that holds the pid file now; 0 when none runs.
    pid_t RunningPid() const { return m_instance.RunningPid(); }
    // Waits up to ms until the daemon has restarted itself (its log says it
    // serves again after the restart line) and accepts connections.
    bool WaitForRestart(int ms);

    int Port() const { return m_instance.Port(); }
    const std::string& Endpoint() const { return m_endpoint; }
    const std::string& DataDir() const { return m_instance.DataDir(); }
    std::string ConfigPath() const { return m_instance.ConfigPath(); }
    std::string PidFilePath() const { return m_instance.PidFilePath(); }
    // The daemon's log file as text.
    std::string ReadLog() const { return m_instance.ReadLog(); }

    // A client of the daemon with the system's context defaults.
    std::unique_ptr<EnterpriseEvhost> Client() const;

private:
    CEvhostTestProcess(const std::string& dataDir, const std::wstring& connectionString);
    pid_t Spawn(const std::vector<std::string>& arguments, const std::string& outputFile);
    void Reap(int ms);

    CEvhostTestInstance m_instance;
    std::string m_endpoint;
    pid_t m_child = -1;
};
