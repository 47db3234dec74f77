#include "CServerConnection.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "PermissionCatalogue.h"
#include "mmc/MmcTypes.h"

#include "DataTypes/CConfigTree.h"
#include "KvCommon/CXmlStorage.h"
#include "Namespaces.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapFault.h"
#include "soapruntime/SoapSsl.h"

#include "enterpriseH.h"

#include <cstring>
#include <cwctype>
#include <filesystem>
#include <utility>

namespace {

constexpr int32_t kNoBoxBit = 0x20000000;
constexpr int32_t kServerCaptionBit = 0x40000000;
constexpr const char* kFrontendVersion = "6.0.0";

char* Text(const std::string& text) { return const_cast<char*>(text.c_str()); }

bool IsTransportFailure(int error) {
    return error == SOAP_EOF || error == SOAP_TCP_ERROR || error == SOAP_SSL_ERROR || error == SOAP_UDP_ERROR ||
           error == SOAP_HTTP_ERROR || error == SOAP_ZLIB_ERROR || error == SOAP_NO_DATA || error == SOAP_EOM;
}

bool IsClientFault(struct soap* soap) {
    if (soap->error != SOAP_FAULT && soap->error != SOAP_CLI_FAULT) return false;
    const char* const* code = soap_faultcode(soap);
    if (!code || !*code) return soap->error == SOAP_CLI_FAULT;
    return std::strstr(*code, "Client") != nullptr;
}

// A readable text of the runtime's failure without fault record.
std::wstring TransportText(struct soap* soap) {
    std::string text;
    FormatSoapFault(soap, text);
    return Utf8ToWide(text);
}

// A bytes attachment parsed into a configuration tree.
bool ParseTree(const unsigned char* data, int size, CConfigTree& tree) {
    if (!data || size <= 0) return false;
    CConfigTree parsed;
    if (!CXmlStorage::LoadFromBuffer(parsed, reinterpret_cast<const char*>(data), static_cast<size_t>(size)))
        return false;
    tree = std::move(parsed);
    return true;
}

}  // namespace

CServerConnection::CServerConnection(ServerConnectionSettings settings) : m_settings(std::move(settings)) {}

CServerConnection::~CServerConnection() {
    Logoff();
    std::lock_guard<std::mutex> lock(m_mutex);
    KvSoapFreeContext(m_soap);
    m_soap = nullptr;
}

std::string CServerConnection::Endpoint(int port) const {
    return std::string(m_settings.useSsl ? "https" : "http") + "://" + m_settings.host + ":" + std::to_string(port) +
           "/";
}

bool CServerConnection::Setup(std::wstring& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_soap) return true;
    m_soap = KvSoapNewContext(SoapContextRole::Client);
    if (!m_soap) {
        error = L"out of memory";
        return false;
    }
    m_endpoint = Endpoint(m_settings.syncPort);
    if (!PrepareContext(m_soap, m_settings, m_settings.connectTimeoutSeconds, error)) {
        KvSoapFreeContext(m_soap);
        m_soap = nullptr;
        return false;
    }
    return true;
}

bool CServerConnection::PrepareContext(struct soap* soap, const ServerConnectionSettings& settings, int ioTimeout,
                                       std::wstring& error) {
    soap_set_mode(soap, SOAP_IO_KEEPALIVE);
    soap_set_namespaces(soap, server_namespaces);
    soap->connect_timeout = settings.connectTimeoutSeconds;
    soap->send_timeout = ioTimeout;
    soap->recv_timeout = ioTimeout;
    if (!settings.proxyHost.empty()) {
        soap->proxy_host = soap_strdup(soap, settings.proxyHost.c_str());
        soap->proxy_port = settings.proxyPort;
        if (!settings.proxyUser.empty()) {
            soap->proxy_userid = soap_strdup(soap, settings.proxyUser.c_str());
            soap->proxy_passwd = soap_strdup(soap, settings.proxyPassword.c_str());
        }
    }
    if (!settings.useSsl) return true;
    std::error_code ec;
    if (settings.serverAuth && !std::filesystem::exists(settings.caFile, ec)) {
        error = FormatText(MSG_TLS_REFUSED, {Utf8ToWide(settings.caFile), L"the file does not exist"});
        return false;
    }
    if (SetupSSLClient(soap, "", "", settings.serverAuth ? settings.caFile : std::string(), settings.serverAuth,
                       settings.serverAuth && settings.commonNameCheck) != SOAP_OK) {
        error = FormatText(MSG_TLS_REFUSED, {Utf8ToWide(settings.caFile), TransportText(soap)});
        return false;
    }
    return true;
}

