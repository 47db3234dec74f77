#include "corlibw/Process.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Splits from position pos with the argument rules (see SplitArguments).
void SplitArgumentsFrom(const std::wstring& s, size_t pos, std::vector<std::wstring>& out) {
    const size_t n = s.size();
    while (pos < n) {
        while (pos < n && IsBlank(s[pos])) ++pos;
        if (pos >= n) break;
        std::wstring arg;
        int quotes = 0;          // 1 while inside a quoted run
        size_t backslashes = 0;  // backslashes just appended to arg
        while (pos < n) {
            const wchar_t c = s[pos];
            if (IsBlank(c) && quotes == 0) break;
            if (c == L'\\') {
                arg += c;
                ++backslashes;
                ++pos;
                continue;
            }
            if (c != L'"') {
                arg += c;
                backslashes = 0;
                ++pos;
                continue;
            }
            // A double quote: half of the backslashes before it stay.
            if (backslashes % 2 == 0) {
                arg.erase(arg.size() - backslashes / 2);
                ++quotes;
            } else {
                arg.erase(arg.size() - backslashes / 2 - 1);
                arg += L'"';
            }
            backslashes = 0;
            ++pos;
            // A run of further quotes: every third one is a literal quote.
            while (pos < n && s[pos] == L'"') {
                if (++quotes == 3) {
                    arg += L'"';
                    quotes = 0;
                }
                ++pos;
            }
            if (quotes == 2) quotes = 0;
        }
        out.push_back(std::move(arg));
    }
}

[[noreturn]] void ThrowNotStarted(const std::wstring& name) {
    throw Exception(L"Application " + name + L" couldn't be started. Make sure the filename is correct.", -1);
}

[[noreturn]] void ThrowNoPipe(const std::wstring& name) {
    throw Exception(L"Application " + name + L" couldn't be started. A pipe couldn't be created.", -1);
}

bool EndsWithExe(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return tail == ".exe";
}

// Signal state the children start from: default dispositions and an empty
// mask, whatever this process ignores or blocks (daemons ignore SIGPIPE).
class SpawnAttributes {
public:
    explicit SpawnAttributes(short extraFlags) {
        posix_spawnattr_init(&m_attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGCHLD, SIGALRM})
            sigaddset(&defaults, sig);
        posix_spawnattr_setsigdefault(&m_attr, &defaults);
        sigset_t empty;
        sigemptyset(&empty);
        posix_spawnattr_setsigmask(&m_attr, &empty);
        posix_spawnattr_setflags(&m_attr,
                                 static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extraFlags));
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attr); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &m_attr; }

private:
    posix_spawnattr_t m_attr;
};

// Starts argv; gives the child's pid or the errno of the failure. A program
// "x.exe" that does not exist is tried as "x".
int Spawn(const std::vector<std::wstring>& args, const posix_spawn_file_actions_t* actions, pid_t& pid,
          short extraFlags = 0) {
    std::vector<std::string> narrow;
    narrow.reserve(args.size());
    for (const auto& a : args) narrow.push_back(WideToUtf8(a));
    std::vector<char*> argv;
    for (auto& a : narrow) argv.push_back(a.data());
    argv.push_back(nullptr);
    SpawnAttributes attributes(extraFlags);
    int rc = posix_spawnp(&pid, argv[0], actions, attributes.get(), argv.data(), environ);
    if ((rc == ENOENT || rc == EACCES) && EndsWithExe(narrow[0])) {
        std::string stem = narrow[0].substr(0, narrow[0].size() - 4);
        argv[0] = stem.data();
        rc = posix_spawnp(&pid, argv[0], actions, attributes.get(), argv.data(), environ);
    }
    return rc;
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

// Waits up to ms (-1: without limit) for the child; true with its status
// when it ended.
bool WaitChild(pid_t pid, int ms, int& status) {
    if (ms < 0) {
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const int pidfd = OpenPidFd(pid);
    bool ended = false;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            ended = true;
            break;
        }
        if (r < 0 && errno != EINTR) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 10)));
        }
    }
    if (pidfd >= 0) close(pidfd);
    return ended;
}

// A child nobody waits for is reaped by a thread of its own, so that it
// leaves no zombie behind.
void ReapInBackground(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int RunArgv(const std::vector<std::wstring>& args, const std::wstring& name, int wait) {
    if (args.empty() || args[0].empty()) ThrowNotStarted(name);
    pid_t pid = 0;
    if (Spawn(args, nullptr, pid) != 0) ThrowNotStarted(name);
    if (wait == 0) {
        ReapInBackground(pid);
        return 0;
    }
    int status = 0;
    if (!WaitChild(pid, wait < 0 ? -1 : wait, status)) {
        ReapInBackground(pid);
        return -1;
    }
    return ExitCodeOf(status);
}

// File descriptors closed on every way out.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int* out() { return &m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0) close(m_fd);
        m_fd = fd;
    }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

