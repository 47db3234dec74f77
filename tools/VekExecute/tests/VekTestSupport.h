#pragma once
// Helpers of VekExecute's tests: a program run with an exact argv and extra
// environment (no shell involved), the argv the test child wrote down, and
// the temporary directory class of the tests.

#include "CTestTempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vektest {

struct RunResult {
    int exitCode = -1;  // 128 + signal when a signal ended the program
    std::string output;
};

// The environment of this process with the given variables set (an empty
// value removes the variable).
inline std::vector<std::string> MakeEnvironment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!extra.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : extra)
        if (!value.empty()) env.push_back(name + "=" + value);
    return env;
}

// Runs argv[0] with exactly argv and the environment, collecting its standard
// output. prepare runs in the child before the program starts (fork mode);
// it returns false when the child cannot be set up (exit code 200).
inline RunResult RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra = {},
                            const std::function<bool()>& prepare = {}) {
    std::vector<std::string> env = MakeEnvironment(extra);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = -1;
    if (prepare) {
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            if (!prepare()) _exit(200);
            execve(args[0], args.data(), envp.data());
            _exit(201);
        }
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    close(fds[1]);
    RunResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The argv the test child wrote into path; empty when it did not run.
inline std::vector<std::string> ReadChildArgv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> argv;
    std::string entry;
    while (std::getline(in, entry, '\0')) argv.push_back(entry);
    return argv;
}

inline std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& p : parts) text += "[" + p + "]";
    return text;
}

}  // namespace vektest