void CServerConnection::DescribeFault(struct soap* soap, const ServerConnectionSettings& settings, int port,
                                      std::wstring& text, int32_t& code, bool& serverFault) {
    code = 0;
    serverFault = false;
    text.clear();
    if (!soap) {
        text = FormatText(MSG_FAULT_WITHOUT_RECORD);
        return;
    }
    const std::wstring where = Utf8ToWide(settings.host) + L":" + std::to_wstring(port);
    if (IsTransportFailure(soap->error)) {
        if (soap->error == SOAP_SSL_ERROR)
            text = FormatText(MSG_TLS_REFUSED, {Utf8ToWide(settings.caFile), TransportText(soap)});
        else
            text = FormatText(MSG_SERVER_UNREACHABLE, {where, TransportText(soap)});
        code = soap->error;
        return;
    }
    if (!soap->fault) {
        text = FormatText(MSG_FAULT_WITHOUT_RECORD);
        return;
    }
    serverFault = true;
    GetSoapFaultCode(soap, code);
    const char* faultString = soap_fault_string(soap);
    if (!faultString || !*faultString) {
        text = FormatText(MSG_FAULT_WITHOUT_TEXT);
        return;
    }
    text = TranslateText(Utf8ToWide(faultString));
    // A detail other than the code is worth showing.
    const char* detail = soap_fault_detail(soap);
    if (detail && *detail && !std::strstr(detail, "errorcode")) text += L"\n" + Utf8ToWide(detail);
}

int32_t CServerConnection::HandleSoapFault(struct soap* soap) {
    std::wstring text;
    int32_t code = 0;
    bool serverFault = false;
    DescribeFault(soap, m_settings, m_settings.syncPort, text, code, serverFault);
    m_lastError = text;
    KVLOG(KvLogInfo, L"The server request failed (code " << code << L"): " << text);
    // The flag bits mark positive codes; a negative code (-1, "not
    // available yet") is a plain failure that the user must see.
    const bool flagged = code > 0;
    if (!(flagged && (code & kNoBoxBit))) {
        const uint32_t caption =
            (flagged && (code & kServerCaptionBit)) ? MSG_SERVER_ERROR_CAPTION : MSG_ERROR_CAPTION;
        ShowMessageBox(0, text, FormatText(caption), MB_OK | MB_ICONWARNING);
    }
    return code > 0 ? (code & ~kServerCaptionBit) : code;
}

void CServerConnection::ReportLocked(struct soap* soap, bool silent) {
    if (silent) {
        std::wstring text;
        int32_t code = 0;
        bool serverFault = false;
        DescribeFault(soap, m_settings, m_settings.syncPort, text, code, serverFault);
        m_lastError = text;
        KVLOG(KvLogInfo, L"The server request failed (code " << code << L"): " << text);
        return;
    }
    HandleSoapFault(soap);
}

bool CServerConnection::Login(const std::wstring& user, const std::wstring& password) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_soap) return false;
    if (m_loggedIn) return true;
    m_lastError.clear();
    const std::string name = WideToUtf8(user);
    const std::string secret = WideToUtf8(password);
    if (!m_settings.useSsl && m_settings.host.rfind("127.", 0) != 0 && m_settings.host != "localhost" &&
        m_settings.host != "::1")
        KVLOG(KvLogWarning, FormatText(MSG_CLEAR_TEXT_CONNECTION, {Utf8ToWide(m_settings.host)}));
    unsigned int sessionId = 0;
    int status = SOAP_OK;
    // Older servers do not know the newer login: they answer a client fault.
    for (int form = 4; form >= 1; --form) {
        vCleanupSoapData(m_soap);
        sessionId = 0;
        if (form == 4) {
            status = soap_call_InitServer4(m_soap, m_endpoint.c_str(), "", Text(kFrontendVersion), Text(name),
                                           Text(secret), sessionId);
        } else if (form == 3) {
            status = soap_call_InitServer3(m_soap, m_endpoint.c_str(), "", Text(name), Text(secret), sessionId);
        } else if (form == 2) {
            status = soap_call_InitServer2(m_soap, m_endpoint.c_str(), "", Text(name), Text(secret), sessionId);
        } else {
            unsigned int errorCode = 0;
            status = soap_call_InitServer(m_soap, m_endpoint.c_str(), "", Text(name), Text(secret), errorCode);
            if (status == SOAP_OK && errorCode != 0) {
                KVLOG(KvLogInfo, L"The old login form was refused with code " << errorCode);
                return false;
            }
        }
        if (status == SOAP_OK || !IsClientFault(m_soap)) break;
        KVLOG(KvLogInfo, L"The server does not know login form " << form << L"; trying an older one");
    }
    if (status != SOAP_OK) {
        int32_t code = 0;
        GetSoapFaultCode(m_soap, code);
        if (code == 30020 || code == 30021) {
            // Refusals the server marks for the console: one box with the
            // console's explanation and the server's text.
            std::wstring text;
            int32_t ignored = 0;
            bool serverFault = false;
            DescribeFault(m_soap, m_settings, m_settings.syncPort, text, ignored, serverFault);
            m_lastError = FormatText(code == 30020 ? MSG_LOGIN_REFUSED_30020 : MSG_LOGIN_REFUSED_30021, {text});
            KVLOG(KvLogInfo, L"The login was refused (code " << code << L"): " << m_lastError);
            ShowMessageBox(0, m_lastError, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        } else {
            HandleSoapFault(m_soap);
        }
        soap_closesock(m_soap);
        return false;
    }
    m_sessionId = sessionId;
    m_loggedIn = true;
    m_soap->send_timeout = kSoapIoTimeout;
    m_soap->recv_timeout = kSoapIoTimeout;
    vCleanupSoapData(m_soap);
    KVLOG(KvLogInfo, L"Logged in to " << Utf8ToWide(m_endpoint) << L" as " << user << L", session " << sessionId);
    return true;
}

