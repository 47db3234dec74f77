#pragma once
// Running a program from a test: an exact argument vector (no shell), its
// standard input from /dev/null so that nothing waits for typed input, and
// its standard output and error collected.

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kvtest {

struct ProgramResult {
    int exitCode = -1;   // 128 + the signal that ended it; -1: not started
    std::string output;  // standard output and error
};

// Runs argv[0] (looked up in PATH when it names no directory) with argv and
// the environment of the test, and waits for its end.
inline ProgramResult RunProgram(const std::vector<std::string>& argv) {
    ProgramResult result;
    int pipeFds[2];
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            result.output.append(buffer, static_cast<size_t>(got));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::close(pipeFds[0]);
    return result;
}

// Whether the program ran and exited with code 0.
inline bool RunsToSuccess(const std::vector<std::string>& argv) { return RunProgram(argv).exitCode == 0; }

}  // namespace kvtest
