#pragma once
// A private Samba server for tests that run in their own network and mount
// namespace (scripts/netns-run.sh): smbd on 127.0.0.1 port 445 with its own
// smb.conf, state directories and passdb, the administrative share "[C$]" on
// a temporary directory, and one user added with smbpasswd. The user exists
// only inside the namespace: passwd and group are bind-mounted copies.
//
//   CTestSamba samba;
//   ASSERT_TRUE(samba.Start()) << samba.Error();
//   ... smb://127.0.0.1/C$/ as samba.User() / samba.Password() ...

#include "CTestTempDir.h"
#include "KvProgram.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class CTestSamba {
public:
    static constexpr int kPort = 445;

    CTestSamba() : m_dir("kvsamba") {}
    ~CTestSamba() { Stop(); }
    CTestSamba(const CTestSamba&) = delete;
    CTestSamba& operator=(const CTestSamba&) = delete;

    const std::string& User() const { return m_user; }
    const std::string& Password() const { return m_password; }
    std::wstring WUser() const { return std::wstring(m_user.begin(), m_user.end()); }
    std::wstring WPassword() const { return std::wstring(m_password.begin(), m_password.end()); }
    // The directory that the share "C$" shows.
    std::filesystem::path ShareDir() const { return m_dir / "share"; }
    std::string ConfPath() const { return (m_dir / "smb.conf").string(); }
    // A 0600 file with the user's credentials for the Samba client tools.
    std::string AuthFile() const { return (m_dir / "auth").string(); }
    const std::string& Error() const { return m_error; }

    // Starts smbd and waits (bounded) until its port accepts connections.
    bool Start() {
        if (m_pid > 0) return true;
        for (const char* sub : {"share", "private", "lock", "state", "cache", "pid", "log", "ncalrpc"}) m_dir.Dir(sub);
        // The share's user (forced on every connection) must reach the share.
        ::chmod(m_dir.Path().c_str(), 0711);
        ::chmod(ShareDir().c_str(), 0777);
        if (!AddUser()) return false;
        WriteConf();
        {
            std::ofstream auth(AuthFile());
            auth << "username=" << m_user << "\npassword=" << m_password << "\n";
        }
        ::chmod(AuthFile().c_str(), 0600);
        // smbpasswd reads the new password twice from its standard input.
        const std::string script = "printf '%s\\n%s\\n' \"$1\" \"$1\" | smbpasswd -c \"$2\" -a -s \"$3\"";
        const kvtest::ProgramResult added =
            kvtest::RunProgram({"/bin/sh", "-c", script, "sh", m_password, ConfPath(), m_user});
        if (added.exitCode != 0) return Fail("smbpasswd -a failed: " + added.output);

        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A process group of its own, so that Stop ends smbd's children too.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string logPath = (m_dir / "log" / "smbd.out").string();
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string confOption = "--configfile=" + ConfPath();
        const char* argv[] = {"smbd", "--foreground", "--no-process-group", confOption.c_str(), "--debug-stdout",
                              "-d1",  nullptr};
        const int rc = ::posix_spawnp(&m_pid, "smbd", &actions, &attributes, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (rc != 0) {
            m_pid = -1;
            return Fail("smbd cannot be started");
        }
        for (int attempt = 0; attempt < 300; ++attempt) {
            if (PortAccepts()) return true;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return Fail("smbd ended at start; see " + logPath);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Fail("smbd does not accept on port 445; see " + logPath);
    }

    void Stop() {
        if (m_pid <= 0) return;
        ::kill(-m_pid, SIGTERM);
        int status = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        EndHelpers();
    }

private:
    // smbd starts its RPC helpers (samba-dcerpcd and its workers) on demand in
    // sessions of their own, outside the group: they are found by this
    // server's configuration file on their command line and ended by pid.
    void EndHelpers() {
        const std::string mark = "--configfile=" + ConfPath();
        for (int round = 0; round < 50; ++round) {
            bool any = false;
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
                const std::string name = entry.path().filename().string();
                if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
                std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
                const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
                const size_t at = args.find(mark);
                if (at == std::string::npos || (at + mark.size() < args.size() && args[at + mark.size()] != '\0'))
                    continue;
                any = true;
                ::kill(static_cast<pid_t>(std::stol(name)), round < 40 ? SIGTERM : SIGKILL);
            }
            if (!any) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    bool Fail(const std::string& text) {
        m_error = text;
        return false;
    }

    static bool PortAccepts() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    // The test user in bind-mounted copies of passwd and group (inside the
    // test's own mount namespace, once per process).
    bool AddUser() {
        static bool added = false;
        if (added) return true;
        // The mounts keep the copies alive after this fixture's directory goes.
        const std::filesystem::path passwd = m_dir / "passwd";
        const std::filesystem::path group = m_dir / "group";
        std::error_code error;
        std::filesystem::copy_file("/etc/passwd", passwd, std::filesystem::copy_options::overwrite_existing, error);
        std::filesystem::copy_file("/etc/group", group, std::filesystem::copy_options::overwrite_existing, error);
        if (error) return Fail("passwd and group cannot be copied: " + error.message());
        std::ofstream(passwd, std::ios::app) << m_user << ":x:23456:23456:kv test:/nonexistent:/usr/sbin/nologin\n";
        std::ofstream(group, std::ios::app) << m_user << ":x:23456:\n";
        ::chmod(passwd.c_str(), 0644);
        ::chmod(group.c_str(), 0644);
        if (::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
            return Fail("passwd and group cannot be bind-mounted (not in a namespace of its own?)");
        added = true;
        return true;
    }

    void WriteConf() {
        const std::string d = m_dir.Path();
        std::ofstream conf(ConfPath());
        conf << "[global]\n"
                "workgroup = KVTEST\n"
                "netbios name = KVTARGET\n"
                "server role = standalone server\n"
                "security = user\n"
                "passdb backend = tdbsam:"
             << d
             << "/private/passdb.tdb\n"
                "private dir = "
             << d
             << "/private\n"
                "lock directory = "
             << d
             << "/lock\n"
                "state directory = "
             << d
             << "/state\n"
                "cache directory = "
             << d
             << "/cache\n"
                "pid directory = "
             << d
             << "/pid\n"
                "ncalrpc dir = "
             << d
             << "/ncalrpc\n"
                "log file = "
             << d
             << "/log/log.%m\n"
                "interfaces = lo\n"
                "bind interfaces only = yes\n"
                "smb ports = 445\n"
                "disable netbios = yes\n"
                "load printers = no\n"
                "printing = bsd\n"
                "printcap name = /dev/null\n"
                "disable spoolss = yes\n"
                "map to guest = never\n"
                "restrict anonymous = 2\n"
                "[C$]\n"
                "path = "
             << d
             << "/share\n"
                "read only = no\n"
                "valid users = "
             << m_user
             << "\n"
                "force user = "
             << m_user << "\n";
    }

    CTestTempDir m_dir;
    std::string m_user = "kvsmb";
    std::string m_password = "Pass w0rd'\"$;x";
    std::string m_error;
    pid_t m_pid = -1;
};