bool CServerConnection::Logoff() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loggedIn || !m_soap) return false;
    vCleanupSoapData(m_soap);
    EnsureAttachedLocked();
    unsigned int errorCode = 0;
    const int status = soap_call_DeInitServer(m_soap, m_endpoint.c_str(), "", errorCode);
    m_loggedIn = false;
    const bool ok = status == SOAP_OK && errorCode == 0;
    if (status != SOAP_OK)
        ReportLocked(m_soap, true);
    else if (errorCode != 0)
        KVLOG(KvLogInfo, L"The log-off answered code " << errorCode);
    soap_closesock(m_soap);
    vCleanupSoapData(m_soap);
    KVLOG(KvLogInfo, L"Logged off from session " << m_sessionId);
    return ok;
}

bool CServerConnection::EnsureAttachedLocked() {
    if (soap_valid_socket(m_soap->socket)) return true;
    // The server closed the connection: join the session on a new one.
    struct empty out;
    const int status = soap_call_ReInitServer2(m_soap, m_endpoint.c_str(), "", m_sessionId, &out);
    ++m_reattachCount;
    if (status != SOAP_OK) return false;
    vCleanupSoapData(m_soap);
    return true;
}

template <class Call>
bool CServerConnection::Run(const char* operation, Call&& call, bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loggedIn || !m_soap) return false;
    vCleanupSoapData(m_soap);
    const bool reused = soap_valid_socket(m_soap->socket);
    if (!EnsureAttachedLocked()) {
        ReportLocked(m_soap, silent);
        return false;
    }
    int status = call(m_soap, m_endpoint.c_str());
    if (status != SOAP_OK && reused && (status == SOAP_EOF || status == SOAP_TCP_ERROR)) {
        // The kept connection had gone idle and was closed by the server
        // before the request: re-attach and send it once more.
        soap_closesock(m_soap);
        vCleanupSoapData(m_soap);
        if (EnsureAttachedLocked()) status = call(m_soap, m_endpoint.c_str());
    }
    if (status != SOAP_OK) {
        KVLOG(KvLogDebug, L"Request " << Utf8ToWide(operation) << L" failed");
        ReportLocked(m_soap, silent);
        return false;
    }
    m_lastError.clear();
    return true;
}

bool CServerConnection::CheckResultCode(const char* operation, uint32_t code) {
    if (code == 0) return true;
    m_lastError = Utf8ToWide(operation) + L": " + std::to_wstring(code);
    KVLOG(KvLogInfo, L"The server answered " << Utf8ToWide(operation) << L" with code " << code);
    ShowMessageBox(0, FormatText(MSG_SERVER_REFUSED, {Utf8ToWide(operation), std::to_wstring(code)}),
                   FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
    return false;
}

bool CServerConnection::GetUserPermissions(CUserPermissions& permissions) {
    std::string text;
    if (!Run("GetUserPermissions",
             [&](struct soap* soap, const char* endpoint) { return soap_call_GetUserPermissions(soap, endpoint, "", text); }))
        return false;
    permissions.FromString(Utf8ToWide(text));
    return true;
}

bool CServerConnection::GetCurrentUserAccountID(uint32_t& accountId) {
    unsigned int id = 0;
    if (!Run("GetCurrentUserAccountID", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetCurrentUserAccountID(soap, endpoint, "", id);
        }))
        return false;
    accountId = id;
    return true;
}

