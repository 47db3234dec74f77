/*
 * Sets up a throwaway PostgreSQL server for the tests and runs its tools as child processes. The
 * constructor checks the preconditions, makes a directory owned by postgres, runs initdb once and
 * then tries to start the server on changing ports. CreateDatabase and ConnectionString need the
 * running server; Restart keeps port and data. The log files and the data live under m_root, so
 * removing that directory removes them together.
 */
#include "CPgTestCluster.h"

#include "KvLoopback.h"

#include "EvhostDb/COdbcConnection.h"
#include "corlibw/StringConv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {
bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Gives a directory only if both initdb and pg_ctl are there, since pg_config can be installed
// without the server. An empty text means none was found.
std::string FindBinDir() {
    // pg_config (libpq-dev) names the server binaries; without it, the
    // Debian layout of the server package.
    for (const char* config : {"/usr/bin/pg_config", "/usr/local/bin/pg_config"}) {
        if (!IsExecutable(config)) continue;
        char pattern[] = "/tmp/evhostdb-pgconfig.XXXXXX";
        // Creates the file that RunTestCommand then appends the output to; only its name is
        // needed, so the descriptor is closed at once.
        int fd = mkstemp(pattern);
        if (fd < 0) break;
        close(fd);
        int code = RunTestCommand({config, "--bindir"}, pattern);
        std::string text = kvtest::ReadTextFile(pattern);
        unlink(pattern);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        if (code == 0 && IsExecutable(text + "/initdb") && IsExecutable(text + "/pg_ctl")) return text;
    }
    // Counts down, so the newest installed version wins.
    for (int version = 20; version >= 11; --version) {
        std::string dir = "/usr/lib/postgresql/" + std::to_string(version) + "/bin";
        if (IsExecutable(dir + "/initdb") && IsExecutable(dir + "/pg_ctl")) return dir;
    }
    return "";
}
}  // namespace

// Waits for the program to end. A program that could not be spawned gives 127, as in a shell, so
// callers need only compare with 0.
int RunTestCommand(const std::vector<std::string>& argv, const std::string& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* target = outputFile.empty() ? "/dev/null" : outputFile.c_str();
    int flags = outputFile.empty() ? O_WRONLY : (O_WRONLY | O_CREAT | O_APPEND);
    // The actions run in this order in the child: descriptor 1 must be open on the target before
    // it is copied to 2, so that both streams end in the same file.
    posix_spawn_file_actions_addopen(&actions, 1, target, flags, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlive the spawn; the list must end with a
    // null pointer.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return 127;
    int status = 0;
    // A signal handled by the test process can interrupt the wait; it is then repeated, or the
    // child's exit code would be lost.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int FindFreeLoopbackPort() {
    const int port = kvtest::FreeLoopbackPort();
    if (port == 0) throw std::runtime_error("no free loopback port could be bound");
    return port;
}

std::string RandomHex(size_t length) {
    std::random_device device;
    std::string text;
    const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) text += digits[device() % 16];
    return text;
}

std::string CPgTestCluster::Unavailable() {
    if (geteuid() != 0) return "PostgreSQL tests need root (initdb and pg_ctl run as the user postgres)";
    if (!getpwnam("postgres")) return "PostgreSQL tests need the user postgres (package postgresql)";
    if (!IsExecutable("/usr/sbin/runuser") && !IsExecutable("/sbin/runuser") && !IsExecutable("/usr/bin/runuser"))
        return "PostgreSQL tests need runuser";
    if (FindBinDir().empty()) return "PostgreSQL tests need the server binaries (initdb, pg_ctl)";
    return "";
}

std::string CPgTestCluster::BinDir() const { return FindBinDir(); }