struct Pipe {
    Fd read;
    Fd write;
    bool create() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read.reset(fds[0]);
        write.reset(fds[1]);
        return true;
    }
};

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what waits in a pipe, keeping at most limit bytes in all; closes it
// at its end.
void Drain(Fd& fd, std::string& bytes, size_t limit = std::string::npos) {
    char buffer[4096];
    while (fd.valid()) {
        const ssize_t n = read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            if (bytes.size() < limit) bytes.append(buffer, std::min(static_cast<size_t>(n), limit - bytes.size()));
        } else if (n == 0) {
            fd.reset();
        } else if (errno == EINTR) {
            continue;
        } else {
            if (errno != EAGAIN && errno != EWOULDBLOCK) fd.reset();
            break;
        }
    }
}

// Writes into a pipe whose reader may be gone without raising SIGPIPE in
// this process: the signal is blocked on this thread and a SIGPIPE caused by
// this write is taken back.
ssize_t WriteNoSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeSet, oldMask, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    ssize_t n;
    do {
        n = write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    const int err = errno;
    if (n < 0 && err == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    errno = err;
    return n;
}

// Waits up to timeoutMs for the program's end while its input is fed (all of
// input, then the end of it) and its two outputs are read (at most limit bytes
// each). At the time-out it is killed, with its process group when killGroup.
// True, with status, when its exit status was read.
bool AwaitChild(pid_t pid, int timeoutMs, bool killGroup, Fd& inWrite, const std::string& input, Fd& outRead,
                std::string& outBytes, Fd& errRead, std::string& errBytes, size_t limit, int& status) {
    Fd pidfd(OpenPidFd(pid));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t written = 0;
    bool ended = false;
    bool statusRead = false;
    while (timeoutMs > 0) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            ended = statusRead = true;
            break;
        }
        if (r < 0 && errno != EINTR) {  // the status is gone (SIGCHLD ignored)
            ended = true;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;

        pollfd fds[4];
        nfds_t count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (outRead.valid()) {
            outIndex = static_cast<int>(count);
            fds[count++] = {outRead.get(), POLLIN, 0};
        }
        if (errRead.valid()) {
            errIndex = static_cast<int>(count);
            fds[count++] = {errRead.get(), POLLIN, 0};
        }
        if (inWrite.valid()) {
            inIndex = static_cast<int>(count);
            fds[count++] = {inWrite.get(), POLLOUT, 0};
        }
        if (pidfd.valid()) fds[count++] = {pidfd.get(), POLLIN, 0};
        // Without a process descriptor the end of the program is looked for
        // every few milliseconds.
        const int slice = pidfd.valid() ? static_cast<int>(left) : std::min<int>(static_cast<int>(left), 10);
        const int ready = poll(fds, count, slice);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;

        if (outIndex >= 0 && fds[outIndex].revents) Drain(outRead, outBytes, limit);
        if (errIndex >= 0 && fds[errIndex].revents) Drain(errRead, errBytes, limit);
        if (inIndex >= 0 && fds[inIndex].revents) {
            if (fds[inIndex].revents & (POLLERR | POLLHUP)) {
                inWrite.reset();  // the program closed its input
            } else {
                const ssize_t n = WriteNoSigpipe(inWrite.get(), input.data() + written, input.size() - written);
                if (n > 0)
                    written += static_cast<size_t>(n);
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    inWrite.reset();
                // All input given: the program sees the end of its input.
                if (written >= input.size()) inWrite.reset();
            }
        }
    }

    if (!ended) {
        // With killGroup also whatever it started in its session.
        if (killGroup) kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Drain(outRead, outBytes, limit);
    Drain(errRead, errBytes, limit);
    return ended && statusRead;
}

std::wstring TrimProgram(const std::wstring& application) {
    const wchar_t* strip = L" \t\n\"";
    const size_t first = application.find_first_not_of(strip);
    if (first == std::wstring::npos) return L"";
    const size_t last = application.find_last_not_of(strip);
    return application.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::wstring> SplitArguments(const std::wstring& arguments) {
    std::vector<std::wstring> out;
    SplitArgumentsFrom(arguments, 0, out);
    return out;
}

std::wstring QuoteArgument(const std::wstring& argument) {
    // In a quoted run backslashes are literal unless a quote follows them.
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine) {
    std::vector<std::wstring> out;
    const size_t n = commandLine.size();
    size_t pos = 0;
    while (pos < n && IsBlank(commandLine[pos])) ++pos;
    if (pos >= n) return out;
    std::wstring program;
    if (commandLine[pos] == L'"') {
        ++pos;
        while (pos < n && commandLine[pos] != L'"') program += commandLine[pos++];
        if (pos < n) ++pos;  // the closing quote
    } else {
        while (pos < n && !IsBlank(commandLine[pos])) program += commandLine[pos++];
    }
    out.push_back(std::move(program));
    SplitArgumentsFrom(commandLine, pos, out);
    return out;
}

int RunProcess(const std::wstring& commandLine, int wait) {
    const std::vector<std::wstring> args = SplitCommandLine(commandLine);
    return RunArgv(args, args.empty() ? commandLine : args[0], wait);
}

int RunProcess(const std::wstring& program, const std::wstring& arguments, int wait) {
    std::vector<std::wstring> args{TrimProgram(program)};
    SplitArgumentsFrom(arguments, 0, args);
    return RunArgv(args, program, wait);
}

bool RunProcessWithPipes(const std::wstring& application, const std::wstring& arguments, const std::wstring& input,
                         int timeoutMs, uint32_t& exitCode, std::wstring& output, std::wstring& errors) {
    const std::wstring name = application.empty() ? arguments : application;

    Pipe in, out, err;
    if ((!input.empty() && !in.create()) || !out.create() || !err.create()) ThrowNoPipe(name);

    std::vector<std::wstring> args;
    const std::wstring program = TrimProgram(application);
    if (!program.empty()) args.push_back(program);
    SplitArgumentsFrom(arguments, 0, args);
    if (args.empty() || args[0].empty()) ThrowNotStarted(name);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) ThrowNoPipe(name);
    if (input.empty())
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
    pid_t pid = 0;
    const int rc = Spawn(args, &actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) ThrowNotStarted(name);

    // Only the program holds its ends now, so end of file is seen when it
    // (and whatever it started) closes them.
    in.read.reset();
    out.write.reset();
    err.write.reset();

    std::string inputBytes;
    if (!input.empty()) {
        inputBytes = WideToAnsi(input);
        inputBytes.push_back('\0');
        SetNonBlocking(in.write.get());
    }
    SetNonBlocking(out.read.get());
    SetNonBlocking(err.read.get());

    std::string outBytes, errBytes;
    int status = 0;
    const bool exited = AwaitChild(pid, timeoutMs, false, in.write, inputBytes, out.read, outBytes, err.read, errBytes,
                                   std::string::npos, status);
    // Converted as a whole, so that no character is split between two reads.
    output += AnsiToWide(outBytes);
    errors += AnsiToWide(errBytes);
    if (!exited) return false;
    exitCode = static_cast<uint32_t>(ExitCodeOf(status));
    return true;
}

pid_t StartDetachedProcess(const std::vector<std::wstring>& argv, const std::wstring& workingDirectory) {
    const std::wstring name = argv.empty() ? std::wstring() : argv[0];
    if (argv.empty() || argv[0].empty()) ThrowNotStarted(name);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) ThrowNotStarted(name);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string directory = WideToUtf8(workingDirectory);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    const int rc = Spawn(argv, &actions, pid, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) ThrowNotStarted(name);
    return pid;
}

