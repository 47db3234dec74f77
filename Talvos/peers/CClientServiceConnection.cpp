#include "peers/CClientServiceConnection.h"

#include "service/CKvLocalizedException.h"
#include "service/CLogFileRecord.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/ConfigValueForms.h"
#include "service/DimeCallbacks.h"
#include "service/FileTools.h"
#include "sessions/NodeWireRecords.h"
#include "sessions/ServerTaskRecords.h"
#include "sessions/WireConversions.h"

#include "DataTypes/CConfigTree.h"
#include "EnterpriseAgent.h"
#include "soapruntime/DimeStreams.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSsl.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <atomic>
#include <climits>
#include <cstring>

namespace {

// The longest agent URL the connection keeps (characters).
constexpr size_t kMaxEndpointLength = 259;
// Seconds used when a configured time-out is 0 or below (a negative value
// would be taken by the runtime as microseconds).
constexpr int32_t kDefaultAgentTimeout = 5;
constexpr int32_t kDefaultConnectTimeout = 10;
// Message: a file cannot be created or opened.
constexpr uint32_t kMessageFileOpenFailed = 7115;

// The settings of the agent channel's certificate check (section "soap").
constexpr wchar_t kSoapSection[] = L"soap";
constexpr wchar_t kAgentCaFileKey[] = L"agent_ca_file";
constexpr wchar_t kAgentSslVerifyKey[] = L"agent_ssl_verify";

int32_t AgentDefaultTimeout(const CServerServiceConfig& config) {
    const int32_t seconds = config.GetAgentDefaultTimeout();
    return seconds > 0 ? seconds : kDefaultAgentTimeout;
}

int32_t ConnectTimeout(const CServerServiceConfig& config) {
    const int32_t seconds = config.GetConnectTimeout();
    return seconds > 0 ? seconds : kDefaultConnectTimeout;
}

CKvLocalizedException ServerFileError(const std::wstring& path) {
    CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_SERVER), -1, nullptr, -1);
    e.ReportPortable(kMessageFileOpenFailed, path);
    return e;
}

// The last "\" or "/" of a path; npos when it has none.
size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

// A command item: one child named as the command, its children the
// parameters in order. False for any other shape.
bool CommandFromTree(const CConfigTree& tree, CommandRecord& command) {
    if (tree.GetChildren().size() != 1) return false;
    const auto& [name, entry] = *tree.GetChildren().begin();
    command.name = name;
    command.parameters.clear();
    for (const auto& [key, value] : entry->GetChildren()) command.parameters.push_back({key, value->GetString()});
    return true;
}

}  // namespace

ConfigurationRecord ConfigurationFromTree(const CConfigTree& tree) {
    ConfigurationRecord record;
    for (const auto& [sectionName, section] : tree.GetChildren()) {
        ConfigurationSectionRecord out;
        out.name = sectionName;
        out.label = sectionName;
        uint32_t position = 0;
        for (const auto& [key, value] : section->GetChildren()) {
            ConfigurationParameterRecord parameter;
            parameter.id = position++;
            parameter.type = 0;
            parameter.name = key;
            parameter.label = key;
            parameter.value = value->GetString();
            parameter.flags = 0;
            out.parameters.push_back(parameter);
        }
        record.sections.push_back(out);
    }
    return record;
}

namespace {

// The agent's configuration into the item: one child per section, one
// grandchild per parameter holding its value.
void ConfigurationToTree(const Configuration& wire, CConfigTree& tree) {
    ConfigurationRecord record;
    ConfigurationFromWire(wire, record);
    for (const ConfigurationSectionRecord& section : record.sections) {
        CConfigTree* node = tree.AddChild(section.name);
        for (const ConfigurationParameterRecord& parameter : section.parameters)
            node->AddChild(parameter.name, parameter.value);
    }
}

}  // namespace

// ---- CUrlFormatter ---------------------------------------------------------------

