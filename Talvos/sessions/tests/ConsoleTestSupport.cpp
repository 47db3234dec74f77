/*
 * Runs a session manager and its SOAP interface inside the test process and talks to them through
 * a client on a gSOAP context. Starting a server empties the data directory unless told to keep
 * it, writes the configuration and the administrator account there, starts the manager and then
 * the interface, and waits for both ports. Stopping undoes this in reverse, with the logger and
 * configuration released after the manager that uses them. The client remembers its last
 * credentials and session number, so a test can log in again after a fault has ended its session.
 * The text helpers at the end pick single values out of raw responses by regular expression.
 */
#include "ConsoleTestSupport.h"

#include "sessions/CAccountRepository.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CSoapInterface.h"

#include "nodes/CNodeContainer.h"
#include "nodes/CNodeUserPermissions.h"

#include "KvLoopback.h"
#include "Namespaces.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/CKvLoggerConfiguration.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapFault.h"
#include "soapruntime/SoapSsl.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace consoletest {

namespace {

using shelltest::ReadFile;
using shelltest::WriteFile;

// Given to the sync listener and then to the async one, so a start may wait up to twice this long.
constexpr auto kListenLimit = std::chrono::seconds(20);

// The text of a message of the server's message file, up to its first
// parameter (the part every report of it writes as it stands).
std::string MessageTextPrefix(uint32_t id) {
    // A file that cannot be opened yields no lines and so an empty prefix, which LogHasMessage
    // takes as no match.
    std::ifstream in(ConsoleTestServer::ServerDir() / "messages.txt");
    const std::string tag = "[M" + std::to_string(id) + "],";
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(tag) == std::string::npos) continue;
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        // With a single quote mark on the line both searches give the same position, so close <=
        // open catches that too.
        if (open == std::string::npos || close <= open) return std::string();
        std::string text = line.substr(open + 1, close - open - 1);
        // A text "Login of %1 failed" would be cut to "Login of ". One that begins with its
        // parameter becomes empty.
        const size_t parameter = text.find('%');
        if (parameter != std::string::npos) text.resize(parameter);
        return text;
    }
    return std::string();
}

}  // namespace

// ---- server -------------------------------------------------------------------

fs::path ConsoleTestServer::Root() {
    // The directory lives until the process ends and is shared by its servers. If the setup
    // throws, the flag stays unset and the next call runs it again.
    static shelltest::TempDir root;
    static std::once_flag once;
    std::call_once(once, [] {
        fs::create_directories(root / "server");
        fs::create_directories(root / "data");
        fs::copy_file(KV_MESSAGE_FILE, root / "server" / "messages.txt", fs::copy_options::overwrite_existing);
        // The server's reporting library, the report layout and archive, and
        // the archive library, as an installation has them: they lie beside
        // the test and benchmark programs in the build.
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        // A symbolic link can be made to a target that does not exist, so a library absent from
        // the build shows up when it is used, not here.
        for (const char* name : {"libReporting.so", "ReportTemplate.html", "ReportTemplate.zip", "libKvPack.so"})
            fs::create_symlink(bin / name, root / "server" / name);
        shelltest::UseRegistry(root / "registry.ini", "ServerPath=" + (root / "server").string() +
                                                          "\nServerDataPath=" + (root / "data").string() + "\n");
    });
    return root.path();
}

// Each attempt picks new ports. "the listeners did not listen" matches the word looked for below;
// an interface that could not be started matches through the listener's own text.
ConsoleTestServer::ConsoleTestServer(ServerOptions options) : m_options(std::move(options)) {
    for (int attempt = 0; attempt < 3 && !m_ok; ++attempt) {
        m_ok = Start();
        // Only a port taken between its choice and the bind is worth a retry.
        if (!m_ok && m_error.find("listen") == std::string::npos) break;
    }
}

ConsoleTestServer::~ConsoleTestServer() { Stop(); }