template <class Response, class Call>
bool CServerConnection::FetchTree(const char* operation, CConfigTree& tree, Call&& call) {
    bool parsed = false;
    const bool ok = Run(operation, [&](struct soap* soap, const char* endpoint) {
        Response response;
        const int status = call(soap, endpoint, response);
        if (status == SOAP_OK) parsed = ParseTree(response.cSoapArray.__ptr, response.cSoapArray.__size, tree);
        return status;
    });
    if (ok && !parsed) {
        m_lastError = FormatText(MSG_BAD_REPLY, {Utf8ToWide(operation)});
        KVLOG(KvLogInfo, m_lastError);
        ShowMessageBox(0, m_lastError, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
    }
    return ok && parsed;
}

bool CServerConnection::GetNodeInfo(uint32_t nodeId, CConfigTree& tree) {
    return FetchTree<GetNodeInfoResponse>("GetNodeInfo", tree, [&](struct soap* soap, const char* endpoint, auto& r) {
        return soap_call_GetNodeInfo(soap, endpoint, "", nodeId, r);
    });
}

bool CServerConnection::GetGroupNodeChildren(uint32_t nodeId, CConfigTree& tree) {
    return FetchTree<GetGroupNodeChildrenResponse>(
        "GetGroupNodeChildren", tree,
        [&](struct soap* soap, const char* endpoint, auto& r) { return soap_call_GetGroupNodeChildren(soap, endpoint, "", nodeId, r); });
}

template <class Call>
bool CServerConnection::FetchText(const char* operation, std::wstring& out, Call&& call) {
    char* text = nullptr;
    if (!Run(operation, [&](struct soap* soap, const char* endpoint) { return call(soap, endpoint, text); }))
        return false;
    out = text ? Utf8ToWide(text) : std::wstring();
    return true;
}

bool CServerConnection::GetNodeName(uint32_t nodeId, std::wstring& name) {
    return FetchText("GetNodeName", name, [&](struct soap* soap, const char* endpoint, char*& text) {
        return soap_call_GetNodeName(soap, endpoint, "", nodeId, text);
    });
}

bool CServerConnection::InsertGroupNode(uint32_t parentId, const std::wstring& name, uint32_t& newNodeId) {
    const std::string text = WideToUtf8(name);
    CSoapNodeIDAndError result;
    if (!Run("InsertGroupNode", [&](struct soap* soap, const char* endpoint) {
            return soap_call_InsertGroupNode(soap, endpoint, "", parentId, Text(text), result);
        }))
        return false;
    if (!CheckResultCode("InsertGroupNode", result.ulErrorCode)) return false;
    newNodeId = result.ulNewNodeID;
    return true;
}

bool CServerConnection::DeleteNode(uint32_t nodeId) {
    unsigned int code = 0;
    if (!Run("DeleteNode",
             [&](struct soap* soap, const char* endpoint) { return soap_call_DeleteNode(soap, endpoint, "", nodeId, code); }))
        return false;
    return CheckResultCode("DeleteNode", code);
}

bool CServerConnection::RenameNode(uint32_t nodeId, const std::wstring& name) {
    const std::string text = WideToUtf8(name);
    unsigned int code = 0;
    if (!Run("RenameNode", [&](struct soap* soap, const char* endpoint) {
            return soap_call_RenameNode(soap, endpoint, "", nodeId, Text(text), code);
        }))
        return false;
    return CheckResultCode("RenameNode", code);
}

namespace {

UserAccountRecord FromWire(const CSoapUserAccount& wire) {
    UserAccountRecord record;
    record.accountId = wire.muiAccountID;
    record.name = Utf8ToWide(wire.mcName);
    record.realName = Utf8ToWide(wire.mcRealName);
    record.description = Utf8ToWide(wire.mcDescription);
    record.email = Utf8ToWide(wire.mcEmail);
    record.lastLogin = wire.mulLastLogin;
    record.disabled = wire.mbDisabled;
    record.permissions.FromString(Utf8ToWide(wire.mcUserPermissions));
    record.status = wire.meStatus;
    return record;
}

void ToWire(const UserAccountRecord& record, CSoapUserAccount& wire) {
    wire.muiAccountID = record.accountId;
    wire.mcName = WideToUtf8(record.name);
    wire.mcRealName = WideToUtf8(record.realName);
    wire.mcDescription = WideToUtf8(record.description);
    wire.mcEmail = WideToUtf8(record.email);
    wire.mulLastLogin = record.lastLogin;
    wire.mbDisabled = record.disabled;
    wire.mcUserPermissions = WideToUtf8(record.permissions.ToString());
    wire.meStatus = record.status;
}

}  // namespace

bool CServerConnection::GetUserAccounts(std::vector<UserAccountRecord>& accounts) {
    std::vector<UserAccountRecord> read;
    if (!Run("GetUserAccounts", [&](struct soap* soap, const char* endpoint) {
            CSoapUserAccountListResponse response;
            const int status = soap_call_GetUserAccounts(soap, endpoint, "", response);
            if (status == SOAP_OK && response.return_.list)
                for (const CSoapUserAccount& wire : *response.return_.list) read.push_back(FromWire(wire));
            return status;
        }))
        return false;
    accounts.insert(accounts.end(), read.begin(), read.end());
    return true;
}

bool CServerConnection::AddUserAccount(const UserAccountRecord& account, const std::wstring& password) {
    const std::string secret = WideToUtf8(password);
    return Run("AddUserAccount", [&](struct soap* soap, const char* endpoint) {
        CSoapUserAccount wire;
        ToWire(account, wire);
        struct empty out;
        return soap_call_AddUserAccount(soap, endpoint, "", &wire, Text(secret), &out);
    });
}

bool CServerConnection::ModifyUserAccount(uint32_t accountId, const UserAccountRecord& account) {
    return Run("ModifyUserAccount", [&](struct soap* soap, const char* endpoint) {
        CSoapUserAccount wire;
        ToWire(account, wire);
        struct empty out;
        return soap_call_ModifyUserAccount(soap, endpoint, "", accountId, &wire, &out);
    });
}

bool CServerConnection::DeleteUserAccount(uint32_t accountId) {
    return Run("DeleteUserAccount", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_DeleteUserAccount(soap, endpoint, "", accountId, &out);
    });
}

bool CServerConnection::SetAccountPassword(uint32_t accountId, const std::wstring& password) {
    const std::string secret = WideToUtf8(password);
    return Run("SetAccountPassword", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_SetAccountPassword(soap, endpoint, "", accountId, Text(secret), &out);
    });
}

