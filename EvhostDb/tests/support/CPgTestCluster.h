#pragma once
// A private PostgreSQL cluster for tests: initdb and pg_ctl run as the user
// "postgres" on a free loopback port, with the socket in a private temporary
// directory; the superuser's password is made for the cluster. The
// destructor stops the cluster and removes its directory.

#include <string>
#include <vector>

class CPgTestCluster {
public:
    // Why no cluster can be started here (not root, no server binaries), or
    // an empty text.
    static std::string Unavailable();

    // Starts the cluster; throws std::runtime_error with the logs on failure.
    CPgTestCluster();
    ~CPgTestCluster();
    CPgTestCluster(const CPgTestCluster&) = delete;
    CPgTestCluster& operator=(const CPgTestCluster&) = delete;

    int Port() const { return m_port; }
    const std::string& Password() const { return m_password; }
    const std::string& Directory() const { return m_root; }

    // An ODBC connection string for a database of the cluster, through the
    // "PostgreSQL Unicode" driver.
    std::string ConnectionString(const std::string& database) const;
    // Creates a database with a name of its own and gives the name.
    std::string CreateDatabase();

    // Stops and starts the server again on the same port (its clients lose
    // their connections).
    void Restart();

private:
    void Start();
    void StopServer(bool immediate);
    std::string BinDir() const;

    std::string m_root;
    std::string m_password;
    int m_port = 0;
    bool m_running = false;
    int m_databases = 0;
};

// Runs a program with an argv (no shell); its output goes to outputFile
// (appended) when one is given, else is discarded. Gives the exit code, or
// 128 + the signal that ended it.
int RunTestCommand(const std::vector<std::string>& argv, const std::string& outputFile = "");
// A free TCP port on 127.0.0.1 (bound to port 0 and released).
int FindFreeLoopbackPort();
// Random lower-case hexadecimal text of the given length.
std::string RandomHex(size_t length);
