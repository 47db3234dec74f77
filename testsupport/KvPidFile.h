#pragma once
// Stopping a daemon of a test by the pid file it holds: also one that a case
// left running when it failed half-way.

#include "corlibw/AppRunning.h"

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

namespace kvtest {

// SIGTERM to the daemon that holds the pid file, then waits up to limit for
// it to let the file go; SIGKILL when it does not. Nothing when none holds it.
inline void StopByPidFile(const std::wstring& pidFile, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const pid_t pid = AppRunning::runningPid(pidFile);
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (AppRunning::isRunning(pidFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (AppRunning::isRunning(pidFile)) ::kill(pid, SIGKILL);
}

}  // namespace kvtest