bool CServerConnection::SetCurrentUserPassword(const std::wstring& oldPassword, const std::wstring& newPassword) {
    const std::string oldSecret = WideToUtf8(oldPassword);
    const std::string newSecret = WideToUtf8(newPassword);
    unsigned int code = 0;
    if (!Run("SetCurrentUserPassword", [&](struct soap* soap, const char* endpoint) {
            return soap_call_SetCurrentUserPassword(soap, endpoint, "", Text(oldSecret), Text(newSecret), code);
        }))
        return false;
    return CheckResultCode("SetCurrentUserPassword", code);
}

bool CServerConnection::HasNodesPermission(const std::vector<uint32_t>& nodeIds, const std::wstring& permission) {
    if (nodeIds.empty()) return false;
    std::string text;
    if (!Run("GetNodesPermissions", [&](struct soap* soap, const char* endpoint) {
            std::vector<unsigned int> ids(nodeIds.begin(), nodeIds.end());
            return soap_call_GetNodesPermissions(soap, endpoint, "", ids, text);
        }))
        return false;
    CUserPermissions permissions;
    permissions.FromString(Utf8ToWide(text));
    return permissions.HasPermission(permission);
}

bool CServerConnection::GetServerVersionInfo(CModuleVersionRecord& version) {
    return Run("GetServerVersionInfo", [&](struct soap* soap, const char* endpoint) {
        VersionInfo info;
        const int status = soap_call_GetServerVersionInfo(soap, endpoint, "", info);
        if (status == SOAP_OK) {
            version.componentName = Utf8ToWide(info.componentName);
            version.version = Utf8ToWide(info.version);
            version.details = Utf8ToWide(info.details);
            version.productId = info.progid;
        }
        return status;
    });
}

bool CServerConnection::GetFrontendWarnings(std::vector<std::wstring>& warnings) {
    std::vector<std::string> texts;
    if (!Run("GetFrontendWarnings", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetFrontendWarnings(soap, endpoint, "", texts);
        }))
        return false;
    for (const std::string& text : texts) warnings.push_back(TranslateText(Utf8ToWide(text)));
    return true;
}

bool CServerConnection::GetGuxs(std::vector<std::wstring>& names) {
    std::vector<std::wstring> read;
    if (!Run("GetGuxs", [&](struct soap* soap, const char* endpoint) {
            std::vector<std::string>* servers = nullptr;
            const int status = soap_call_GetGuxs(soap, endpoint, "", servers);
            if (status == SOAP_OK && servers)
                for (const std::string& name : *servers) read.push_back(Utf8ToWide(name));
            return status;
        }))
        return false;
    names.insert(names.end(), read.begin(), read.end());
    return true;
}

bool CServerConnection::GetVekDefaultGux(std::wstring& name) {
    return FetchText("GetVekDefaultGux", name, [&](struct soap* soap, const char* endpoint, char*& text) {
        return soap_call_GetVekDefaultGux(soap, endpoint, "", text);
    });
}

bool CServerConnection::RestartServer(int kind) {
    return Run("RestartServer", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_RestartServer(soap, endpoint, "", kind, &out);
    });
}

bool CServerConnection::SaveNodeDB() {
    return Run("SaveNodeDB", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_SaveNodeDB(soap, endpoint, "", &out);
    });
}