bool ConsoleTestServer::Start() {
    // Takes down what a failed earlier attempt left behind. On the first call the members are
    // still null and there is nothing to do.
    Stop();
    m_stopped = false;
    m_error.clear();
    const fs::path data = DataDir();
    Root();
    std::error_code ec;
    // The error code keeps a failed removal from throwing. The log lies in this directory too, so
    // a new server begins without the old records.
    if (!m_options.keepDataDir) fs::remove_all(data, ec);
    fs::create_directories(data / "logs");
    for (const auto& [name, content] : m_options.dataFiles) {
        fs::create_directories((data / name).parent_path());
        WriteFile(data / name, content);
    }

    m_log = std::make_unique<CKvLocalizedLogFile>(&GetLocalizer());
    m_log->initlog(Utf8ToWide(LogFile().string()),
                   CKvLoggerConfiguration(KvLogInfo, CKvLoggerConfiguration::kDefaultFormat));
    // The logger gets a plain pointer while m_log keeps the ownership, so Stop has to take it back
    // before the log is destroyed.
    CKvLogger::setInstance(m_log.get());

    // The two choices are independent and may give the same port, hence the loop. A port is known
    // to be free just at this moment; the constructor's retry covers one taken before the bind.
    m_syncPort = kvtest::FreeLoopbackPort();
    m_asyncPort = kvtest::FreeLoopbackPort();
    while (m_asyncPort == m_syncPort) m_asyncPort = kvtest::FreeLoopbackPort();
    m_config = std::make_unique<CServerServiceConfig>(Utf8ToWide((data / "vek.conf").string()));
    m_config->manual_set(L"communication", L"ip", L"127.0.0.1");
    m_config->manual_set(L"server.communication", L"port", std::to_wstring(m_syncPort));
    m_config->manual_set(L"server.communication", L"soapasync", std::to_wstring(m_asyncPort));
    // Set after the values above, so a test can replace the address or a port as well as add
    // settings.
    for (const ConfigValue& value : m_options.config) m_config->manual_set(value.section, value.key, value.value);
    m_config->saveToFile();

    try {
        // AllowEmpty because an emptied directory holds no accounts yet. The administrator must be
        // stored before the manager starts; a kept directory already has the account from the
        // previous run.
        CAccountRepository accounts(Utf8ToWide(data.string()), nullptr, nullptr,
                                    CAccountRepository::LoadMode::AllowEmpty);
        if (!m_options.keepDataDir)
            accounts.AddAccount(Utf8ToWide(kAdminName), L"All", Utf8ToWide(m_options.adminPassword));

        m_manager = std::make_unique<CKvSessionManager>(*m_config);
        m_manager->Start();
        // Interface() stays null in this case, and nothing listens on the two chosen ports.
        if (!m_options.startInterface) return true;
        auto soapInterface = std::make_unique<CSoapInterface>(*m_manager);
        // The pointer is taken before ownership moves to the manager, so it is good just as long
        // as the manager lives. Handing the interface over before Init lets Stop find it even when
        // Init or Start fails.
        m_interface = soapInterface.get();
        m_manager->SetInterface(std::move(soapInterface));
        if (!m_interface->Init() || !m_interface->Start()) {
            m_error = "the SOAP interface could not be started";
            if (const Exception* e = m_interface->GetListenerException()) m_error += ": " + WideToUtf8(e->text());
            return false;
        }
        // Without this wait a client made right after the constructor could be refused. The second
        // wait is skipped when the first one fails.
        const bool listening = m_interface->GetSyncListener()->WaitListening(
                                   static_cast<int>(std::chrono::milliseconds(kListenLimit).count())) &&
                               m_interface->GetAsyncListener()->WaitListening(
                                   static_cast<int>(std::chrono::milliseconds(kListenLimit).count()));
        if (!listening) {
            m_error = "the listeners did not listen";
            if (const Exception* e = m_interface->GetListenerException()) m_error += ": " + WideToUtf8(e->text());
            return false;
        }
    } catch (const Exception& e) {
        // The constructor looks for "listen" in these texts as well, so an exception that mentions
        // it leads to another attempt.
        m_error = WideToUtf8(e.text());
        return false;
    } catch (const std::exception& e) {
        m_error = e.what();
        return false;
    }
    return true;
}

