#pragma once
// "Is this program already running?" through a lock file. The running
// program holds an exclusive flock on the file for as long as it runs and
// keeps its pid in it; the kernel drops the lock when the process ends, so a
// crashed program never looks alive.
//
// A name that holds a "/" is the path of the lock file itself (the service
// frame passes its pid file); any other name is a file "<name>.lock" in the
// lock directory: /run/lock when it is writable, else $XDG_RUNTIME_DIR,
// else /tmp.

#include <string>

#include <sys/types.h>

class AppRunning {
public:
    explicit AppRunning(const std::wstring& name);
    // Releases the lock (and removes the file) when this object holds it.
    ~AppRunning();

    AppRunning(const AppRunning&) = delete;
    AppRunning& operator=(const AppRunning&) = delete;

    // Takes the lock and writes this process's pid into the file. False when
    // another holder has it. Throws Exception when the file cannot be made.
    bool lock();
    // Gives the lock up and removes the file.
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }

    // Whether some holder (this process included) has the lock of name.
    static bool isRunning(const std::wstring& name);
    // The pid written by the holder of the lock; 0 when nobody holds it.
    static pid_t runningPid(const std::wstring& name);
    // The lock file that stands for name.
    static std::string lockFilePath(const std::wstring& name);

private:
    std::string m_path;
    int m_fd = -1;
};