bool CServerConnection::GetAllSoftware(std::vector<console::CSoftwarePackageInfo>& packages) {
    std::string data;
    uint32_t code = 0;
    if (!Run("GetAllSoftware", [&](struct soap* soap, const char* endpoint) {
            CSoapDynamicByteArray result{};
            const int status = soap_call_GetAllSoftware(soap, endpoint, "", false, result);
            if (status == SOAP_OK) {
                code = static_cast<uint32_t>(result.ulError);
                if (result.pchData && result.__sizepchData > 0)
                    data.assign(reinterpret_cast<const char*>(result.pchData),
                                static_cast<size_t>(result.__sizepchData));
            }
            return status;
        }))
        return false;
    if (!CheckResultCode("GetAllSoftware", code)) return false;
    if (!console::ReadSoftwareList(data.data(), data.size(), packages)) {
        m_lastError = FormatText(MSG_BAD_REPLY, {L"GetAllSoftware"});
        KVLOG(KvLogInfo, m_lastError);
        ShowMessageBox(0, m_lastError, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

namespace {

// The option of a key when the section has it: "true" in any case, or "1"
// where allowed.
void ReadOption(const CConfigTree* section, const wchar_t* key, bool allowOne, bool& option) {
    const CConfigTree* value = section ? section->GetChild(key) : nullptr;
    if (!value) return;
    std::wstring text = value->GetString();
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    option = text == L"true" || (allowOne && text == L"1");
}

}  // namespace

static void RefreshOptions(const CConfigTree& tree, CServerConnection::ServerOptions& options) {
    const CConfigTree* general = tree.GetChild(L"server.general");
    ReadOption(general, L"enable_pull_sync", true, options.pullSync);
    ReadOption(general, L"minimize_refresh", true, options.minimizeRefresh);
    ReadOption(general, L"gux_automatic_package_sync", false, options.automaticPackageSync);
    ReadOption(general, L"manual_nodedb_save_enable", false, options.manualNodeDbSave);
}

bool CServerConnection::GetStaticConfig(int selector, CConfigTree& tree) {
    bool parsed = false;
    CConfigTree read;
    const bool ok = Run("GetStaticConfig", [&](struct soap* soap, const char* endpoint) {
        CCompleteConfigData response{};
        const int status = soap_call_GetStaticConfig(soap, endpoint, "", static_cast<unsigned int>(selector), response);
        if (status == SOAP_OK && response.mpcInheritableData)
            parsed = ParseTree(response.mpcInheritableData->mcCompleteData.pchData,
                               response.mpcInheritableData->mcCompleteData.__sizepchData, read);
        return status;
    });
    if (!ok) return false;
    if (!parsed) {
        m_lastError = FormatText(MSG_BAD_REPLY, {L"GetStaticConfig"});
        KVLOG(KvLogInfo, m_lastError);
        ShowMessageBox(0, m_lastError, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        return false;
    }
    tree = std::move(read);
    RefreshOptions(tree, m_options);
    return true;
}

bool CServerConnection::SetStaticConfig(int selector, const CConfigTree& tree) {
    if (!m_loggedIn) return false;
    std::string text;
    if (!CXmlStorage::SaveToString(tree, text)) return false;
    const bool ok = Run("SetStaticConfig", [&](struct soap* soap, const char* endpoint) {
        CSoapDynamicByteArray data{};
        data.pchData = reinterpret_cast<unsigned char*>(text.data());
        data.__sizepchData = static_cast<int>(text.size());
        struct empty out;
        return soap_call_SetStaticConfig(soap, endpoint, "", static_cast<unsigned int>(selector), &data, &out);
    });
    if (ok) RefreshOptions(tree, m_options);
    return ok;
}

bool CServerConnection::GetNodePath(uint32_t nodeId, std::vector<uint32_t>& path) {
    std::vector<unsigned int> ids;
    if (!Run("GetNodePath",
             [&](struct soap* soap, const char* endpoint) { return soap_call_GetNodePath(soap, endpoint, "", nodeId, ids); }))
        return false;
    path.assign(ids.begin(), ids.end());
    return true;
}

bool CServerConnection::GetNodeErrorStateInfo(uint32_t nodeId, uint32_t selector,
                                              std::vector<CErrorStateRecord>& records) {
    std::vector<CErrorStateRecord> converted;
    if (!Run("GetNodeErrorStateInfo", [&](struct soap* soap, const char* endpoint) {
            CSoapNodeErrorStateInfoListResponse reply;
            const int status = soap_call_GetNodeErrorStateInfo(soap, endpoint, "", std::vector<DWORD>{nodeId},
                                                               selector, reply);
            if (status == SOAP_OK && reply.return_.list) {
                for (const auto& entry : *reply.return_.list) {
                    CErrorStateRecord record;
                    record.errorId = entry.muiErrorID;
                    record.productId = entry.muiProductID;
                    record.errorText = Utf8ToWide(entry.mcErrorString);
                    record.level = static_cast<uint32_t>(entry.meErrorLevel);
                    record.creation = static_cast<uint32_t>(entry.mulErrorCreation);
                    record.nodeName = Utf8ToWide(entry.mcNodeName);
                    record.nodeId = entry.muiNodeID;
                    converted.push_back(std::move(record));
                }
            }
            return status;
        }))
        return false;
    records.insert(records.end(), converted.begin(), converted.end());
    return true;
}

bool CServerConnection::GetGroupComputerInfo(const std::vector<uint32_t>& groupIds,
                                             CGroupComputerInfoRecord& info) {
    CGroupComputerInfo reply;
    if (!Run(
            "GetGroupComputerInfo",
            [&](struct soap* soap, const char* endpoint) {
                std::vector<DWORD> ids(groupIds.begin(), groupIds.end());
                return soap_call_GetGroupComputerInfo(soap, endpoint, "", ids, reply);
            },
            true))
        return false;
    info.computerCount = reply.miComputerCount;
    info.onlineCount = reply.miComputerOnlineCount;
    info.products.clear();
    for (const auto& product : reply.mcGroupProductsInfo) info.products[product.mulProductID] = product.miInstallationCount;
    return true;
}

bool CServerConnection::GetNodeHostName(uint32_t nodeId, std::wstring& name) {
    return FetchText("GetNodeHostName", name, [&](struct soap* soap, const char* endpoint, char*& text) {
        return soap_call_GetNodeHostName(soap, endpoint, "", nodeId, text);
    });
}

bool CServerConnection::MoveNode(uint32_t nodeId, uint32_t newParentId) {
    unsigned int code = 0;
    if (!Run("MoveNode", [&](struct soap* soap, const char* endpoint) {
            return soap_call_MoveNode(soap, endpoint, "", nodeId, newParentId, code);
        }))
        return false;
    return CheckResultCode("MoveNode", code);
}

bool CServerConnection::GetGroupIPFilterString(uint32_t groupId, std::wstring& filter) {
    return FetchText("GetGroupIPFilterString", filter, [&](struct soap* soap, const char* endpoint, char*& text) {
        return soap_call_GetGroupIPFilterString(soap, endpoint, "", groupId, text);
    });
}

bool CServerConnection::SetGroupIPFilterString(uint32_t groupId, const std::wstring& filter) {
    const std::string text = WideToUtf8(filter);
    return Run("SetGroupIPFilterString", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_SetGroupIPFilterString(soap, endpoint, "", groupId, Text(text), &out);
    });
}

bool CServerConnection::ChangeNetworkSettings(uint32_t setting) {
    return Run("ChangeNetworkSettings", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_ChangeNetworkSettings(soap, endpoint, "", setting != 0, &out);
    });
}

bool CServerConnection::GetComputerInfoAsync(uint32_t nodeId, bool networkOrGroup) {
    unsigned int code = 0;
    if (!Run("GetComputerInfoAsync", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetComputerInfoAsync(soap, endpoint, "", nodeId, networkOrGroup, code);
        }))
        return false;
    return CheckResultCode("GetComputerInfoAsync", code);
}

bool CServerConnection::GetNetworkNodeChildrenAsync(uint32_t networkNodeId) {
    unsigned int code = 0;
    if (!Run("GetNetworkNodeChildrenAsync", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetNetworkNodeChildrenAsync(soap, endpoint, "", networkNodeId, code);
        }))
        return false;
    return CheckResultCode("GetNetworkNodeChildrenAsync", code);
}