bool RunArgvWithPipes(const ArgvRun& run, uint32_t& exitCode, std::string& output, std::string& errors) {
    const std::wstring name = run.argv.empty() ? std::wstring() : run.argv[0];
    if (run.argv.empty() || run.argv[0].empty()) ThrowNotStarted(name);

    Pipe in, out, err, secret;
    if ((!run.input.empty() && !in.create()) || !out.create() || !err.create() ||
        (!run.secret.empty() && !secret.create()))
        ThrowNoPipe(name);
    if (!run.secret.empty()) {
        // A pipe holds far more than a password; the program reads it at its
        // own pace after the start.
        if (run.secret.size() > 4096 || WriteNoSigpipe(secret.write.get(), run.secret.data(), run.secret.size()) !=
                                            static_cast<ssize_t>(run.secret.size()))
            ThrowNoPipe(name);
        secret.write.reset();
    }

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) ThrowNoPipe(name);
    if (run.input.empty())
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
    if (!run.secret.empty()) posix_spawn_file_actions_adddup2(&actions, secret.read.get(), 3);
    // Nothing else this process holds open (without close-on-exec) reaches
    // the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, run.secret.empty() ? 3 : 4);
    pid_t pid = 0;
    const int rc = Spawn(run.argv, &actions, pid, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) ThrowNotStarted(name);

    in.read.reset();
    out.write.reset();
    err.write.reset();
    secret.read.reset();

    if (!run.input.empty()) SetNonBlocking(in.write.get());
    SetNonBlocking(out.read.get());
    SetNonBlocking(err.read.get());

    int status = 0;
    if (!AwaitChild(pid, run.timeoutMs, true, in.write, run.input, out.read, output, err.read, errors, run.outputLimit,
                    status))
        return false;
    exitCode = static_cast<uint32_t>(ExitCodeOf(status));
    return true;
}