void ConsoleTestServer::Stop() {
    if (m_stopped) return;
    // Set before the work, so a second call, such as the destructor's after an explicit Stop,
    // returns at once.
    m_stopped = true;
    if (m_manager) {
        try {
            m_manager->Stop();
            if (IServerInterface* soapInterface = m_manager->GetInterface()) soapInterface->Stop();
            m_manager->Shutdown();
        } catch (const Exception& e) {
            // Reported instead of thrown, because the destructor comes through here. The remaining
            // steps of the block are skipped, but the manager is still destroyed below.
            ADD_FAILURE() << "stopping the server failed: " << WideToUtf8(e.text());
        }
        m_manager.reset();
    }
    m_interface = nullptr;
    if (m_log) {
        // A logger that someone else has installed meanwhile stays in place. Ours must be
        // withdrawn before the reset, or the process would keep a dangling pointer.
        if (&CKvLogger::instance() == m_log.get()) CKvLogger::setInstance(nullptr);
        m_log.reset();
    }
    // Released last, since the manager was constructed on this object.
    m_config.reset();
}

std::string ConsoleTestServer::Log() const { return ReadFile(LogFile()); }

bool ConsoleTestServer::LogHasMessage(uint32_t messageId) const {
    // Reports carry the message's text and, in their portable form, its id.
    if (LogContains(";[" + std::to_string(messageId) + "]")) return true;
    // Records without the portable form are found by their wording. The brackets in the first
    // search keep id 709 from matching 7097.
    const std::string text = MessageTextPrefix(messageId);
    // An empty text would be found in every log, so it must not count as a match.
    return !text.empty() && LogContains(text);
}

uint32_t ConsoleTestServer::AddAccount(const std::wstring& name, const std::wstring& password,
                                       const std::wstring& rights) {
    // Goes straight to the repository and needs no SOAP interface. After Stop there is no manager,
    // and the call throws.
    CAccountRepository* accounts = m_manager ? m_manager->GetAccountRepository() : nullptr;
    if (!accounts) throw std::runtime_error("the server has no account repository");
    CUserAccount account;
    account.m_userName = name;
    account.m_permissions.FromString(rights);
    return accounts->AddAccount(account, password, false);
}

void ConsoleTestServer::SetNodeRights(uint32_t nodeId, uint32_t userId, const std::wstring& rights) {
    CNodeContainer* container = m_manager ? m_manager->GetNodeContainer() : nullptr;
    if (!container) throw std::runtime_error("the server has no node tree");
    CNodeUserPermissions table;
    bool inherited = false;
    if (!container->GetNodeUserPermissions(nodeId, table, inherited)) throw std::runtime_error("unknown node");
    CUserPermissions set;
    set.FromString(rights);
    // Set returns false when the user has no entry yet, and Insert then makes one. The user's
    // earlier rights on the node are replaced, not extended, while the entries of others are
    // written back as read.
    if (!table.Set(userId, set)) table.Insert(userId, set);
    if (!container->SetNodeUserPermissions(nodeId, table)) throw std::runtime_error("the rights were not stored");
}

// ---- client -------------------------------------------------------------------

