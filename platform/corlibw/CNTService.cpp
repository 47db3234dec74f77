#include "corlibw/CNTService.h"

#include "corlibw/AppRunning.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr auto kStopWait = std::chrono::seconds(90);
constexpr auto kPoll = std::chrono::milliseconds(20);

// The directories systemd reads units from.
const char* const kSystemdUnitDirectories[] = {"/etc/systemd/system", "/run/systemd/system", "/lib/systemd/system",
                                               "/usr/lib/systemd/system"};

void Say(const std::wstring& text) {
    KVLOG(KvLogInfo, text);
    fprintf(stdout, "%s\n", WideToUtf8(text).c_str());
    fflush(stdout);
}

std::wstring ProgramPath() {
    const std::wstring path = GetProgramFilePath();
    if (path.empty()) throw Exception(L"The path of this program cannot be read.", errno);
    return path;
}

std::wstring DirectoryOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos) return L".";
    return slash == 0 ? L"/" : path.substr(0, slash);
}

// A value on one line of a unit file: line breaks would start new settings.
void RequireOneLine(const std::wstring& what, const std::wstring& value) {
    if (value.find_first_of(L"\r\n") != std::wstring::npos)
        throw Exception(what + L" must not contain a line break: " + value, -1);
}

std::wstring OneLine(std::wstring text) {
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n') c = L' ';
    return text;
}

// A word of a unit's command line: quoted, with the characters systemd
// gives a meaning ("\", "\"", "%" specifiers, "$" variables) escaped.
std::wstring UnitQuoted(const std::wstring& text) {
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'"') out += L'\\';
        if (c == L'%') out += L'%';
        if (c == L'$') out += L'$';
        out += c;
    }
    return out + L"\"";
}

std::wstring UnitPlain(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'%') out += L'%';
        out += c;
    }
    return out;
}

bool IsUnitWord(const std::wstring& word) {
    if (word.empty()) return false;
    for (wchar_t c : word) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
                        c == L'_' || c == L'.' || c == L'@' || c == L':' || c == L'\\';
        if (!ok) return false;
    }
    return true;
}