bool CServerConnection::DeletePendingOp(uint32_t nodeId, uint32_t pendingOperationId) {
    return Run("DeletePendingOp", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_DeletePendingOp(soap, endpoint, "", nodeId, pendingOperationId, &out);
    });
}

bool CServerConnection::ExecuteTask(uint32_t nodeId, uint32_t taskId) {
    return Run("ExecuteTask", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_ExecuteTask(soap, endpoint, "", nodeId, taskId, &out);
    });
}

bool CServerConnection::DeleteTask(uint32_t nodeId, uint32_t taskId, bool serverOrAgentTask) {
    return Run("DeleteTask", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_DeleteTask(soap, endpoint, "", nodeId, taskId, serverOrAgentTask, &out);
    });
}

bool CServerConnection::DeleteReportTemplate(int32_t templateId) {
    return Run("DeleteReportTemplate", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_DeleteReportTemplate(soap, endpoint, "", templateId, &out);
    });
}

bool CServerConnection::RenameReportTemplate(int32_t templateId, const std::wstring& name) {
    const std::string text = WideToUtf8(name);
    return Run("RenameReportTemplate", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_RenameReportTemplate(soap, endpoint, "", templateId, Text(text), &out);
    });
}

bool CServerConnection::EvhostDeleteAllReports() {
    return Run("Evhost-DeleteAllReports", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_Evhost_DeleteAllReports(soap, endpoint, "", &out);
    });
}

bool CServerConnection::UpdateAll() {
    return Run("UpdateAll", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_UpdateAll(soap, endpoint, "", &out);
    });
}

bool CServerConnection::UpdateSoftware(uint32_t softwareId) {
    return Run("UpdateSoftware", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_UpdateSoftware(soap, endpoint, "", softwareId, &out);
    });
}

bool CServerConnection::UpdateServer() {
    return Run("UpdateServer", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_UpdateServer(soap, endpoint, "", &out);
    });
}

bool CServerConnection::SynchronizeGuxPackages(const std::wstring& mirror) {
    const std::string text = WideToUtf8(mirror);
    return Run("SynchronizeGuxPackages", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_SynchronizeGuxPackages(soap, endpoint, "", Text(text), &out);
    });
}

bool CServerConnection::GetGuxIsRunning(const std::wstring& mirror, bool& running) {
    const std::string text = WideToUtf8(mirror);
    bool answer = false;
    if (!Run("GetGuxIsRunning", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetGuxIsRunning(soap, endpoint, "", Text(text), answer);
        }))
        return false;
    running = answer;
    return true;
}

bool CServerConnection::GetVekFrontendUpdateUrl(std::wstring& url) {
    return FetchText("GetVekFrontendUpdateUrl", url, [&](struct soap* soap, const char* endpoint, char*& text) {
        return soap_call_GetVekFrontendUpdateUrl(soap, endpoint, "", text);
    });
}

bool CServerConnection::RemoveProductSettings(uint32_t softwareId) {
    return Run("RemoveProductSettings", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_RemoveProductSettings(soap, endpoint, "", softwareId, &out);
    });
}

bool CServerConnection::CopyProductSettings(uint32_t sourceSoftwareId, uint32_t targetSoftwareId) {
    return Run("CopyProductSettings", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_CopyProductSettings(soap, endpoint, "", sourceSoftwareId, targetSoftwareId, &out);
    });
}

bool CServerConnection::ResetErrorState(uint32_t nodeId, uint32_t productId, uint32_t errorId) {
    return Run("ResetErrorState", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_ResetErrorState(soap, endpoint, "", nodeId, productId, errorId, &out);
    });
}

namespace {

void AppendIds(const std::vector<DWORD>* ids, std::vector<uint32_t>& out) {
    if (ids) out.insert(out.end(), ids->begin(), ids->end());
}

}  // namespace