ConsoleClient::ConsoleClient(int port, const Tls& tls) {
    m_soap = KvSoapNewContext(SoapContextRole::Client);
    if (!m_soap) throw std::bad_alloc();
    soap_set_mode(m_soap, SOAP_IO_KEEPALIVE);
    soap_set_namespaces(m_soap, server_namespaces);
    // Positive gSOAP timeouts are seconds, so a server that hangs fails the call after a minute
    // instead of blocking the test.
    m_soap->recv_timeout = 60;
    m_soap->send_timeout = 60;
    m_endpoint = std::string(tls.enabled ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
    if (tls.enabled && SetupSSLClient(m_soap, "", "", tls.caFile, true, false) != SOAP_OK)
        throw std::runtime_error("the client's TLS could not be set up");
}

ConsoleClient::~ConsoleClient() {
    Disconnect();
    KvSoapFreeContext(m_soap);
}

int ConsoleClient::Login(const std::string& user, const std::string& password) {
    // Kept even when the login fails, because Relogin repeats whatever was tried last.
    m_user = user;
    m_password = password;
    Clean();
    unsigned int id = 0;
    const int status =
        soap_call_InitServer4(m_soap, endpoint(), "", const_cast<char*>("test"), const_cast<char*>(m_user.c_str()),
                              const_cast<char*>(m_password.c_str()), id);
    m_sessionId = status == SOAP_OK ? id : 0;
    return status;
}

int ConsoleClient::Relogin() {
    Disconnect();
    // Copies, because Login assigns to these members while it reads its arguments.
    const std::string user = m_user, password = m_password;
    // The session that a fault ended leaves the table right after the fault
    // was sent; until then the login finds it (7097).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = Login(user, password);
    // Just 7097 is worth waiting for; another fault is returned at once. With a pause of 50 ms
    // there are at most about 200 further tries in the 10 s.
    while (status != SOAP_OK && FaultHasMessage(7097) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Disconnect();
        status = Login(user, password);
    }
    return status;
}

int ConsoleClient::Reattach(uint32_t sessionId) {
    Clean();
    struct empty out {};
    const int status = soap_call_ReInitServer2(m_soap, endpoint(), "", sessionId, &out);
    // A refused call leaves the number of the earlier session in place.
    if (status == SOAP_OK) m_sessionId = sessionId;
    return status;
}

int ConsoleClient::FaultCode() const {
    int32_t code = 0;
    // A failure without a code in its detail, such as a refused connection, also gives kNoFault,
    // so test the call's status to tell success.
    if (m_soap->error == SOAP_OK || !GetSoapFaultCode(m_soap, code)) return kNoFault;
    return code;
}

std::string ConsoleClient::FaultText() const {
    if (m_soap->error == SOAP_OK) return std::string();
    const char** text = soap_faultstring(m_soap);
    return text && *text ? *text : std::string();
}

bool ConsoleClient::FaultHasMessage(uint32_t messageId) const {
    return FaultText().find("[" + std::to_string(messageId) + "]") != std::string::npos;
}

void ConsoleClient::Clean() {
    // C++ objects go first, then the remaining memory of the context, the order gSOAP requires.
    // Arrays and strings of the last reply are invalid afterwards, so copy them before.
    soap_destroy(m_soap);
    soap_end(m_soap);
}

void ConsoleClient::Disconnect() {
    soap_closesock(m_soap);
    // soap_closesock leaves a keep-alive connection open, so the socket has to be closed by force.
    soap_force_closesock(m_soap);
    Clean();
}

bool ConsoleClient::HasConnection() const { return soap_valid_socket(m_soap->socket); }

// ---- raw connection -------------------------------------------------------------

// ---- texts ----------------------------------------------------------------------

int FaultCodeOf(const std::string& response) {
    static const std::regex code("<errorcode>(-?[0-9]+)</errorcode>");
    std::smatch match;
    if (!std::regex_search(response, match, code)) return kNoFault;
    return std::stoi(match[1].str());
}

std::string ElementText(const std::string& response, const std::string& element) {
    // Attributes are allowed: <id xsi:type="xsd:int">7</id> gives "7" for "id". An element with
    // child elements does not match. The name becomes part of the expression, so it must not hold
    // characters special to one.
    const std::regex pattern("<" + element + "(?: [^>]*)?>([^<]*)</" + element + ">");
    std::smatch match;
    if (!std::regex_search(response, match, pattern)) return std::string();
    return match[1].str();
}

std::string InitServer4Body(const std::string& user, const std::string& password) {
    // The values go in unescaped, so a user or password with & or < has to be passed in its XML
    // form.
    return "<InitServer4><szFrontendVersion>test</szFrontendVersion><szUserName>" + user +
           "</szUserName><szUserPassword>" + password + "</szUserPassword></InitServer4>";
}

}  // namespace consoletest