bool IsSystemdRunning() {
    struct stat st {};
    return stat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameDirectory(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void ReapInBackground(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

// The signals of a running daemon. The handlers only write the signal's
// number into a pipe; a thread of its own reads it and calls the service, so
// the service's code never runs inside a signal handler.
class CNTServiceSignals {
public:
    explicit CNTServiceSignals(CNTService& service) : m_service(service) {
        if (pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw Exception(L"The signal pipe of the service cannot be created.", errno);
        struct sigaction action {};
        action.sa_handler = &CNTServiceSignals::OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &action, &m_previous[i]);
        m_thread = std::thread([this] { Loop(); });
    }

    ~CNTServiceSignals() {
        for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &m_previous[i], nullptr);
        const char quit = 0;
        while (::write(s_pipe[1], &quit, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
        close(s_pipe[0]);
        close(s_pipe[1]);
        s_pipe[0] = s_pipe[1] = -1;
    }

    CNTServiceSignals(const CNTServiceSignals&) = delete;
    CNTServiceSignals& operator=(const CNTServiceSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2};
    static constexpr size_t kCount = sizeof kSignals / sizeof kSignals[0];

    static void OnSignal(int signal) {
        const int saved = errno;
        const char number = static_cast<char>(signal);
        if (s_pipe[1] >= 0) {
            const ssize_t ignored = ::write(s_pipe[1], &number, 1);
            (void)ignored;
        }
        errno = saved;
    }

    void Loop() {
        for (;;) {
            pollfd p{s_pipe[0], POLLIN, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
            char number = 0;
            ssize_t n;
            while ((n = ::read(s_pipe[0], &number, 1)) == 1) {
                if (number == 0) return;
                try {
                    m_service.HandleSignal(number);
                } catch (const std::exception& e) {
                    KVLOG(KvLogError,
                          L"Handling signal " << static_cast<int>(number) << L" failed: " << Utf8ToWide(e.what()));
                }
            }
        }
    }

    CNTService& m_service;
    std::thread m_thread;
    struct sigaction m_previous[kCount] {};
    static int s_pipe[2];
};

int CNTServiceSignals::s_pipe[2] = {-1, -1};

CNTService::CNTService(const wchar_t* serviceName, const wchar_t* displayName, const wchar_t* description,
                       const wchar_t* dependencies)
    : m_serviceName(serviceName ? serviceName : L""),
      m_displayName(displayName && *displayName ? displayName : m_serviceName),
      m_description(description ? description : L""),
      m_dependencies(dependencies ? dependencies : L"") {}

CNTService::~CNTService() = default;

bool CNTService::ProcessCmd(int argc, char** argv) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < argc; ++i) texts.push_back(Utf8ToWide(argv[i] ? argv[i] : ""));
    std::vector<const wchar_t*> pointers;
    for (const auto& t : texts) pointers.push_back(t.c_str());
    pointers.push_back(nullptr);
    return ProcessCmd(argc, pointers.data());
}

bool CNTService::ProcessCmd(int argc, const wchar_t* const* argv) {
    signal(SIGPIPE, SIG_IGN);
    m_verbs.clear();
    const bool handled = HandleCommands(argc, argv);
    if (!m_verbs.empty()) {
        const std::vector<Verb> verbs = m_verbs;
        int exitCode = 0;
        for (Verb verb : verbs) exitCode = RunVerb(verb, argc, argv);
        if (exitCode != 0) {
            fflush(nullptr);
            std::exit(exitCode);
        }
        return true;
    }
    if (argc <= 1) {
        RunService(argc, argv);
        return false;
    }
    return handled;
}

bool CNTService::HandleCommands(int argc, const wchar_t* const* argv) {
    static const struct {
        const wchar_t* text;
        Verb verb;
    } kVerbs[] = {{L"--install", Verb::Install}, {L"--remove", Verb::Remove},   {L"--start", Verb::Start},
                  {L"--stop", Verb::Stop},       {L"--restart", Verb::Restart}, {L"--checkstatus", Verb::CheckStatus}};
    bool found = false;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        const std::wstring arg = getLower(argv[i]);
        for (const auto& v : kVerbs) {
            if (arg == v.text) {
                m_verbs.push_back(v.verb);
                found = true;
            }
        }
    }
    return found;
}

int CNTService::RunVerb(Verb verb, int argc, const wchar_t* const* argv) {
    switch (verb) {
    case Verb::Install: Install(nullptr, nullptr, false); return 0;
    case Verb::Remove: Uninstall(); return 0;
    case Verb::Start: Start(argc, argv); return 0;
    case Verb::Stop: Stop(); return 0;
    case Verb::Restart: Restart(argc, argv); return 0;
    case Verb::CheckStatus: {
        const bool running = CheckStatus();
        const pid_t pid = AppRunning::runningPid(GetPidFilePath());
        if (running && pid > 0)
            Say(L"The " + m_displayName + L" service is running (pid " + std::to_wstring(pid) + L").");
        else
            Say(L"The " + m_displayName + (running ? L" service is running." : L" service is not running."));
        return running ? 0 : 1;
    }
    }
    return 0;
}

std::wstring CNTService::GetDataDirectory() const {
    if (!m_dataDirectory.empty()) return m_dataDirectory;
    return DirectoryOf(ProgramPath());
}

std::wstring CNTService::GetUnitName() const {
    std::wstring name;
    for (wchar_t c : getLower(m_serviceName)) {
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
        if (plain)
            name += c;
        else if (!name.empty() && name.back() != L'-')
            name += L'-';
    }
    while (!name.empty() && name.back() == L'-') name.pop_back();
    if (name.empty()) name = L"service";
    return name + L".service";
}

// Beside the pid file: the pid of a daemon whose start-up (OnInit) is done.
// --start reports success only once the daemon it started wrote it.
std::wstring CNTService::GetReadyFilePath() const { return GetPidFilePath() + L".ready"; }

void CNTService::WriteStartupMark() {
    try {
        WriteFileAtomic(GetReadyFilePath(), std::to_string(getpid()));
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The start-up mark cannot be written: " << e.text());
    }
}

pid_t CNTService::ReadyPid() const {
    try {
        return static_cast<pid_t>(Str2Num(Utf8ToWide(ReadFileBytes(GetReadyFilePath()))));
    } catch (const Exception&) {
        return 0;
    }
}

std::wstring CNTService::GetPidFilePath() const {
    std::wstring base = GetUnitName();
    base.resize(base.size() - std::wstring(L".service").size());
    std::wstring directory = GetDataDirectory();
    while (directory.size() > 1 && directory.back() == L'/') directory.pop_back();
    return directory + L"/" + base + L".pid";
}

std::wstring CNTService::GetUnitDirectory() const {
    if (!m_unitDirectory.empty()) return m_unitDirectory;
    if (const char* env = getenv("ORLANI_SYSTEMD_UNIT_DIR"); env && *env) return Utf8ToWide(env);
    return L"/etc/systemd/system";
}

std::wstring CNTService::GetUnitFilePath() const {
    std::wstring directory = GetUnitDirectory();
    while (directory.size() > 1 && directory.back() == L'/') directory.pop_back();
    return directory + L"/" + GetUnitName();
}

bool CNTService::IsManagedBySystemd() const {
    if (!IsSystemdRunning() || !FileExists(GetUnitFilePath())) return false;
    const std::string directory = WideToUtf8(GetUnitDirectory());
    for (const char* known : kSystemdUnitDirectories)
        if (SameDirectory(directory, known)) return true;
    return false;
}

int CNTService::Systemctl(const std::wstring& arguments) const {
    return RunProcess(L"systemctl", arguments + L" " + UnitQuoted(GetUnitName()), -1);
}

void CNTService::SystemctlOrThrow(const std::wstring& verb, const std::wstring& done) const {
    const int code = Systemctl(verb);
    if (code != 0)
        throw Exception(L"The " + m_displayName + L" service could not be " + done + L": systemctl exit code " +
                            std::to_wstring(code) + L".",
                        code);
}

std::string CNTService::MakeUnitText(const wchar_t* account, bool autoStart) const {
    const std::wstring program = ProgramPath();
    RequireOneLine(L"The program path", program);
    std::wstring after = L"network-online.target";
    std::wstring wants = L"network-online.target";
    std::wstring dependency;
    auto addDependency = [&] {
        if (dependency.empty()) return;
        if (!IsUnitWord(dependency)) throw Exception(L"Not a unit name: " + dependency, -1);
        const std::wstring unit = dependency.find(L'.') == std::wstring::npos ? dependency + L".service" : dependency;
        after += L" " + unit;
        wants += L" " + unit;
        dependency.clear();
    };
    for (wchar_t c : m_dependencies) {
        if (c == L' ' || c == L';' || c == L'\t' || c == L',')
            addDependency();
        else
            dependency += c;
    }
    addDependency();

    std::wstring text;
    if (!m_description.empty()) text += L"# " + OneLine(m_description) + L"\n";
    text += L"[Unit]\n";
    text += L"Description=" + UnitPlain(OneLine(m_displayName)) + L"\n";
    text += L"After=" + after + L"\n";
    text += L"Wants=" + wants + L"\n\n";
    text += L"[Service]\n";
    text += L"Type=simple\n";
    text += L"ExecStart=" + UnitQuoted(program) + L"\n";
    // Relative paths of the program resolve beside it, as they do when it is
    // started by --start.
    text += L"WorkingDirectory=" + UnitPlain(DirectoryOf(program)) + L"\n";
    if (const char* registry = getenv("ORLANI_REGISTRY"); registry && *registry) {
        const std::wstring value = Utf8ToWide(registry);
        RequireOneLine(L"ORLANI_REGISTRY", value);
        text += L"Environment=" + UnitQuoted(L"ORLANI_REGISTRY=" + value) + L"\n";
    }
    if (account && *account) {
        const std::wstring user = account;
        if (!IsUnitWord(user) || user.find_first_of(L"\\:@") != std::wstring::npos)
            throw Exception(L"Not an account name: " + user, -1);
        text += L"User=" + user + L"\n";
    }
    // Programs the service started (updaters, setups) keep running when it
    // stops; only the service itself is signalled.
    text += L"KillMode=process\n";
    text += L"TimeoutStopSec=" + std::to_wstring(std::chrono::duration_cast<std::chrono::seconds>(kStopWait).count()) +
            L"\n";
    text += L"\n[Install]\n";
    text += L"WantedBy=multi-user.target\n";
    if (!autoStart) text += L"# installed for manual start: enable the unit to start it at boot\n";
    return WideToUtf8(text);
}

void CNTService::Install(const wchar_t* account, const wchar_t* password, bool autoStart) {
    const std::string text = MakeUnitText(account, autoStart);
    const std::wstring directory = GetUnitDirectory();
    CreateDir(directory);
    WriteFileAtomic(GetUnitFilePath(), text);
    chmod(WideToUtf8(GetUnitFilePath()).c_str(), 0644);
    if (password && *password)
        KVLOG(KvLogWarning,
              L"The password given for the " << m_displayName << L" service is not stored: systemd needs none.");
    if (IsManagedBySystemd()) {
        Systemctl(L"daemon-reload");
        if (autoStart) {
            const int code = Systemctl(L"enable");
            if (code != 0)
                throw Exception(L"systemctl enable " + GetUnitName() + L" failed with exit code " +
                                    std::to_wstring(code) + L".",
                                code);
        }
    }
    Say(L"The " + m_displayName + L" service was installed (" + GetUnitFilePath() + L").");
}

void CNTService::Uninstall() {
    const std::wstring path = GetUnitFilePath();
    if (!FileExists(path)) throw Exception(L"The " + m_displayName + L" service is not installed (" + path + L").", -1);
    const bool managed = IsManagedBySystemd();
    if (managed) Systemctl(L"disable");
    RemoveFile(path);
    if (managed) RunProcess(L"systemctl", L"daemon-reload", -1);
    Say(L"The " + m_displayName + L" service was removed.");
}

bool CNTService::CheckStatus() {
    if (AppRunning::isRunning(GetPidFilePath())) return true;
    return IsManagedBySystemd() && Systemctl(L"is-active --quiet") == 0;
}

void CNTService::Start(int, const wchar_t* const*) {
    if (CheckStatus()) {
        Say(L"The " + m_displayName + L" service is already running.");
        return;
    }
    if (IsManagedBySystemd()) {
        SystemctlOrThrow(L"start", L"started");
        Say(L"The " + m_displayName + L" service was started.");
        return;
    }
    const std::wstring program = ProgramPath();
    const pid_t pid = StartDetachedProcess({program}, DirectoryOf(program));
    const std::wstring pidFile = GetPidFilePath();
    const auto deadline = std::chrono::steady_clock::now() + m_startWait;
    for (;;) {
        // Running means: the daemon holds the pid file and its start-up is
        // done (a daemon whose start-up fails ends before it gets there).
        if (AppRunning::isRunning(pidFile)) {
            const pid_t holder = AppRunning::runningPid(pidFile);
            if (holder > 0 && ReadyPid() == holder) {
                ReapInBackground(pid);
                Say(L"The " + m_displayName + L" service was started.");
                return;
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            const int code = ExitCodeOf(status);
            throw Exception(L"The " + m_displayName + L" service could not be started: it ended with exit code " +
                                std::to_wstring(code) + L".",
                            code == 0 ? -1 : code);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ReapInBackground(pid);
            throw Exception(L"The " + m_displayName + L" service did not come up within " +
                                std::to_wstring(std::chrono::duration_cast<std::chrono::seconds>(m_startWait).count()) +
                                L" seconds.",
                            -1);
        }
        std::this_thread::sleep_for(kPoll);
    }
}

void CNTService::Stop() {
    bool stopped = false;
    if (IsManagedBySystemd() && Systemctl(L"is-active --quiet") == 0) {
        SystemctlOrThrow(L"stop", L"stopped");
        stopped = true;
    }
    const std::wstring pidFile = GetPidFilePath();
    if (AppRunning::isRunning(pidFile)) {
        // The holder writes its pid right after taking the lock.
        pid_t pid = 0;
        for (int i = 0; i < 50 && pid == 0 && AppRunning::isRunning(pidFile); ++i) {
            pid = AppRunning::runningPid(pidFile);
            if (pid == 0) std::this_thread::sleep_for(kPoll);
        }
        if (pid > 0) {
            if (kill(pid, SIGTERM) != 0 && errno != ESRCH)
                throw Exception(L"The " + m_displayName + L" service (pid " + std::to_wstring(pid) +
                                    L") cannot be signalled: " + Utf8ToWide(strerror(errno)),
                                errno);
            const auto deadline = std::chrono::steady_clock::now() + kStopWait;
            while (AppRunning::isRunning(pidFile)) {
                if (std::chrono::steady_clock::now() > deadline)
                    throw Exception(
                        L"The " + m_displayName + L" service (pid " + std::to_wstring(pid) + L") did not stop within " +
                            std::to_wstring(std::chrono::duration_cast<std::chrono::seconds>(kStopWait).count()) +
                            L" seconds.",
                        -1);
                std::this_thread::sleep_for(kPoll);
            }
        }
        stopped = true;
    }
    Say(L"The " + m_displayName + (stopped ? L" service was stopped." : L" service is not running."));
}

void CNTService::Restart(int argc, const wchar_t* const* argv) {
    if (IsManagedBySystemd()) {
        // systemd carries the restart out itself, also when this process is
        // one of the service's own and ends with it.
        SystemctlOrThrow(L"restart", L"restarted");
        Say(L"The " + m_displayName + L" service was restarted.");
        return;
    }
    // The running service may be our caller: the work is done by a process
    // in a session of its own, which survives the end of the service and of
    // this process. This process waits for its result while it can.
    int result[2];
    if (pipe2(result, O_CLOEXEC) != 0) throw Exception(L"A pipe for the restart cannot be created.", errno);
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        const int err = errno;
        close(result[0]);
        close(result[1]);
        throw Exception(L"The restart process cannot be created: " + Utf8ToWide(strerror(err)), err);
    }
    if (child == 0) {
        close(result[0]);
        setsid();
        const pid_t worker = fork();
        if (worker != 0) _exit(worker < 0 ? 1 : 0);
        // The worker: no terminal, no caller to write to.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (null > 2) close(null);
        }
        int code = 0;
        try {
            Stop();
            Start(argc, argv);
        } catch (const Exception& e) {
            KVLOG(KvLogError, L"Restarting the " << m_displayName << L" service failed: " << e.text());
            code = e.code() == 0 ? 1 : e.code();
        } catch (const std::exception& e) {
            KVLOG(KvLogError, L"Restarting the " << m_displayName << L" service failed: " << Utf8ToWide(e.what()));
            code = 1;
        }
        const unsigned char byte = static_cast<unsigned char>(code & 0xff);
        const ssize_t ignored = ::write(result[1], &byte, 1);
        (void)ignored;
        _exit(code & 0xff);
    }
    close(result[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    unsigned char byte = 0;
    ssize_t n;
    while ((n = ::read(result[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    close(result[0]);
    if (n != 1) throw Exception(L"The restart of the " + m_displayName + L" service ended without a result.", -1);
    if (byte != 0) throw Exception(L"The " + m_displayName + L" service could not be restarted (see the log).", byte);
    Say(L"The " + m_displayName + L" service was restarted.");
}

bool CNTService::OnInit(int, const wchar_t* const*) { return true; }

void CNTService::OnPause() { Suspend(); }

void CNTService::OnContinue() { Resume(); }

void CNTService::OnStop() {}

bool CNTService::CheckRun() { return m_running.load(); }

void CNTService::Suspend() {}

void CNTService::Resume() {}

void CNTService::HandleSignal(int number) {
    switch (number) {
    case SIGTERM:
    case SIGINT:
    case SIGHUP:
        if (m_running.exchange(false)) {
            KVLOG(KvLogInfo, L"The " << m_displayName << L" service is asked to stop (signal " << number << L").");
            OnStop();
        }
        break;
    case SIGUSR1:
        if (m_running && !m_paused.exchange(true)) {
            KVLOG(KvLogInfo, L"The " << m_displayName << L" service is paused.");
            OnPause();
        }
        break;
    case SIGUSR2:
        if (m_running && m_paused.exchange(false)) {
            KVLOG(KvLogInfo, L"The " << m_displayName << L" service continues.");
            OnContinue();
        }
        break;
    default: break;
    }
}

void CNTService::RunService(int argc, const wchar_t* const* argv) {
    CreateDir(GetDataDirectory());
    // Signals are taken over before the pid file shows the daemon running,
    // so a stop request that follows at once is never lost.
    m_paused = false;
    m_running = true;
    struct RunningFlag {
        std::atomic<bool>& flag;
        ~RunningFlag() { flag = false; }
    } runningFlag{m_running};
    CNTServiceSignals signals(*this);

    // The pid file stays locked until the process ends (the kernel drops
    // the lock then), so that --stop and --restart wait for the whole exit,
    // destructors of the program included. A second run in this process
    // keeps the lock it already has.
    static AppRunning* held = nullptr;
    const std::string path = AppRunning::lockFilePath(GetPidFilePath());
    if (held && held->path() != path) {
        delete held;
        held = nullptr;
    }
    if (!held) {
        auto* pidFile = new AppRunning(GetPidFilePath());
        if (!pidFile->lock()) {
            delete pidFile;
            const pid_t pid = AppRunning::runningPid(GetPidFilePath());
            throw Exception(L"The " + m_displayName + L" service is already running" +
                                (pid > 0 ? L" (pid " + std::to_wstring(pid) + L")." : std::wstring(L".")),
                            1);
        }
        held = pidFile;
    }
    KVLOG(KvLogInfo, L"The " << m_displayName << L" service was started (pid " << getpid() << L").");
    RemoveFile(GetReadyFilePath(), true);
    struct ReadyMark {
        std::wstring path;
        ~ReadyMark() { RemoveFile(path, true); }
    } readyMark{GetReadyFilePath()};
    if (CheckRun() && OnInit(argc, argv) && CheckRun()) {
        if (!m_deferStartupMark) WriteStartupMark();
        Run();
    }
    m_running = false;
    KVLOG(KvLogInfo, L"The " << m_displayName << L" service was stopped.");
}