CUrlFormatter::CUrlFormatter(bool plainHttp, const std::wstring& host, uint32_t port)
    : m_plainHttp(plainHttp), m_host(host), m_port(port) {}

std::wstring CUrlFormatter::Format() const {
    std::wstring url = std::wstring(m_plainHttp ? L"http" : L"https") + L"://" + m_host;
    if (m_port != 0) url += L":" + std::to_wstring(m_port);
    return url;
}

void ClearSoapAttachmentState(struct soap* soap) {
    if (!soap) return;
    soap->user = nullptr;
    // All six streaming callbacks, and whatever the runtime additions kept
    // armed for them (an open target file is closed).
    DimeClearHooks(soap);
}

// ---- the connection ----------------------------------------------------------------

struct CClientServiceConnection::Impl {
    explicit Impl(const CServerServiceConfig& configuration)
        : proxy(KvSoapGetNamespaces() ? KvSoapGetNamespaces() : server_namespaces), config(configuration) {}

    std::wstring host;
    EnterpriseAgent proxy;
    std::string endpoint;
    const CServerServiceConfig& config;
    std::wstring guid;
    std::string header;
    // The SSL set-up's failure, reported by every call (empty: none).
    std::wstring sslFailure;
};

CClientServiceConnection::CClientServiceConnection(const CServerServiceConfig& config, const std::wstring& host,
                                                   uint32_t port, const std::wstring& agentGuid)
    : m_impl(std::make_unique<Impl>(config)) {
    Impl& impl = *m_impl;
    impl.guid = agentGuid;
    const bool useSsl = config.GetUseSsl();

    impl.host = host;
    impl.endpoint = WideToAnsi(CUrlFormatter(!useSsl, host, port).Format());
    if (impl.endpoint.size() > kMaxEndpointLength) impl.endpoint.resize(kMaxEndpointLength);
    impl.proxy.endpoint = impl.endpoint.c_str();

    struct soap* soap = impl.proxy.soap;
    // A plain-HTTP connection never uses an SSL context, and making one costs
    // more than a whole agent call: it is set up only for https.
    if (soap && useSsl) {
        // With SSL the agent's certificate is checked: the GUID and the
        // configurations must not go to whoever answers. Against
        // soap/agent_ca_file, the installation's own authority, whose
        // certificates must also name the host the agent is called at;
        // without it against the system's trusted authorities.
        // soap/agent_ssl_verify "false" turns the check off (logged).
        bool verify = useSsl;
        if (!ParseConfigBool(config.find_value(kSoapSection, kAgentSslVerifyKey), ConfigBool::UnlessFalse)) {
            verify = false;
            static std::atomic<bool> logged{false};
            if (!logged.exchange(true))
                KVLOG(KvLogWarning, L"soap/agent_ssl_verify is false: the certificates of the agents are not "
                                    L"checked, so the server may send agent GUIDs and configurations to another "
                                    L"program that answers at an agent's address.");
        }
        const std::string caFile = verify ? WideToUtf8(config.find_value(kSoapSection, kAgentCaFileKey)) : "";
        if (SetupSSLClient(soap, "", "", caFile, verify, verify && !caFile.empty()) != SOAP_OK) {
            const char* fault = soap_fault_string(soap);
            impl.sslFailure = L"The SSL set-up of the connection to the agent failed" +
                              (fault && *fault ? L": " + Utf8ToWide(fault) : std::wstring());
            KVLOG(KvLogError, impl.sslFailure << L" (" << AnsiToWide(impl.endpoint) << L")");
        }
    }
    SetTimeouts(-1, true);
    impl.header = WideToUtf8(agentGuid);
    impl.proxy.SetUserData(impl.header.c_str());
}

CClientServiceConnection::~CClientServiceConnection() = default;