bool CServerConnection::GetNodesSoftwareInfo(const std::vector<uint32_t>& nodeIds, bool ignorePendingOps,
                                             CNodesSoftwareInfoRecord& info) {
    CNodesSoftwareInfoRecord read;
    unsigned long code = 0;
    if (!Run("GetNodesSoftwareInfo", [&](struct soap* soap, const char* endpoint) {
            CSoftwareInfoResponse reply{};
            const int status = soap_call_GetNodesSoftwareInfo(soap, endpoint, "",
                                                              std::vector<DWORD>(nodeIds.begin(), nodeIds.end()),
                                                              ignorePendingOps, reply);
            if (status == SOAP_OK) {
                code = reply.return_.ulError;
                AppendIds(reply.return_.mpcSoftwareNodesUnion, read.unionIds);
                AppendIds(reply.return_.mpcSoftwareNodesIntersection, read.intersection);
                AppendIds(reply.return_.mpcOsMatchingSoftware, read.osMatching);
                read.computerOnline = reply.return_.mbComputerOnline;
            }
            return status;
        }))
        return false;
    if (!CheckResultCode("GetNodesSoftwareInfo", static_cast<uint32_t>(code))) return false;
    info.unionIds.insert(info.unionIds.end(), read.unionIds.begin(), read.unionIds.end());
    info.intersection.insert(info.intersection.end(), read.intersection.begin(), read.intersection.end());
    info.osMatching.insert(info.osMatching.end(), read.osMatching.begin(), read.osMatching.end());
    info.computerOnline = read.computerOnline;
    return true;
}

bool CServerConnection::GetAutomaticUpdateModeNodeSettings(uint32_t nodeId, CAutomaticUpdateModeRecord& settings) {
    CAutomaticUpdateModeRecord read;
    int32_t faultCode = 0;
    const bool ok = Run("GetAutomaticUpdateModeNodeSettings", [&](struct soap* soap, const char* endpoint) {
        AutomaticUpdateModeSettings reply;
        const int status = soap_call_GetAutomaticUpdateModeNodeSettings(soap, endpoint, "", nodeId, reply);
        if (status == SOAP_OK) {
            read.inherit = reply.m_inherit;
            read.testModeActivated = reply.m_testModeActivated;
            read.useTestMode = reply.m_useTestMode;
            for (const std::string& name : reply.m_serverNames) read.serverNames.push_back(Utf8ToWide(name));
            read.selectedServer = Utf8ToWide(reply.m_selectedServer);
        } else if (soap->fault) {
            GetSoapFaultCode(soap, faultCode);
        }
        return status;
    });
    if (!ok) {
        if (faultCode != 1) return false;
        // Code 1: the node has no settings of its own to show; reported, but
        // the connection is not in a failure state.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastError.clear();
        return true;
    }
    settings = std::move(read);
    return true;
}

bool CServerConnection::SetAutomaticUpdateModeNodeSettings(uint32_t nodeId, bool inherit, bool useTestMode,
                                                           const std::wstring& selectedServer) {
    const std::string server = WideToUtf8(selectedServer);
    return Run("SetAutomaticUpdateModeNodeSettings", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_SetAutomaticUpdateModeNodeSettings(soap, endpoint, "", nodeId, inherit, useTestMode, server,
                                                            &out);
    });
}

bool CServerConnection::GetNodeUserPermissions(uint32_t nodeId, std::vector<CNodeUserPermissionRecord>& permissions,
                                               bool& inherited) {
    std::vector<CNodeUserPermissionRecord> read;
    bool readInherited = false;
    if (!Run("GetNodeUserPermissions", [&](struct soap* soap, const char* endpoint) {
            CSoapNodeUserPermissionListResponse reply{};
            const int status = soap_call_GetNodeUserPermissions(soap, endpoint, "", nodeId, reply);
            if (status == SOAP_OK) {
                readInherited = reply.return_.bIsInherited;
                if (reply.return_.list)
                    for (const CSoapNodeUserPermission& entry : *reply.return_.list)
                        read.push_back({entry.muiAccountID, Utf8ToWide(entry.mcNodeUserPermissions)});
            }
            return status;
        }))
        return false;
    PermissionCatalogue catalogue;
    GetNodePermissionCatalogue(catalogue);
    for (CNodeUserPermissionRecord& record : read) record.permissions = ExpandAllPermission(catalogue, record.permissions);
    permissions.insert(permissions.end(), read.begin(), read.end());
    inherited = readInherited;
    return true;
}

bool CServerConnection::SetNodeUserPermissions(uint32_t nodeId, const std::vector<CNodeUserPermissionRecord>& permissions,
                                               bool inherited) {
    return Run("SetNodeUserPermissions", [&](struct soap* soap, const char* endpoint) {
        std::vector<CSoapNodeUserPermission> entries;
        for (const CNodeUserPermissionRecord& record : permissions) {
            CSoapNodeUserPermission entry;
            entry.muiAccountID = record.accountId;
            entry.mcNodeUserPermissions = WideToUtf8(record.permissions);
            entries.push_back(std::move(entry));
        }
        CSoapNodeUserPermissionList list{};
        list.list = &entries;
        list.bIsInherited = inherited;
        struct empty out;
        return soap_call_SetNodeUserPermissions(soap, endpoint, "", nodeId, &list, &out);
    });
}