CPgTestCluster::CPgTestCluster() {
    std::string why = Unavailable();
    if (!why.empty()) throw std::runtime_error(why);
    const passwd* user = getpwnam("postgres");
    char pattern[] = "/tmp/evhostdb-pg.XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
    // mkdtemp makes the directory for root with mode 0700, so postgres could not create the data
    // directory in it without the change of owner.
    if (chown(m_root.c_str(), user->pw_uid, user->pw_gid) != 0 || chmod(m_root.c_str(), 0700) != 0)
        throw std::runtime_error("cannot hand " + m_root + " to postgres");
    m_password = RandomHex(24);
    const std::string passwordFile = m_root + "/pw";
    {
        std::ofstream out(passwordFile);
        out << m_password << "\n";
    }
    if (chown(passwordFile.c_str(), user->pw_uid, user->pw_gid) != 0 || chmod(passwordFile.c_str(), 0600) != 0)
        throw std::runtime_error("cannot hand the password file to postgres");

    const std::string bin = BinDir();
    const std::string initLog = m_root + "/initdb.log";
    // Connections through the socket need no password, those over TCP do; ConnectionString uses
    // TCP and therefore carries it.
    int code = RunTestCommand({"runuser", "-u", "postgres", "--", bin + "/initdb", "-D", m_root + "/data", "-U",
                               "postgres", "--auth-local=trust", "--auth-host=scram-sha-256",
                               "--pwfile=" + passwordFile, "-E", "UTF8", "--locale=C.UTF-8"},
                              initLog);
    // A constructor that throws gets no destructor call, so the directory is removed here, after
    // its log has been read.
    if (code != 0) {
        std::string log = kvtest::ReadTextFile(initLog);
        RunTestCommand({"rm", "-rf", m_root});
        throw std::runtime_error("initdb failed (" + std::to_string(code) + "): " + log);
    }
    // Another process may take the port between the look-up and the start:
    // then try another one.
    std::string lastLog;
    // The cluster from initdb is used again for each attempt; only the port changes, up to six
    // times. The text of the last failure is kept for the exception.
    for (int attempt = 0; attempt < 6 && !m_running; ++attempt) {
        m_port = FindFreeLoopbackPort();
        try {
            Start();
        } catch (const std::exception& e) {
            lastLog = e.what();
        }
    }
    if (!m_running) {
        RunTestCommand({"rm", "-rf", m_root});
        throw std::runtime_error("the PostgreSQL server did not start: " + lastLog);
    }
}

CPgTestCluster::~CPgTestCluster() {
    // The data is about to be deleted, so the server need not write it out in an orderly shutdown.
    if (m_running) StopServer(true);
    if (!m_root.empty()) RunTestCommand({"rm", "-rf", m_root});
}

void CPgTestCluster::Start() {
    const std::string log = m_root + "/server.log";
    // pg_ctl splits this text at blanks again, so m_root must contain none, which its fixed
    // pattern ensures. Turning fsync off risks data only in a crash of the machine, which does not
    // matter for a throwaway cluster.
    const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(m_port) + " -k " + m_root +
                                " -c fsync=off -c max_connections=30 -c shared_buffers=16MB";
    int code = RunTestCommand({"runuser", "-u", "postgres", "--", BinDir() + "/pg_ctl", "-D", m_root + "/data", "-l",
                               log, "-w", "-t", "60", "-o", options, "start"});
    if (code != 0) {
        std::string text = kvtest::ReadTextFile(log);
        // pg_ctl may leave a server behind that failed later; make sure none runs.
        StopServer(true);
        throw std::runtime_error("pg_ctl start failed (" + std::to_string(code) + "): " + text);
    }
    m_running = true;
}

// The exit code is ignored because Start also calls this when there may be no server to stop.
void CPgTestCluster::StopServer(bool immediate) {
    RunTestCommand({"runuser", "-u", "postgres", "--", BinDir() + "/pg_ctl", "-D", m_root + "/data", "-w", "-t", "60",
                    "-m", immediate ? "immediate" : "fast", "stop"});
    m_running = false;
}

// The fast stop ends client sessions but shuts down in order, so committed data is there after the
// start. If Start throws, m_running stays false.
void CPgTestCluster::Restart() {
    StopServer(false);
    Start();
}

// The password is hexadecimal, so it needs no quoting in the string.
std::string CPgTestCluster::ConnectionString(const std::string& database) const {
    return "Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=" + std::to_string(m_port) + ";Database=" + database +
           ";Uid=postgres;Pwd=" + m_password + ";";
}

std::string CPgTestCluster::CreateDatabase() {
    // Process id, counter and random part make a name such as "evtest_4711_1_a3f09c". It is all
    // lower case, so PostgreSQL's folding of unquoted names leaves it unchanged.
    std::string name = "evtest_" + std::to_string(getpid()) + "_" + std::to_string(++m_databases) + "_" + RandomHex(6);
    COdbcConnection connection;
    // Connects to the database postgres, which initdb creates. PostgreSQL refuses CREATE DATABASE
    // inside a transaction block, hence the call below that runs outside one.
    connection.Connect(Utf8ToWide(ConnectionString("postgres")));
    // The name is made here of digits and letters only.
    connection.ExecuteOutsideTransaction("CREATE DATABASE " + name);
    return name;
}