void CClientServiceConnection::SetTimeouts(int32_t n, bool keepConnectDefault) {
    struct soap* soap = m_impl->proxy.soap;
    if (!soap) return;
    int64_t seconds = n;
    if (n < 0) seconds = -static_cast<int64_t>(n) * AgentDefaultTimeout(m_impl->config);
    if (seconds > INT_MAX) seconds = INT_MAX;
    soap->recv_timeout = static_cast<int>(seconds);
    soap->send_timeout = static_cast<int>(seconds);
    soap->connect_timeout = keepConnectDefault ? ConnectTimeout(m_impl->config) : static_cast<int>(seconds);
}

void CClientServiceConnection::ThrowSoapError() {
    struct soap* soap = m_impl->proxy.soap;
    if (!soap || soap->error == SOAP_OK) return;
    // A transport or SSL failure gets its fault text here; an answered
    // fault keeps its own.
    soap_set_fault(soap);
    const char** faultString = soap_faultstring(soap);
    if (!faultString || !*faultString || !**faultString) return;
    CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_AGENT), soap->error, nullptr, -1);
    e.AssignSoapFault(soap, m_impl->endpoint.c_str());
    throw e;
}

const std::string& CClientServiceConnection::GetEndpoint() const { return m_impl->endpoint; }

struct soap* CClientServiceConnection::GetSoap() {
    return m_impl->proxy.soap;
}

// ---- the calling pattern ---------------------------------------------------------

namespace {

// Time-outs widened for one call (n 0: the current ones stay) and put back
// to the default afterwards, whatever the call's outcome.
class WidenedTimeouts {
public:
    WidenedTimeouts(CClientServiceConnection& connection, int32_t n) : m_connection(connection), m_active(n != 0) {
        if (m_active) m_connection.SetTimeouts(n, true);
    }
    ~WidenedTimeouts() { Reset(); }
    void Reset() {
        if (m_active) m_connection.SetTimeouts(-1, true);
        m_active = false;
    }
    WidenedTimeouts(const WidenedTimeouts&) = delete;
    WidenedTimeouts& operator=(const WidenedTimeouts&) = delete;

private:
    CClientServiceConnection& m_connection;
    bool m_active;
};

// The failed SSL set-up of a connection, as every call reports it.
[[noreturn]] void ThrowSslFailure(const std::wstring& failure, const std::string& endpoint) {
    CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_AGENT), -1, nullptr, -1);
    e.OnMessage(failure);
    e.component += L" (" + AnsiToWide(endpoint) + L")";
    throw e;
}

// Runs one proxy call with the time-outs of n (0: the current ones); on
// failure the time-outs are back at the default before ThrowSoapError.
template <class Call>
bool RunAgentCall(CClientServiceConnection& connection, const std::wstring& sslFailure, int32_t n, Call&& call) {
    if (!sslFailure.empty()) ThrowSslFailure(sslFailure, connection.GetEndpoint());
    WidenedTimeouts timeouts(connection, n);
    const int status = call();
    timeouts.Reset();
    if (status != SOAP_OK) {
        connection.ThrowSoapError();
        return false;
    }
    return true;
}

// Keeps the connection of the next calls open until the end of the scope
// or End; the socket is closed then.
class KeptAliveConnection {
public:
    explicit KeptAliveConnection(struct soap* soap) : m_soap(soap) {
        soap_set_omode(m_soap, SOAP_IO_KEEPALIVE);
        soap_set_imode(m_soap, SOAP_IO_KEEPALIVE);
    }
    ~KeptAliveConnection() {
        if (!m_ended) End();
        m_soap->keep_alive = 0;
        soap_closesock(m_soap);
    }
    // The next call is the connection's last one.
    void End() {
        soap_clr_omode(m_soap, SOAP_IO_KEEPALIVE);
        soap_clr_imode(m_soap, SOAP_IO_KEEPALIVE);
        m_ended = true;
    }
    KeptAliveConnection(const KeptAliveConnection&) = delete;
    KeptAliveConnection& operator=(const KeptAliveConnection&) = delete;

private:
    struct soap* m_soap;
    bool m_ended = false;
};

}  // namespace

