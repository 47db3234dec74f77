#pragma once
// A real OpenSSH server for tests that run in a network and mount namespace
// of their own (scripts/netns-run.sh, as root): host keys from ssh-keygen,
// test users in bind-mounted copies of passwd, shadow and group, a sudoers
// drop-in, /etc/hosts naming this host, and sshd on 127.0.0.1 port 22. The
// mounts live only in the namespace; nothing of the host's system changes.
//
// Users' homes, authorized keys and helper programs live in the fixture's
// directory (made traversable for the users).

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class CTestSshd {
public:
    struct User {
        std::string name;
        std::string password;  // empty: no password login
        uid_t uid = 0;
        bool sudo = false;      // may run everything through sudo with its password
        std::string pathFirst;  // a directory put first on the user's PATH (empty: none)
    };

    // dir must exist and stay for the fixture's life.
    explicit CTestSshd(std::filesystem::path dir) : m_dir(std::move(dir)) {}
    ~CTestSshd() { Stop(); }
    CTestSshd(const CTestSshd&) = delete;
    CTestSshd& operator=(const CTestSshd&) = delete;

    void AddUser(const User& user) { m_users.push_back(user); }

    // Makes keys, accounts and the configuration, mounts the copies and
    // starts sshd; true once port 22 accepts (bounded wait).
    bool Start() {
        namespace fs = std::filesystem;
        // The mounts below would replace the host's own files outside a
        // mount namespace of the test's own.
        if (!InOwnMountNamespace()) return false;
        fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(m_dir / "etc");
        fs::create_directories(m_dir / "sudoers.d");
        fs::create_directories(m_dir / "authorized_keys");
        fs::create_directories("/run/sshd");
        if (!Run("ssh-keygen -q -t ed25519 -N '' -f '" + (m_dir / "host_key").string() + "' </dev/null")) return false;

        std::string passwd = Read("/etc/passwd"), shadow = Read("/etc/shadow"), group = Read("/etc/group");
        std::string sudoers;
        for (const User& u : m_users) {
            const fs::path home = m_dir / "home" / u.name;
            fs::create_directories(home);
            if (chown(home.c_str(), u.uid, u.uid) != 0) return false;
            if (u.uid != 0) {
                passwd += u.name + ":x:" + std::to_string(u.uid) + ":" + std::to_string(u.uid) + "::" + home.string() +
                          ":/bin/sh\n";
                group += u.name + ":x:" + std::to_string(u.uid) + ":\n";
                shadow +=
                    u.name + ":" + (u.password.empty() ? std::string("!") : Hash(u.password)) + ":19000:0:99999:7:::\n";
            }
            if (u.sudo) sudoers += u.name + " ALL=(ALL:ALL) ALL\nDefaults:" + u.name + " lecture=never\n";
        }
        Write(m_dir / "etc/passwd", passwd, 0644);
        Write(m_dir / "etc/group", group, 0644);
        Write(m_dir / "etc/shadow", shadow, 0640);
        Write(m_dir / "sudoers.d/kvtest", sudoers, 0440);
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        Write(m_dir / "etc/hosts", "127.0.0.1 localhost " + std::string(host) + "\n", 0644);
        for (const char* name : {"passwd", "group", "shadow", "hosts"})
            if (!Run("mount --bind '" + (m_dir / "etc" / name).string() + "' /etc/" + name)) return false;
        if (!Run("mount --bind '" + (m_dir / "sudoers.d").string() + "' /etc/sudoers.d")) return false;

        std::ostringstream config;
        config << "Port 22\nListenAddress 127.0.0.1\nHostKey " << (m_dir / "host_key").string() << "\n"
               << "PidFile " << (m_dir / "sshd.pid").string() << "\n"
               << "UsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
               << "PubkeyAuthentication yes\nAuthorizedKeysFile " << (m_dir / "authorized_keys").string()
               << "/%u\nStrictModes no\nPermitRootLogin prohibit-password\nSubsystem sftp internal-sftp\n"
               << "PrintMotd no\nLogLevel ERROR\n";
        for (const User& u : m_users)
            if (!u.pathFirst.empty())
                config << "Match User " << u.name << "\n    SetEnv PATH=" << u.pathFirst << ":/usr/bin:/bin\n";
        Write(m_dir / "sshd_config", config.str(), 0600);

        m_pid = fork();
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            const std::string configPath = (m_dir / "sshd_config").string();
            const std::string logPath = (m_dir / "sshd.log").string();
            execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", configPath.c_str(), "-E", logPath.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            if (Accepts()) return true;
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    // Whether this process runs where scripts/netns-run.sh puts it: a
    // network namespace with loopback alone (made together with the mount
    // namespace that keeps the mounts below from the host).
    static bool InOwnMountNamespace() {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0) return false;
        bool onlyLoopback = true;
        for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
            if (entry->ifa_name != nullptr && std::string(entry->ifa_name) != "lo") onlyLoopback = false;
        freeifaddrs(list);
        return onlyLoopback;
    }

    // Whether 127.0.0.1:22 accepts a TCP connection now.
    static bool Accepts() {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(22);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }

    // A known-hosts line for the host names given ("127.0.0.1,localhost").
    std::string KnownHostsLine(const std::string& hosts) const {
        std::string key = Read((m_dir / "host_key.pub").string());
        while (!key.empty() && (key.back() == '\n' || key.back() == ' ')) key.pop_back();
        const size_t comment = key.find(' ', key.find(' ') + 1);
        if (comment != std::string::npos) key.resize(comment);
        return hosts + " " + key + "\n";
    }

    // Makes a key pair (with the pass phrase, may be empty) that logs in as user.
    std::filesystem::path AuthorizeNewKey(const std::string& user, const std::string& passPhrase) const {
        const std::filesystem::path key = m_dir / ("client_key_" + user + std::to_string(m_keys++));
        if (!Run("ssh-keygen -q -t ed25519 -N '" + passPhrase + "' -f '" + key.string() + "' </dev/null"))
            throw std::runtime_error("ssh-keygen failed");
        std::ofstream(m_dir / "authorized_keys" / user, std::ios::app) << Read(key.string() + ".pub");
        return key;
    }

    const std::filesystem::path& Dir() const { return m_dir; }
    std::string Log() const { return Read((m_dir / "sshd.log").string()); }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::filesystem::path& path, const std::string& text, mode_t mode) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        chmod(path.c_str(), mode);
    }
    // Test set-up commands of fixed text with paths of the test's own directory.
    static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }  // NOLINT(cert-env33-c)

private:
    // The password goes to openssl in a file: no argument vector of the
    // machine ever holds it (tests look for it there).
    std::string Hash(const std::string& password) const {
        const std::filesystem::path file = m_dir / "password.in";
        Write(file, password + "\n", 0600);
        FILE* pipe = popen(("openssl passwd -6 -in '" + file.string() + "'").c_str(), "r");  // NOLINT(cert-env33-c)
        if (pipe == nullptr) throw std::runtime_error("openssl passwd failed");
        char buffer[512] = {};
        std::string hash;
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) hash += buffer;
        pclose(pipe);
        std::filesystem::remove(file);
        while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
        return hash;
    }

    std::filesystem::path m_dir;
    std::vector<User> m_users;
    pid_t m_pid = -1;
    mutable int m_keys = 0;
};
