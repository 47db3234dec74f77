#pragma once
// The console tests' server and client: the real session manager and SOAP
// interface in the test process, on loopback ports, over a temporary
// installation and data directory; and a console client speaking the
// generated wire code over one keep-alive connection.
//
//     consoletest::ConsoleTestServer server;               // started, with "Administrator"
//     server.AddAccount(L"alice", L"pw", L"BROWSE_NODES");  // through the account repository
//     consoletest::ConsoleClient client(server.SyncPort());
//     ASSERT_EQ(client.Login("alice", "pw"), SOAP_OK);
//     unsigned int id = 0;
//     EXPECT_EQ(soap_call_GetCurrentUserAccountID(client.soap(), client.endpoint(), "", id), SOAP_OK);
//     EXPECT_EQ(client.FaultCode(), consoletest::kNoFault);
//
// The server keeps process-wide state (its paths, the registry file, the
// message table, the logger), so one process runs one server at a time; each
// test of the program runs in a process of its own under ctest. Its
// installation and data directories live below a temporary directory of the
// process; every new server starts on an emptied data directory.
//
// Remember the server's rule: a fault on a connection that is bound to a
// session (other than "unknown element") ends the session and closes the
// connection. After an expected fault, call Relogin().

#include "KvRawConnection.h"
#include "ServerTestSupport.h"
#include "service/tests/ShellTestSupport.h"

#include "KvCertificate.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct soap;
class CKvSessionManager;
class CKvLocalizedLogFile;
class CSoapInterface;
class CServerServiceConfig;

namespace consoletest {

namespace fs = std::filesystem;

// FaultCode() when the last call brought no fault with a code.
inline constexpr int kNoFault = INT_MIN;
inline constexpr const char* kAdminName = "Administrator";

struct ConfigValue {
    std::wstring section;
    std::wstring key;
    std::wstring value;
};

struct ServerOptions {
    // Extra values of vek.conf (section "server.communication" key
    // "keep_alive", "communication"/"session_count", "soap"/"use_ssl", ...).
    std::vector<ConfigValue> config;
    // Files written into the data directory before the start (relative path,
    // content), e.g. {"ssl/server.pem", pem}.
    std::vector<std::pair<std::string, std::string>> dataFiles;
    // The administrator account made before the start (user id 0, "All").
    std::string adminPassword = "admin-secret";
    // Whether the SOAP interface is started too.
    bool startInterface = true;
    // Starts on the data directory as the previous server left it (a
    // restart), with its accounts.
    bool keepDataDir = false;
};

class ConsoleTestServer {
public:
    // Starts the session manager and (unless told otherwise) the SOAP
    // interface; ok() tells whether both run.
    explicit ConsoleTestServer(ServerOptions options = ServerOptions());
    // Stops as the service body does (Stop, interface stop, Shutdown).
    ~ConsoleTestServer();
    ConsoleTestServer(const ConsoleTestServer&) = delete;
    ConsoleTestServer& operator=(const ConsoleTestServer&) = delete;

    bool ok() const { return m_ok; }
    // Why the start failed (empty when it did not).
    const std::string& error() const { return m_error; }

    CKvSessionManager& Manager() { return *m_manager; }
    CSoapInterface* Interface() { return m_interface; }
    int SyncPort() const { return m_syncPort; }
    int AsyncPort() const { return m_asyncPort; }
    const std::string& AdminPassword() const { return m_options.adminPassword; }

    static fs::path Root();
    static fs::path ServerDir() { return Root() / "server"; }
    static fs::path DataDir() { return Root() / "data"; }
    static fs::path LogFile() { return DataDir() / "logs" / "server.txt"; }
    // The server log so far.
    std::string Log() const;
    // Whether the log holds a record of that message id (or text).
    bool LogHasMessage(uint32_t messageId) const;
    bool LogContains(const std::string& text) const { return Log().find(text) != std::string::npos; }

    // A new account with the rights text ("All", "BROWSE_NODES,PERMISSIONS",
    // "" for none) made through the account repository; its user id.
    uint32_t AddAccount(const std::wstring& name, const std::wstring& password, const std::wstring& rights);

    // Gives the user that set of rights on the node (its rights table; a new
    // tree grants "All" to every user on the root, so restricting a user
    // means writing the root's table). Throws when the node is unknown.
    void SetNodeRights(uint32_t nodeId, uint32_t userId, const std::wstring& rights);

    // Stops the server now (the destructor does nothing more).
    void Stop();

private:
    bool Start();

    ServerOptions m_options;
    std::unique_ptr<CKvLocalizedLogFile> m_log;
    std::unique_ptr<CServerServiceConfig> m_config;
    std::unique_ptr<CKvSessionManager> m_manager;
    CSoapInterface* m_interface = nullptr;
    int m_syncPort = 0;
    int m_asyncPort = 0;
    bool m_ok = false;
    bool m_stopped = false;
    std::string m_error;
};

// A console's connection: the generated client calls on a context of its
// own that keeps its connection alive between calls (the server binds a
// session to the connection that logged in).
struct ClientTls {
    bool enabled = false;
    // The CA (or self-signed certificate) that verifies the server.
    std::string caFile;
};

class ConsoleClient {
public:
    using Tls = ClientTls;
    explicit ConsoleClient(int port, const ClientTls& tls = ClientTls());
    ~ConsoleClient();
    ConsoleClient(const ConsoleClient&) = delete;
    ConsoleClient& operator=(const ConsoleClient&) = delete;

    struct soap* soap() const {
        return m_soap;
    }
    const char* endpoint() const { return m_endpoint.c_str(); }

    // InitServer4 with the user and password; the runtime status. The
    // session number is kept (SessionId).
    int Login(const std::string& user, const std::string& password);
    // Closes the connection and logs in again with the last credentials
    // (waiting up to 10 s while the session that a fault ended is still
    // being taken out of the table).
    int Relogin();
    uint32_t SessionId() const { return m_sessionId; }

    // ReInitServer2 with the number on this connection.
    int Reattach(uint32_t sessionId);

    // The code in the detail of the last call's fault, else kNoFault.
    int FaultCode() const;
    // The fault string of the last call ("" without a fault).
    std::string FaultText() const;
    // Whether the last call's fault carries the message of that id.
    bool FaultHasMessage(uint32_t messageId) const;
    // Frees what the last reply brought (the connection stays open).
    void Clean();
    // Closes the connection (the next call opens a new one).
    void Disconnect();
    // Whether the runtime still holds an open connection.
    bool HasConnection() const;

private:
    struct soap* m_soap = nullptr;
    std::string m_endpoint;
    std::string m_user;
    std::string m_password;
    uint32_t m_sessionId = 0;
};

using RawConnection = kvtest::RawConnection;

// A SOAP 1.1 envelope around the body's XML with the namespaces of the
// server's requests.
using sessiontest::Envelope;
// The number in <errorcode> of a response text, else kNoFault.
int FaultCodeOf(const std::string& response);
// The text of the first element of that name in a response ("" when none).
std::string ElementText(const std::string& response, const std::string& element);
// A request body of InitServer4.
std::string InitServer4Body(const std::string& user, const std::string& password);

// A self-signed certificate for 127.0.0.1 (testsupport/KvCertificate.h).
using kvtest::MakeSelfSignedCertificate;

// Polls until the condition holds or the time is over; its last answer.
using sessiontest::WaitFor;

}  // namespace consoletest