// ---- probes ------------------------------------------------------------------------

bool CClientServiceConnection::GetInterfaceVersion() {
    if (!m_impl->sslFailure.empty()) return false;
    xsd__uint version = 0;
    return m_impl->proxy.getInterfaceVersion(version) == SOAP_OK;
}

bool CClientServiceConnection::IsAlive(uint32_t expected) {
    if (!m_impl->sslFailure.empty()) return false;
    xsd__uint id = 0;
    return m_impl->proxy.alive(id) == SOAP_OK && id == expected;
}

// ---- the connection's own operations -----------------------------------------------

bool CClientServiceConnection::GetOSVersionInfo(std::wstring& name, uint32_t& id) {
    OSVersionInfoResponse reply;
    if (!RunAgentCall(*this, m_impl->sslFailure, 0, [&] { return m_impl->proxy.getOSVersionInfo(reply); }))
        return false;
    name = WireToText(reply.return_.name);
    id = reply.return_.id;
    return true;
}

bool CClientServiceConnection::ListInstalledProducts(std::vector<BasicProductRecord>& products) {
    BasicProductArrayResponse reply;
    if (!RunAgentCall(*this, m_impl->sslFailure, -2, [&] { return m_impl->proxy.listsInstalledProducts(reply); }))
        return false;
    BasicProductArrayFromWire(reply.return_, products);
    return true;
}

bool CClientServiceConnection::GetProductVersions(std::vector<NodeVersionInfo>& versions) {
    VersionInfoArrayResponse reply;
    if (!RunAgentCall(*this, m_impl->sslFailure, -5, [&] { return m_impl->proxy.getProductVersions(reply); }))
        return false;
    if (reply.return_.array) VersionInfoFromWire(*reply.return_.array, versions);
    return true;
}

bool CClientServiceConnection::GetProductVersionInfo(uint32_t productId, std::vector<NodeVersionInfo>& versions) {
    VersionInfoArrayResponse reply;
    xsd__uint product = productId;
    if (!RunAgentCall(*this, m_impl->sslFailure, -5,
                      [&] { return m_impl->proxy.getProductVersionInfo(&product, reply); }))
        return false;
    if (reply.return_.array) VersionInfoFromWire(*reply.return_.array, versions);
    return true;
}

bool CClientServiceConnection::GetAllLogFilesList(std::vector<CLogFileRecord>& files) {
    LogFileArrayResponse reply;
    if (!RunAgentCall(*this, m_impl->sslFailure, -2, [&] { return m_impl->proxy.getAllLogFilesList(reply); }))
        return false;
    LogFileArrayFromWire(reply.return_, files);
    return true;
}

bool CClientServiceConnection::UpdateProduct(uint32_t productId, const std::wstring& updateUri) {
    xsd__uint product = productId;
    std::string uri = TextToWire(updateUri);
    struct empty out;
    return RunAgentCall(*this, m_impl->sslFailure, -2,
                        [&] { return m_impl->proxy.updateProduct(&product, uri.data(), &out); });
}

bool CClientServiceConnection::ExecuteFile(uint32_t productId, const std::wstring& subdirectory,
                                           const std::wstring& fileName, const std::wstring& commandLine) {
    xsd__uint product = productId;
    std::string directory = TextToWire(subdirectory);
    std::string name = TextToWire(fileName);
    std::string line = TextToWire(commandLine);
    struct empty out;
    return RunAgentCall(*this, m_impl->sslFailure, -2, [&] {
        return m_impl->proxy.executeFile(&product, directory.data(), name.data(), line.data(), &out);
    });
}

