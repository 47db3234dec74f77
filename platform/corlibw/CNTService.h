#pragma once
// The service frame of our daemons.
//
// A program hands its command line to ProcessCmd. HandleCommands (which a
// derived service overrides, calling the frame's first) takes the program's
// own options; the frame's part only notes the service verbs, which run
// after every level has taken its options:
//   --install      write the systemd unit "<unit>.service" (the unit
//                  directory is /etc/systemd/system unless
//                  ORLANI_SYSTEMD_UNIT_DIR or SetUnitDirectory says otherwise)
//   --remove       remove that unit
//   --start        start the daemon in the background; returns once it runs
//   --stop         ask the daemon to stop (SIGTERM) and wait for its end
//   --restart      stop and start it again from a process of its own, so that
//                  a service may restart itself
//   --checkstatus  exit code 0 when the daemon runs, 1 otherwise
// With no argument at all the program runs as the daemon in the foreground:
// it holds a locked pid file in its data directory, calls OnInit and then
// Run, and CheckRun stays true until SIGTERM, SIGINT or SIGHUP. SIGUSR1
// pauses (OnPause) and SIGUSR2 continues (OnContinue) the service.
// Any process can tell whether the daemon runs with
// AppRunning::isRunning(GetPidFilePath()); the pid file stays locked until
// the daemon's process ends.
// Where the unit is installed in a directory of systemd and systemd runs,
// the verbs go through systemctl; otherwise through the pid file.
// Every run ignores SIGPIPE; children started through the process runner get
// the default dispositions back.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

class CNTService {
public:
    // description may be null or empty (SetDescription later);
    // dependencies: names of units this one comes after, separated by
    // blanks or ";", null for none.
    CNTService(const wchar_t* serviceName, const wchar_t* displayName, const wchar_t* description = nullptr,
               const wchar_t* dependencies = nullptr);
    virtual ~CNTService();

    CNTService(const CNTService&) = delete;
    CNTService& operator=(const CNTService&) = delete;

    // Runs the command line (see above). True when verbs or options handled
    // it, false when the program ran as the daemon or nothing took the
    // arguments. A --checkstatus of a stopped service ends the process with
    // exit code 1. Failures throw Exception.
    bool ProcessCmd(int argc, const wchar_t* const* argv);
    // The same for a UTF-8 command line as main receives it.
    bool ProcessCmd(int argc, char** argv);

    // Notes the frame's verbs; true when there was one.
    virtual bool HandleCommands(int argc, const wchar_t* const* argv);
    // Writes the unit. account (null or empty: root) becomes the unit's
    // User=; a password is never stored (systemd needs none). autoStart
    // enables the unit at boot where systemd manages it.
    virtual void Install(const wchar_t* account, const wchar_t* password, bool autoStart);
    virtual void Uninstall();
    // Starts the daemon (without arguments) unless it runs; returns when its
    // pid file is locked. The arguments are those of this command line.
    virtual void Start(int argc, const wchar_t* const* argv);
    // Stops the running daemon; nothing when none runs.
    virtual void Stop();
    virtual void Restart(int argc, const wchar_t* const* argv);
    // Whether the daemon runs.
    virtual bool CheckStatus();
    // Called before Run when the daemon starts; false ends it at once.
    virtual bool OnInit(int argc, const wchar_t* const* argv);
    // Pause and continue requests; they call Suspend and Resume.
    virtual void OnPause();
    virtual void OnContinue();
    // Called (on the signal thread) when the daemon is asked to stop, after
    // CheckRun has turned false.
    virtual void OnStop();
    // The service body: returns when CheckRun turns false.
    virtual void Run() = 0;
    // True while the daemon is meant to run.
    virtual bool CheckRun();
    // What pausing and continuing do; by default the service keeps working.
    virtual void Suspend();
    virtual void Resume();

    const std::wstring& GetServiceName() const { return m_serviceName; }
    const std::wstring& GetDisplayName() const { return m_displayName; }
    const std::wstring& GetDescription() const { return m_description; }
    void SetDescription(const std::wstring& description) { m_description = description; }

    // Where the pid file lives (created when missing); by default the
    // program's directory.
    void SetDataDirectory(const std::wstring& directory) { m_dataDirectory = directory; }
    std::wstring GetDataDirectory() const;
    std::wstring GetPidFilePath() const;
    // Written by the daemon once its start-up (OnInit) is done: its pid.
    std::wstring GetReadyFilePath() const;
    // For a service whose start-up goes on in Run (listeners that must bind
    // first): called in OnInit, it keeps the frame from writing the start-up
    // mark after OnInit; the service writes it with WriteStartupMark once it
    // is up. A daemon that ends before has not started.
    void DeferStartupMark() { m_deferStartupMark = true; }
    void WriteStartupMark();
    // How long --start and --restart wait for the start-up mark (30 s unless
    // set): a service whose start-up waits on purpose sets it longer.
    void SetStartWait(std::chrono::milliseconds wait) { m_startWait = wait; }
    std::chrono::milliseconds GetStartWait() const { return m_startWait; }

    void SetUnitDirectory(const std::wstring& directory) { m_unitDirectory = directory; }
    std::wstring GetUnitDirectory() const;
    // The service name in lower case with blanks and other signs as "-",
    // and ".service": "Orlani Vek Center Server" is
    // "orlani-vek-center-server.service".
    std::wstring GetUnitName() const;
    std::wstring GetUnitFilePath() const;
    // Whether systemd runs and the unit is installed where it reads units.
    bool IsManagedBySystemd() const;

    // The text of the unit file that Install writes.
    std::string MakeUnitText(const wchar_t* account, bool autoStart) const;

private:
    pid_t ReadyPid() const;
    enum class Verb { Install, Remove, Start, Stop, Restart, CheckStatus };
    void RunService(int argc, const wchar_t* const* argv);
    int RunVerb(Verb verb, int argc, const wchar_t* const* argv);
    int Systemctl(const std::wstring& arguments) const;
    // systemctl with a verb for the unit; an exit code other than 0 throws
    // "The <service> service could not be <done>: systemctl exit code <n>."
    // with that code.
    void SystemctlOrThrow(const std::wstring& verb, const std::wstring& done) const;
    void HandleSignal(int signal);
    friend class CNTServiceSignals;

    std::wstring m_serviceName;
    std::wstring m_displayName;
    std::wstring m_description;
    std::wstring m_dependencies;
    std::wstring m_dataDirectory;
    std::wstring m_unitDirectory;
    std::vector<Verb> m_verbs;
    std::atomic<bool> m_running{false};
    bool m_deferStartupMark = false;
    std::chrono::milliseconds m_startWait = std::chrono::seconds(30);
    std::atomic<bool> m_paused{false};
};