bool CClientServiceConnection::GetFile(uint32_t productId, const std::wstring& remoteName,
                                       const std::wstring& localDirectory, std::wstring& localPath) {
    struct soap* soap = m_impl->proxy.soap;
    const std::wstring name = GetFileName(remoteName);
    localPath = localDirectory;
    if (!localPath.empty() && localPath.back() != L'/' && localPath.back() != L'\\') localPath += L'/';
    localPath += name;
    // A name that is no file of the directory ("", ".", "..") is never
    // created; nothing is asked of the agent then.
    if (!soap || name.empty() || name == L"." || name == L"..") {
        if (soap) vCleanupSoapData(soap);
        throw ServerFileError(localPath);
    }
    try {
        DimeReceiveToFile(soap, WideToUtf8(localPath));
    } catch (const Exception& e) {
        KVLOG(KvLogDebug, L"The download target cannot be created: " << e.text());
        vCleanupSoapData(soap);
        throw ServerFileError(localPath);
    }
    xsd__uint product = productId;
    std::string remote = TextToWire(remoteName);
    Agent__getFileResponse reply;
    const int status = m_impl->sslFailure.empty() ? m_impl->proxy.getFile(&product, remote.data(), reply) : SOAP_OK;
    // The armed file is closed here when no attachment took it over (and
    // the close callback has closed it when one did).
    ClearSoapAttachmentState(soap);
    if (!m_impl->sslFailure.empty()) ThrowSslFailure(m_impl->sslFailure, m_impl->endpoint);
    if (status != SOAP_OK) {
        ThrowSoapError();
        return false;
    }
    return true;
}

// ---- transfer operations of the jobs -----------------------------------------------

bool CClientServiceConnection::DoServerSync() {
    struct empty out;
    return RunAgentCall(*this, m_impl->sslFailure, 0, [&] { return m_impl->proxy.doServerSync(&out); });
}

bool CClientServiceConnection::SetTasks(const std::list<ServerTaskData>& tasks) {
    struct soap* soap = m_impl->proxy.soap;
    TaskArray wire;
    wire.array = nullptr;
    if (soap) ServerTaskListToWire(soap, ServerTaskList(tasks.begin(), tasks.end()), wire);
    struct empty out;
    return RunAgentCall(*this, m_impl->sslFailure, 0, [&] { return m_impl->proxy.setTasks(&wire, &out); });
}

bool CClientServiceConnection::CommandProduct(uint32_t productId, const CommandRecord& command) {
    Command wire;
    CommandToWire(command, wire);
    xsd__uint product = productId;
    struct empty out;
    return RunAgentCall(*this, m_impl->sslFailure, 180,
                        [&] { return m_impl->proxy.commandProduct(&product, &wire, &out); });
}

bool CClientServiceConnection::SendCommand(uint32_t productId, const CConfigTree& command) {
    CommandRecord record;
    if (!CommandFromTree(command, record)) return false;
    return CommandProduct(productId, record);
}

bool CClientServiceConnection::GetProductConfig(uint32_t productId, CConfigTree& configuration) {
    ConfigurationResponse reply;
    xsd__uint product = productId;
    if (!RunAgentCall(*this, m_impl->sslFailure, -5, [&] { return m_impl->proxy.getProductConfig(&product, reply); }))
        return false;
    ConfigurationToTree(reply.return_, configuration);
    return true;
}

bool CClientServiceConnection::SetProductConfig(uint32_t productId, const CConfigTree& configuration) {
    struct soap* soap = m_impl->proxy.soap;
    if (!soap) return false;
    Configuration wire;
    wire.sections = nullptr;
    ConfigurationToWire(soap, ConfigurationFromTree(configuration), wire);
    xsd__uint product = productId;
    struct empty out;
    return RunAgentCall(*this, m_impl->sslFailure, -8,
                        [&] { return m_impl->proxy.setProductConfig(&product, &wire, &out); });
}

bool CClientServiceConnection::InstallProduct(uint32_t productId, const CConfigTree& setup,
                                              const CConfigTree& configuration) {
    struct soap* soap = m_impl->proxy.soap;
    if (!soap) return false;
    Configuration installConfig;
    installConfig.sections = nullptr;
    ConfigurationToWire(soap, ConfigurationFromTree(setup), installConfig);
    Configuration productConfig;
    productConfig.sections = nullptr;
    ConfigurationToWire(soap, ConfigurationFromTree(configuration), productConfig);
    xsd__uint product = productId;
    struct empty out;
    return RunAgentCall(*this, m_impl->sslFailure, 300,
                        [&] { return m_impl->proxy.installProduct(&product, &installConfig, &productConfig, &out); });
}

bool CClientServiceConnection::InstallProductSetupOnly(uint32_t productId, const CConfigTree& setup) {
    return InstallProduct(productId, setup, CConfigTree());
}

bool CClientServiceConnection::UninstallProduct(uint32_t productId, const CConfigTree& setup) {
    struct soap* soap = m_impl->proxy.soap;
    if (!soap) return false;
    Configuration installConfig;
    installConfig.sections = nullptr;
    ConfigurationToWire(soap, ConfigurationFromTree(setup), installConfig);
    xsd__uint product = productId;
    struct empty out;
    return RunAgentCall(*this, m_impl->sslFailure, 300,
                        [&] { return m_impl->proxy.uninstallProduct(&product, &installConfig, &out); });
}

bool CClientServiceConnection::CopyFiles(uint32_t productId, const std::vector<std::wstring>& files,
                                         const std::wstring& program, const std::wstring& parameters) {
    struct soap* soap = m_impl->proxy.soap;
    if (!soap) return false;
    ClearSoapAttachmentState(soap);

    std::wstring subdirectory;
    std::wstring programName = program;
    if (const size_t at = LastSeparator(program); at != std::wstring::npos) {
        subdirectory = program.substr(0, at);
        programName = program.substr(at + 1);
    }
    std::string directory = TextToWire(subdirectory);
    xsd__uint product = productId;

    for (const std::wstring& file : files) {
        const size_t at = LastSeparator(file);
        std::string name = TextToWire(at == std::wstring::npos ? file : file.substr(at + 1));
        // The agent arms the connection of Agent:setupDimeWrite for the
        // attachment of the next request: both go over one connection.
        KeptAliveConnection connection(soap);
        struct empty out;
        if (!RunAgentCall(*this, m_impl->sslFailure, 300,
                          [&] { return m_impl->proxy.setupDimeWrite(&product, name.data(), directory.data(), &out); }))
            return false;
        connection.End();
        xsd__base64Binary attachment;
        try {
            DimeSendFile(soap, attachment, WideToUtf8(file), "application/octet-stream", nullptr);
        } catch (const Exception& e) {
            KVLOG(KvLogDebug, L"The file to copy cannot be opened: " << e.text());
            throw ServerFileError(file);
        }
        struct AttachmentCleared {
            struct soap* soap;
            ~AttachmentCleared() { ClearSoapAttachmentState(soap); }
        } cleared{soap};
        const bool sent = RunAgentCall(*this, m_impl->sslFailure, -2,
                                       [&] { return m_impl->proxy.installFile(&product, &attachment, &out); });
        if (!sent) return false;
    }
    if (programName.empty()) return true;
    return ExecuteFile(productId, subdirectory, programName, parameters);
}

bool CClientServiceConnection::QueryAgentNodeInfo(std::vector<NodeProductStatus>& products) {
    std::vector<ProductStatus> reply;
    if (!RunAgentCall(*this, m_impl->sslFailure, -2, [&] { return m_impl->proxy.getProductStatus(reply); }))
        return false;
    ProductStatusArrayFromWire(reply, products);
    return true;
}

bool CClientServiceConnection::QueryProductStatus(uint32_t productId, std::vector<NodeModuleStatus>& modules) {
    std::vector<ModuleStatus> reply;
    xsd__uint product = productId;
    if (!RunAgentCall(*this, m_impl->sslFailure, -2, [&] { return m_impl->proxy.getModuleStatus(&product, reply); }))
        return false;
    ModuleStatusArrayFromWire(reply, modules);
    return true;
}
