/*
 * Carries the console's synchronous requests to the server over one kept SOAP connection. Setup
 * prepares the context, Login opens the session, and after that a request method wraps its
 * generated soap_call in a callback and hands it to Run, which locks the shared context,
 * re-attaches a dropped connection, repeats the call once where that helps and reports faults.
 * Callbacks copy what they need out of the context, because its data is valid no longer than the
 * lock. An error code inside a successful reply is a separate matter and goes through
 * CheckResultCode. Logoff, also reached from the destructor, ends the session.
 */
#include "CServerConnection.h"

#include "ConsoleMessageIds.h"
#include "CopyFilesMessageIds.h"
#include "CStaticNode.h"
#include "CAsyncChangeRouter.h"
#include "CWaitCursor.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "PermissionCatalogue.h"
#include "mmc/MmcTypes.h"

#include "ConfigurationConversions.h"
#include "DataTypes/CConfigTree.h"
#include "KvCommon/CXmlStorage.h"
#include "Namespaces.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"
#include "corlibw/Exception.h"
#include "soapruntime/DimeStreams.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapFault.h"
#include "soapruntime/SoapSsl.h"

#include "enterpriseH.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

// Flag inside a positive fault code that tells HandleSoapFault to show no message box. A code of
// 0x20000007 is still logged and kept in m_lastError, and the bit stays in the value
// HandleSoapFault returns.
constexpr int32_t kNoBoxBit = 0x20000000;
// Flag inside a positive fault code that selects MSG_SERVER_ERROR_CAPTION as the title of the box.
// HandleSoapFault strips it from its return value, so 0x40000005 comes back as 5.
constexpr int32_t kServerCaptionBit = 0x40000000;
// Sent with login form 4; the three older forms have no place for a version.
constexpr const char* kFrontendVersion = "6.0.0";

// The generated stubs take char* for text they just read. The pointer is the string's own buffer,
// so the string must outlive the call; that is why the methods below keep their converted texts in
// locals outside the callback, where a repeated call finds them too.
char* Text(const std::string& text) { return const_cast<char*>(text.c_str()); }

// Tells a broken or unusable connection from an answer of the server. DescribeFault asks this
// before it looks at the fault record, so these errors are worded as connection trouble and carry
// the runtime's error number as their code.
bool IsTransportFailure(int error) {
    return error == SOAP_EOF || error == SOAP_TCP_ERROR || error == SOAP_SSL_ERROR || error == SOAP_UDP_ERROR ||
           error == SOAP_HTTP_ERROR || error == SOAP_ZLIB_ERROR || error == SOAP_NO_DATA || error == SOAP_EOM;
}

// Recognises the answer of a server that does not understand the request, which LoginLocked takes
// as the sign to try an older login form. Errors that are no fault at all, such as a refused
// connection, give false, so they end the login at once.
bool IsClientFault(struct soap* soap) {
    if (soap->error != SOAP_FAULT && soap->error != SOAP_CLI_FAULT) return false;
    const char* const* code = soap_faultcode(soap);
    // Without a fault code string the runtime's error number decides alone.
    if (!code || !*code) return soap->error == SOAP_CLI_FAULT;
    // A substring test, because the code normally comes with a namespace prefix, as in
    // "SOAP-ENV:Client".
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
    // Absent or empty bytes count as a failed parse here. Replies in which an empty tree is
    // legitimate go through ParseOptionalTree instead.
    if (!data || size <= 0) return false;
    // Parsed into a tree of its own, so that the caller's tree keeps its content when the text
    // turns out to be unreadable.
    CConfigTree parsed;
    if (!CXmlStorage::LoadFromBuffer(parsed, reinterpret_cast<const char*>(data), static_cast<size_t>(size)))
        return false;
    tree = std::move(parsed);
    return true;
}

}  // namespace

// Stores the settings and opens nothing. Until Setup has created the context, Login and the
// request methods return false.
CServerConnection::CServerConnection(ServerConnectionSettings settings) : m_settings(std::move(settings)) {}

// Logoff comes before the lock because it takes the same mutex itself, and a std::mutex must not
// be locked twice by one thread. It does nothing when no session is open.
CServerConnection::~CServerConnection() {
    Logoff();
    // Waits for a request that another thread may still have running before the context under it
    // is freed.
    std::lock_guard<std::mutex> lock(m_mutex);
    KvSoapFreeContext(m_soap);
    m_soap = nullptr;
}

std::string CServerConnection::Endpoint(int port) const {
    return std::string(m_settings.useSsl ? "https" : "http") + "://" + m_settings.host + ":" + std::to_string(port) +
           "/";
}

// Creates the context once and leaves the network alone; the first connection is made by Login. A
// second call finds the context and returns true. After a failure m_soap is null again, so Setup
// can be called anew.
bool CServerConnection::Setup(std::wstring& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_soap) return true;
    m_soap = KvSoapNewContext(SoapContextRole::Client);
    if (!m_soap) {
        error = L"out of memory";
        return false;
    }
    m_endpoint = Endpoint(m_settings.syncPort);
    // The connect timeout serves as send and receive timeout as well until the login has
    // succeeded; LoginLocked then switches to kSoapIoTimeout. A server that accepts the connection
    // but does not answer therefore holds up the login no longer than an unreachable one would.
    if (!PrepareContext(m_soap, m_settings, m_settings.connectTimeoutSeconds, error)) {
        KvSoapFreeContext(m_soap);
        m_soap = nullptr;
        return false;
    }
    return true;
}

// Applies the settings to a context given by the caller and touches no member, so it works for any
// context and takes the I/O timeout as a parameter. On false, error holds the text for the user
// and the context stays the caller's to free.
bool CServerConnection::PrepareContext(struct soap* soap, const ServerConnectionSettings& settings, int ioTimeout,
                                       std::wstring& error) {
    // Keep-alive leaves the socket open between requests. RunLocked and EnsureAttachedLocked build
    // on this: an open socket means the connection is still attached to the session.
    soap_set_mode(soap, SOAP_IO_KEEPALIVE);
    soap_set_namespaces(soap, server_namespaces);
    soap->connect_timeout = settings.connectTimeoutSeconds;
    soap->send_timeout = ioTimeout;
    soap->recv_timeout = ioTimeout;
    if (!settings.proxyHost.empty()) {
        // The runtime's proxy fields are plain pointers, so the texts are copied into memory that
        // the context manages instead of pointing into the settings.
        soap->proxy_host = soap_strdup(soap, settings.proxyHost.c_str());
        soap->proxy_port = settings.proxyPort;
        // Proxy credentials are set when a user name is given; a password without a user name is
        // ignored.
        if (!settings.proxyUser.empty()) {
            soap->proxy_userid = soap_strdup(soap, settings.proxyUser.c_str());
            soap->proxy_passwd = soap_strdup(soap, settings.proxyPassword.c_str());
        }
    }
    if (!settings.useSsl) return true;
    std::error_code ec;
    // Checked ahead of the TLS setup to give the user a plain reason. With the error_code overload
    // a path that cannot be examined counts as missing rather than throwing.
    if (settings.serverAuth && !std::filesystem::exists(settings.caFile, ec)) {
        error = FormatText(MSG_TLS_REFUSED, {Utf8ToWide(settings.caFile), L"the file does not exist"});
        return false;
    }
    // With serverAuth off, an empty CA file is passed and the common-name check is off too,
    // whatever commonNameCheck says: the name is compared just when the certificate is verified.
    if (SetupSSLClient(soap, "", "", settings.serverAuth ? settings.caFile : std::string(), settings.serverAuth,
                       settings.serverAuth && settings.commonNameCheck) != SOAP_OK) {
        error = FormatText(MSG_TLS_REFUSED, {Utf8ToWide(settings.caFile), TransportText(soap)});
        return false;
    }
    return true;
}

// Turns the state a failed call left in the context into a text, a code and a mark for whether the
// server itself answered. It must run before the context is cleaned up, since the fault record
// lives there. The three results are reset first, so stale values of the caller do not survive. It
// has three outcomes: transport failure, failure without a fault record, and a server fault with
// its own code and text.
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
    // Transport failures go first because they come without an answer from the server: code
    // becomes the runtime's error number and serverFault stays false.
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
    // From here on the answer is known to come from the server, even if its fault turns out to
    // carry no text.
    serverFault = true;
    // code was set to 0 above, which is what remains if the fault yields no number.
    GetSoapFaultCode(soap, code);
    const char* faultString = soap_fault_string(soap);
    if (!faultString || !*faultString) {
        text = FormatText(MSG_FAULT_WITHOUT_TEXT);
        return;
    }
    // The server's text passes through TranslateText before it is shown, while the detail below is
    // appended untranslated on a line of its own.
    text = TranslateText(Utf8ToWide(faultString));
    // A detail other than the code is worth showing.
    const char* detail = soap_fault_detail(soap);
    // A detail containing "errorcode" is the carrier of the number and would just repeat it as
    // markup.
    if (detail && *detail && !std::strstr(detail, "errorcode")) text += L"\n" + Utf8ToWide(detail);
}

// Reports a failed request to the user: records it in m_lastError, logs it and shows a box unless
// the code forbids that. The caller holds m_mutex. When the request came through RunOffUiThread on
// the user-interface thread, the box is collected and appears after the call has ended, so no box
// waits for an answer while the lock is held.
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
    // Without the test for a positive code, -1 would have both flag bits set in two's complement
    // and its box would be suppressed. With it, -1 gives a box with the ordinary caption,
    // 0x20000007 gives none, and 0x40000005 gives one with the server caption.
    if (!(flagged && (code & kNoBoxBit))) {
        const uint32_t caption = (flagged && (code & kServerCaptionBit)) ? MSG_SERVER_ERROR_CAPTION : MSG_ERROR_CAPTION;
        ShowMessageBox(0, text, FormatText(caption), MB_OK | MB_ICONWARNING);
    }
    // Just the caption bit is removed; a caller that gets a value with kNoBoxBit still set can
    // tell that the user has seen nothing.
    return code > 0 ? (code & ~kServerCaptionBit) : code;
}

// The one exit for failed requests. Silent keeps the same record and log line but shows no box,
// which suits requests the user did not start and the log-off in the destructor. As the name says,
// the caller already holds m_mutex.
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

// Runs a blocking request without freezing the console. On another thread, or without console
// services, the work runs directly. On the user-interface thread it goes through RunWhileWaiting,
// with a wait cursor up, and the message boxes it asks for are collected and shown afterwards. It
// returns after the work is done, so callers may capture their locals by reference.
void CServerConnection::RunOffUiThread(const std::function<void()>& work) {
    IConsoleServices* services = GetConsoleServices();
    if (!services || !services->IsUiThread()) {
        work();
        return;
    }
    // Held until the boxes were shown: the caller acts on its answer before
    // any change that came meanwhile.
    CAsyncChangeRouter::CallWait holdChanges;
    std::vector<CDeferredMessageBoxes::Box> boxes;
    std::exception_ptr failure;
    {
        // The cursor lives in this inner block so that it is gone again before the boxes below
        // appear.
        CWaitCursor cursor;
        try {
            services->RunWhileWaiting([&] {
                CDeferredMessageBoxes deferred;
                try {
                    work();
                } catch (...) {
                    // Taken on the failure path as well; otherwise the boxes collected before the
                    // exception would vanish together with the deferred object.
                    boxes = deferred.Take();
                    throw;
                }
                boxes = deferred.Take();
            });
        } catch (...) {
            // The exception is held back so that the user sees the boxes first; it is then thrown
            // again to the caller as if the work had run directly.
            failure = std::current_exception();
        }
    }
    CDeferredMessageBoxes::ShowAll(boxes);
    if (failure) std::rethrow_exception(failure);
}

// Logs in off the user-interface thread. True also when a session is already open; false when
// Setup has not succeeded or the server refused. The user name and password are not stored here.
bool CServerConnection::Login(const std::wstring& user, const std::wstring& password) {
    bool ok = false;
    RunOffUiThread([&] { ok = LoginLocked(user, password); });
    return ok;
}

// Tries the login forms from the newest to the oldest until one is understood, then records the
// session. Holds m_mutex throughout, so no request can slip in between the attempts. With a
// session already open it returns true without comparing the user.
bool CServerConnection::LoginLocked(const std::wstring& user, const std::wstring& password) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_soap) return false;
    if (m_loggedIn) return true;
    m_lastError.clear();
    const std::string name = WideToUtf8(user);
    const std::string secret = WideToUtf8(password);
    // The warning is left out when the traffic stays on this machine. rfind with position 0 is a
    // "starts with" test, so any host beginning with "127." matches. It is a log entry and does
    // not stop the login.
    if (!m_settings.useSsl && m_settings.host.rfind("127.", 0) != 0 && m_settings.host != "localhost" &&
        m_settings.host != "::1")
        KVLOG(KvLogWarning, FormatText(MSG_CLEAR_TEXT_CONNECTION, {Utf8ToWide(m_settings.host)}));
    unsigned int sessionId = 0;
    int status = SOAP_OK;
    // Older servers do not know the newer login: they answer a client fault.
    for (int form = 4; form >= 1; --form) {
        // Clears the fault of the previous form. This stands at the start of a round, not at the
        // end, because the fault of the last attempt must still be in the context when the code
        // after the loop describes it.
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
            // The oldest form answers with an error code in place of a session id. sessionId
            // therefore stays 0 after a login of this kind, and a code other than 0 is a refusal
            // although the SOAP call itself succeeded.
            unsigned int errorCode = 0;
            status = soap_call_InitServer(m_soap, m_endpoint.c_str(), "", Text(name), Text(secret), errorCode);
            if (status == SOAP_OK && errorCode != 0) {
                KVLOG(KvLogInfo, L"The old login form was refused with code " << errorCode);
                return false;
            }
        }
        // Going on to an older form makes sense just for a client fault. A wrong password or a
        // dead connection would fail the same way again, so these leave the loop with their
        // status. Example: a server that knows form 2 faults on 4 and 3, answers 2, and form 1 is
        // not sent.
        if (status == SOAP_OK || !IsClientFault(m_soap)) break;
        KVLOG(KvLogInfo, L"The server does not know login form " << form << L"; trying an older one");
    }
    if (status != SOAP_OK) {
        // Read from the fault that the last attempt left in the context.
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
        // Drops the connection of the failed login, so that the next attempt starts on a new one.
        soap_closesock(m_soap);
        return false;
    }
    // Needed later by EnsureAttachedLocked, which names the session when it opens a new
    // connection.
    m_sessionId = sessionId;
    m_loggedIn = true;
    // Ordinary requests may take longer than a login, so the connect timeout set by Setup gives
    // way here.
    m_soap->send_timeout = kSoapIoTimeout;
    m_soap->recv_timeout = kSoapIoTimeout;
    vCleanupSoapData(m_soap);
    KVLOG(KvLogInfo, L"Logged in to " << Utf8ToWide(m_endpoint) << L" as " << user << L", session " << sessionId);
    return true;
}

// Ends the session and closes the connection. Runs on the calling thread, not through
// RunOffUiThread, and reports failures silently, so it can be used from the destructor. False when
// no session was open or the server did not confirm; the console counts as logged off in both
// cases.
bool CServerConnection::Logoff() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loggedIn || !m_soap) return false;
    vCleanupSoapData(m_soap);
    // The log-off needs the session on a live connection. The result is not looked at: the request
    // below is sent anyway and its own status is what gets reported.
    EnsureAttachedLocked();
    unsigned int errorCode = 0;
    const int status = soap_call_DeInitServer(m_soap, m_endpoint.c_str(), "", errorCode);
    // Cleared before the answer is judged, so that a failed log-off is not repeated by the
    // destructor and later requests stop at the check in RunLocked.
    m_loggedIn = false;
    const bool ok = status == SOAP_OK && errorCode == 0;
    if (status != SOAP_OK)
        ReportLocked(m_soap, true);
    else if (errorCode != 0)
        KVLOG(KvLogInfo, L"The log-off answered code " << errorCode);
    // After the report, which still needs the state of the context.
    soap_closesock(m_soap);
    vCleanupSoapData(m_soap);
    KVLOG(KvLogInfo, L"Logged off from session " << m_sessionId);
    return ok;
}

// Makes sure a live connection belongs to the session before a request goes out. An open socket is
// taken as attached; otherwise ReInitServer2 opens a new one and presents the session id. The
// caller holds m_mutex and has checked m_soap.
bool CServerConnection::EnsureAttachedLocked() {
    if (soap_valid_socket(m_soap->socket)) return true;
    // The server closed the connection: join the session on a new one.
    struct empty out;
    const int status = soap_call_ReInitServer2(m_soap, m_endpoint.c_str(), "", m_sessionId, &out);
    // Counts attempts, the failed ones included.
    ++m_reattachCount;
    // Returns without cleaning up, so that RunLocked can still describe the failure from the
    // context.
    if (status != SOAP_OK) return false;
    vCleanupSoapData(m_soap);
    return true;
}

// The entry point for the request methods: call receives the context and the endpoint and returns
// the SOAP status. It may be called twice when a kept connection has died, so it must fill its
// results on SOAP_OK alone or clear them first. It must not start another request, because the
// mutex is already held. False when not logged in, or on a failure that has already been reported.
template <class Call>
bool CServerConnection::Run(const char* operation, Call&& call, bool silent) {
    bool ok = false;
    RunOffUiThread([&] { ok = RunLocked(operation, call, silent); });
    return ok;
}

// Performs one request under the lock: clean up, attach, call, perhaps attach and call again,
// report. The lock covers the whole exchange because the context, its socket and its memory are
// shared by the requests of every thread that uses this object.
template <class Call>
bool CServerConnection::RunLocked(const char* operation, Call& call, bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loggedIn || !m_soap) return false;
    vCleanupSoapData(m_soap);
    // Remembered before EnsureAttachedLocked may open a new socket, since afterwards both cases
    // look alike. A failure on a connection opened a moment ago is not caused by idling and is
    // reported without a second try.
    const bool reused = soap_valid_socket(m_soap->socket);
    if (!EnsureAttachedLocked()) {
        ReportLocked(m_soap, silent);
        return false;
    }
    int status = call(m_soap, m_endpoint.c_str());
    // Example: the socket was open from the last request and the call ends with SOAP_EOF, so the
    // request is sent again on a new connection. A server fault such as SOAP_FAULT means the
    // request did arrive, and it is not repeated.
    if (status != SOAP_OK && reused && (status == SOAP_EOF || status == SOAP_TCP_ERROR)) {
        // The kept connection had gone idle and was closed by the server
        // before the request: re-attach and send it once more.
        soap_closesock(m_soap);
        vCleanupSoapData(m_soap);
        // If the new connection cannot be had, status keeps the earlier error and the failure is
        // reported below.
        if (EnsureAttachedLocked()) status = call(m_soap, m_endpoint.c_str());
    }
    if (status != SOAP_OK) {
        KVLOG(KvLogDebug, L"Request " << Utf8ToWide(operation) << L" failed");
        ReportLocked(m_soap, silent);
        return false;
    }
    // A successful exchange wipes the message of an earlier failure. Methods that find an error
    // code or an unreadable reply afterwards set m_lastError again, so they must do that after
    // Run, not in the callback.
    m_lastError.clear();
    return true;
}

// Judges the error code that many replies carry besides the SOAP status: 0 is success, anything
// else is recorded, logged and shown with the operation's name. It is called after Run has
// returned and released the lock, so its box does not block other requests.
bool CServerConnection::CheckResultCode(const char* operation, uint32_t code) {
    if (code == 0) return true;
    m_lastError = Utf8ToWide(operation) + L": " + std::to_wstring(code);
    KVLOG(KvLogInfo, L"The server answered " << Utf8ToWide(operation) << L" with code " << code);
    ShowMessageBox(0, FormatText(MSG_SERVER_REFUSED, {Utf8ToWide(operation), std::to_wstring(code)}),
                   FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
    return false;
}

// The server answers with one text that FromString takes apart. The caller's object stays as it
// was when the request fails.
bool CServerConnection::GetUserPermissions(CUserPermissions& permissions) {
    std::string text;
    if (!Run("GetUserPermissions", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetUserPermissions(soap, endpoint, "", text);
        }))
        return false;
    permissions.FromString(Utf8ToWide(text));
    return true;
}

// The id is fetched into an unsigned int of the stub's type and handed over after success.
bool CServerConnection::GetCurrentUserAccountID(uint32_t& accountId) {
    unsigned int id = 0;
    if (!Run("GetCurrentUserAccountID", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetCurrentUserAccountID(soap, endpoint, "", id);
        }))
        return false;
    accountId = id;
    return true;
}

// Fetches a reply whose cSoapArray attachment is a configuration tree. Response is named by the
// caller since the generated reply types differ, and Call is deduced. A request that succeeded but
// brought no readable tree is reported as a bad reply and returns false with tree unchanged.
template <class Response, class Call>
bool CServerConnection::FetchTree(const char* operation, CConfigTree& tree, Call&& call) {
    bool parsed = false;
    const bool ok = Run(operation, [&](struct soap* soap, const char* endpoint) {
        Response response;
        const int status = call(soap, endpoint, response);
        // Parsed inside the callback because the bytes belong to the context, which the next
        // request may clean as soon as the lock is released.
        if (status == SOAP_OK) parsed = ParseTree(response.cSoapArray.__ptr, response.cSoapArray.__size, tree);
        return status;
    });
    // A failed request has been reported by Run already; this branch covers the case in which the
    // exchange worked and the content did not.
    if (ok && !parsed) {
        m_lastError = FormatText(MSG_BAD_REPLY, {Utf8ToWide(operation)});
        KVLOG(KvLogInfo, m_lastError);
        ShowMessageBox(0, m_lastError, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
    }
    return ok && parsed;
}

// The response type is given explicitly; the generic lambda then receives exactly that type as its
// last argument.
bool CServerConnection::GetNodeInfo(uint32_t nodeId, CConfigTree& tree) {
    return FetchTree<GetNodeInfoResponse>("GetNodeInfo", tree, [&](struct soap* soap, const char* endpoint, auto& r) {
        return soap_call_GetNodeInfo(soap, endpoint, "", nodeId, r);
    });
}

// Same path as GetNodeInfo, for the children of a group.
bool CServerConnection::GetGroupNodeChildren(uint32_t nodeId, CConfigTree& tree) {
    return FetchTree<GetGroupNodeChildrenResponse>(
        "GetGroupNodeChildren", tree, [&](struct soap* soap, const char* endpoint, auto& r) {
            return soap_call_GetGroupNodeChildren(soap, endpoint, "", nodeId, r);
        });
}

// Shared by the requests that answer with a single text. A successful reply with a null pointer
// gives an empty string and true, so callers must treat an empty result as possible. On failure
// out is unchanged.
template <class Call>
bool CServerConnection::FetchText(const char* operation, std::wstring& out, Call&& call) {
    // The text lives in the context: it is copied before the lock goes.
    std::wstring read;
    if (!Run(operation, [&](struct soap* soap, const char* endpoint) {
            char* text = nullptr;
            const int status = call(soap, endpoint, text);
            if (status == SOAP_OK && text) read = Utf8ToWide(text);
            return status;
        }))
        return false;
    out = std::move(read);
    return true;
}

// Empty name with a result of true means the server answered without a text.
bool CServerConnection::GetNodeName(uint32_t nodeId, std::wstring& name) {
    return FetchText("GetNodeName", name, [&](struct soap* soap, const char* endpoint, char*& text) {
        return soap_call_GetNodeName(soap, endpoint, "", nodeId, text);
    });
}

// Creates a group below parentId. newNodeId is written after both checks, the SOAP status and the
// error code in the reply, so after false it still holds what the caller put there.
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

// Two ways to fail: Run reports a lost connection or fault, CheckResultCode a refusal by code. The
// same pattern serves the other methods that have a code variable.
bool CServerConnection::DeleteNode(uint32_t nodeId) {
    unsigned int code = 0;
    if (!Run("DeleteNode", [&](struct soap* soap, const char* endpoint) {
            return soap_call_DeleteNode(soap, endpoint, "", nodeId, code);
        }))
        return false;
    return CheckResultCode("DeleteNode", code);
}

// The UTF-8 text is made before Run, so the pointer from Text stays valid for a repeated call.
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

// Converts an account from the wire's UTF-8 to the console's record. The permissions are expanded
// on the way in, so the record lists single rights even where the server said "All", and the
// permission dialogs need no special case for it.
UserAccountRecord FromWire(const CSoapUserAccount& wire) {
    UserAccountRecord record;
    record.accountId = wire.muiAccountID;
    record.name = Utf8ToWide(wire.mcName);
    record.realName = Utf8ToWide(wire.mcRealName);
    record.description = Utf8ToWide(wire.mcDescription);
    record.email = Utf8ToWide(wire.mcEmail);
    record.lastLogin = wire.mulLastLogin;
    record.disabled = wire.mbDisabled;
    // "All" is shown as every right of the user-wide catalogue.
    PermissionCatalogue catalogue;
    GetUserPermissionCatalogue(catalogue);
    record.permissions.FromString(ExpandAllPermission(catalogue, Utf8ToWide(wire.mcUserPermissions)));
    record.status = wire.meStatus;
    return record;
}

// The reverse way. Permissions go out as the record lists them. There is no password in either
// structure; AddUserAccount and SetAccountPassword send it as an argument of its own.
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

// Appends to accounts rather than replacing, as most list requests here do; a caller that
// refreshes must clear first. The entries are gathered in a local list and handed over at the end,
// so a failure adds nothing. A reply without a list is an empty result, not an error.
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

// The reply has no error code, so a refusal has to arrive as a SOAP fault, which Run reports. The
// password is converted outside the callback and stays available if the call is repeated.
bool CServerConnection::AddUserAccount(const UserAccountRecord& account, const std::wstring& password) {
    const std::string secret = WideToUtf8(password);
    return Run("AddUserAccount", [&](struct soap* soap, const char* endpoint) {
        CSoapUserAccount wire;
        ToWire(account, wire);
        struct empty out;
        return soap_call_AddUserAccount(soap, endpoint, "", &wire, Text(secret), &out);
    });
}

// accountId names the account to change, and the record's own accountId travels along inside the
// wire structure; the caller should keep the two equal.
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

// Sets another account's password by id and needs no old one; for the user's own password see
// SetCurrentUserPassword.
bool CServerConnection::SetAccountPassword(uint32_t accountId, const std::wstring& password) {
    const std::string secret = WideToUtf8(password);
    return Run("SetAccountPassword", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_SetAccountPassword(soap, endpoint, "", accountId, Text(secret), &out);
    });
}

// Works on the account of the session, so no id is sent. Unlike SetAccountPassword it answers with
// a code, and a code other than 0 is shown to the user.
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

// Asks the server for the permissions on the given nodes, which come back as one text for the
// whole list, and looks for the wanted one. False has two meanings, permission absent or request
// failed; in the second case a box has been requested already.
bool CServerConnection::HasNodesPermission(const std::vector<uint32_t>& nodeIds, const std::wstring& permission) {
    // No nodes means nothing is permitted, and the server is not asked.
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

// Writes straight into version, which is sound because this happens on SOAP_OK alone and just
// before the callback returns.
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

// The texts come in the server's wording and are translated here, after the lock is released. They
// are appended to the caller's list.
bool CServerConnection::GetFrontendWarnings(std::vector<std::wstring>& warnings) {
    std::vector<std::string> texts;
    if (!Run("GetFrontendWarnings", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetFrontendWarnings(soap, endpoint, "", texts);
        }))
        return false;
    for (const std::string& text : texts) warnings.push_back(TranslateText(Utf8ToWide(text)));
    return true;
}

// The stub hands back a pointer to a list owned by the context, or null. The names are copied in
// the callback, and null leaves the result empty with true.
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

// kind is passed through unchecked; its meaning is settled by the server. A restart can end the
// connection, in which case the next request goes through EnsureAttachedLocked.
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

// Fetches the software list as raw bytes, then lets ReadSoftwareList take them apart. The order of
// the checks matters: transport first, then the server's code, then the content, so that a refusal
// is not mistaken for a damaged list.
bool CServerConnection::GetAllSoftware(std::vector<console::CSoftwarePackageInfo>& packages) {
    std::string data;
    uint32_t code = 0;
    if (!Run("GetAllSoftware", [&](struct soap* soap, const char* endpoint) {
            CSoapDynamicByteArray result{};
            const int status = soap_call_GetAllSoftware(soap, endpoint, "", false, result);
            if (status == SOAP_OK) {
                code = static_cast<uint32_t>(result.ulError);
                // The bytes are copied because the parsing happens after Run, when the context may
                // already serve another request. Without any bytes, data stays empty and
                // ReadSoftwareList decides whether that is acceptable.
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
    // A missing section or key leaves the option at its present value, not at false, so an
    // incomplete tree does not reset what is known.
    if (!value) return;
    std::wstring text = value->GetString();
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    // Whatever is present but not recognised switches the option off. "TRUE" gives true, "yes"
    // gives false, and "1" gives true where allowOne is set and false elsewhere.
    option = text == L"true" || (allowOne && text == L"1");
}

}  // namespace

// Keeps the console's copy of the server options in step with a configuration tree that was just
// read or accepted. Called for every selector; a tree without "server.general" changes nothing.
// The last two options do not accept "1", so a "1" there turns them off.
static void RefreshOptions(const CConfigTree& tree, CServerConnection::ServerOptions& options) {
    const CConfigTree* general = tree.GetChild(L"server.general");
    ReadOption(general, L"enable_pull_sync", true, options.pullSync);
    ReadOption(general, L"minimize_refresh", true, options.minimizeRefresh);
    ReadOption(general, L"gux_automatic_package_sync", false, options.automaticPackageSync);
    ReadOption(general, L"manual_nodedb_save_enable", false, options.manualNodeDbSave);
}

// Reads one of the server's configurations, chosen by selector, and refreshes m_options from it.
// The tree is parsed in the callback, into a local one, and moved to the caller once everything
// has succeeded.
bool CServerConnection::GetStaticConfig(int selector, CConfigTree& tree) {
    bool parsed = false;
    CConfigTree read;
    const bool ok = Run("GetStaticConfig", [&](struct soap* soap, const char* endpoint) {
        CCompleteConfigData response{};
        const int status = soap_call_GetStaticConfig(soap, endpoint, "", static_cast<unsigned int>(selector), response);
        // Without inheritable data parsed stays false, and the reply is reported as bad just like
        // unreadable text.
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
    // Uses the caller's tree because read has been moved from.
    RefreshOptions(tree, m_options);
    return true;
}

// Sends a whole configuration and, once the server has taken it, applies its options locally as
// well, without a second read.
bool CServerConnection::SetStaticConfig(int selector, const CConfigTree& tree) {
    // Spares the conversion to text when Run would refuse anyway.
    if (!m_loggedIn) return false;
    std::string text;
    if (!CXmlStorage::SaveToString(tree, text)) return false;
    const bool ok = Run("SetStaticConfig", [&](struct soap* soap, const char* endpoint) {
        CSoapDynamicByteArray data{};
        // The wire structure borrows the bytes of text and copies nothing. text lives outside the
        // callback, so the pointer holds through the call and a repeat of it.
        data.pchData = reinterpret_cast<unsigned char*>(text.data());
        data.__sizepchData = static_cast<int>(text.size());
        struct empty out;
        return soap_call_SetStaticConfig(soap, endpoint, "", static_cast<unsigned int>(selector), &data, &out);
    });
    // After success alone, since a rejected configuration is not in force on the server.
    if (ok) RefreshOptions(tree, m_options);
    return ok;
}

// Replaces path with the ids in the order the server sends them. FindNodeByPattern, in contrast,
// turns its list around.
bool CServerConnection::GetNodePath(uint32_t nodeId, std::vector<uint32_t>& path) {
    std::vector<unsigned int> ids;
    if (!Run("GetNodePath", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetNodePath(soap, endpoint, "", nodeId, ids);
        }))
        return false;
    path.assign(ids.begin(), ids.end());
    return true;
}

// Reads the error states of a node. The request takes a list of nodes, and this method sends a
// list of one. Records still carry their own nodeId and nodeName from the reply, so the caller can
// tell where an entry comes from. They are appended to the caller's list.
bool CServerConnection::GetNodeErrorStateInfo(uint32_t nodeId, uint32_t selector,
                                              std::vector<CErrorStateRecord>& records) {
    std::vector<CErrorStateRecord> converted;
    if (!Run("GetNodeErrorStateInfo", [&](struct soap* soap, const char* endpoint) {
            CSoapNodeErrorStateInfoListResponse reply;
            const int status =
                soap_call_GetNodeErrorStateInfo(soap, endpoint, "", std::vector<DWORD>{nodeId}, selector, reply);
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

// Runs silently: a failure is logged and kept in m_lastError, but no box interrupts the user. The
// ids are converted to the stub's type in the callback.
bool CServerConnection::GetGroupComputerInfo(const std::vector<uint32_t>& groupIds, CGroupComputerInfoRecord& info) {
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
    // The products are replaced, not merged, so that one no longer reported does not linger from
    // an earlier call. If a product id occurred twice in the reply, the later count would stand.
    info.products.clear();
    for (const auto& product : reply.mcGroupProductsInfo)
        info.products[product.mulProductID] = product.miInstallationCount;
    return true;
}

bool CServerConnection::GetNodeHostName(uint32_t nodeId, std::wstring& name) {
    return FetchText("GetNodeHostName", name, [&](struct soap* soap, const char* endpoint, char*& text) {
        return soap_call_GetNodeHostName(soap, endpoint, "", nodeId, text);
    });
}

// nodeId is moved below newParentId. For several nodes in one request there is MoveNodes, which
// also hands the code to the caller.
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

// The filter goes out as the user wrote it, in UTF-8, without a check on this side. A refusal has
// to come as a fault, since the reply has no code.
bool CServerConnection::SetGroupIPFilterString(uint32_t groupId, const std::wstring& filter) {
    const std::string text = WideToUtf8(filter);
    return Run("SetGroupIPFilterString", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_SetGroupIPFilterString(soap, endpoint, "", groupId, Text(text), &out);
    });
}

// The wire knows just on and off here, so any value other than 0 is sent as true; 1 and 2 make no
// difference.
bool CServerConnection::ChangeNetworkSettings(uint32_t setting) {
    return Run("ChangeNetworkSettings", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_ChangeNetworkSettings(soap, endpoint, "", setting != 0, &out);
    });
}

// Sets the query going and gets nothing back but a code. A result of true therefore says that the
// request was accepted, not that the information has arrived.
bool CServerConnection::GetComputerInfoAsync(uint32_t nodeId, bool networkOrGroup) {
    unsigned int code = 0;
    if (!Run("GetComputerInfoAsync", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetComputerInfoAsync(soap, endpoint, "", nodeId, networkOrGroup, code);
        }))
        return false;
    return CheckResultCode("GetComputerInfoAsync", code);
}

// Like GetComputerInfoAsync, returns no data of its own. GetNetworkNodeChildrenSyncDime is the
// variant that waits and delivers the children as a tree.
bool CServerConnection::GetNetworkNodeChildrenAsync(uint32_t networkNodeId) {
    unsigned int code = 0;
    if (!Run("GetNetworkNodeChildrenAsync", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetNetworkNodeChildrenAsync(soap, endpoint, "", networkNodeId, code);
        }))
        return false;
    return CheckResultCode("GetNetworkNodeChildrenAsync", code);
}

// An operation is named by node and operation id together; GetAllPendingOps supplies both in its
// records.
bool CServerConnection::DeletePendingOp(uint32_t nodeId, uint32_t pendingOperationId) {
    return Run("DeletePendingOp", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_DeletePendingOp(soap, endpoint, "", nodeId, pendingOperationId, &out);
    });
}

// Starts a stored task. True means the server took the request; how the task ends is not part of
// the reply.
bool CServerConnection::ExecuteTask(uint32_t nodeId, uint32_t taskId) {
    return Run("ExecuteTask", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_ExecuteTask(soap, endpoint, "", nodeId, taskId, &out);
    });
}

// The flag tells the server which of two kinds of task the id belongs to, so it has to come from
// the same place as taskId.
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

// The name is converted once, ahead of Run, and borrowed by the callback through Text.
bool CServerConnection::RenameReportTemplate(int32_t templateId, const std::wstring& name) {
    const std::string text = WideToUtf8(name);
    return Run("RenameReportTemplate", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_RenameReportTemplate(soap, endpoint, "", templateId, Text(text), &out);
    });
}

// Removes every report in one request without naming any; EvhostDeleteReports takes a list of ids
// instead. The operation name with the hyphen is used for log lines.
bool CServerConnection::EvhostDeleteAllReports() {
    return Run("Evhost-DeleteAllReports", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_Evhost_DeleteAllReports(soap, endpoint, "", &out);
    });
}

// silent decides whether a failure reaches the user as a box or just the log, so that the same
// request can serve a click and an automatic run.
bool CServerConnection::UpdateAll(bool silent) {
    return Run(
        "UpdateAll",
        [&](struct soap* soap, const char* endpoint) {
            struct empty out;
            return soap_call_UpdateAll(soap, endpoint, "", &out);
        },
        silent);
}

// The one-package form of UpdateAll, with the same meaning of silent.
bool CServerConnection::UpdateSoftware(uint32_t softwareId, bool silent) {
    return Run(
        "UpdateSoftware",
        [&](struct soap* soap, const char* endpoint) {
            struct empty out;
            return soap_call_UpdateSoftware(soap, endpoint, "", softwareId, &out);
        },
        silent);
}

// Has a result code, unlike the update requests around it, so a refusal can reach the user in two
// ways: as a fault or as a number.
bool CServerConnection::DeleteSoftware(uint32_t softwareId) {
    unsigned int code = 0;
    if (!Run("DeleteSoftware", [&](struct soap* soap, const char* endpoint) {
            return soap_call_DeleteSoftware(soap, endpoint, "", softwareId, code);
        }))
        return false;
    return CheckResultCode("DeleteSoftware", code);
}

bool CServerConnection::UpdateServer() {
    return Run("UpdateServer", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_UpdateServer(soap, endpoint, "", &out);
    });
}

// mirror is passed as text and not looked up here; GetGuxs and GetVekDefaultGux are the requests
// that return such names.
bool CServerConnection::SynchronizeGuxPackages(const std::wstring& mirror) {
    const std::string text = WideToUtf8(mirror);
    return Run("SynchronizeGuxPackages", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_SynchronizeGuxPackages(soap, endpoint, "", Text(text), &out);
    });
}

// running is written after success alone. The caller must look at the return value first, because
// a failed query leaves running as it was and does not mean "not running".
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

// Both parameters have the same type, so the compiler will not notice if they are swapped: source
// first, target second.
bool CServerConnection::CopyProductSettings(uint32_t sourceSoftwareId, uint32_t targetSoftwareId) {
    return Run("CopyProductSettings", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_CopyProductSettings(soap, endpoint, "", sourceSoftwareId, targetSoftwareId, &out);
    });
}

// The three numbers are those of a CErrorStateRecord as GetNodeErrorStateInfo delivers it: nodeId,
// productId and errorId. They too share one type, so their order needs care.
bool CServerConnection::ResetErrorState(uint32_t nodeId, uint32_t productId, uint32_t errorId) {
    return Run("ResetErrorState", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_ResetErrorState(soap, endpoint, "", nodeId, productId, errorId, &out);
    });
}

namespace {

// Optional lists in a reply are null when the server left them out; that adds nothing and is not
// an error.
void AppendIds(const std::vector<DWORD>* ids, std::vector<uint32_t>& out) {
    if (ids) out.insert(out.end(), ids->begin(), ids->end());
}

}  // namespace

// Reads which software the given nodes have together, have in common and could take. The three
// lists are gathered locally and appended to info at the end, while computerOnline is overwritten.
bool CServerConnection::GetNodesSoftwareInfo(const std::vector<uint32_t>& nodeIds, bool ignorePendingOps,
                                             CNodesSoftwareInfoRecord& info, bool silent) {
    CNodesSoftwareInfoRecord read;
    unsigned long code = 0;
    if (!Run(
            "GetNodesSoftwareInfo",
            [&](struct soap* soap, const char* endpoint) {
                CSoftwareInfoResponse reply{};
                const int status = soap_call_GetNodesSoftwareInfo(
                    soap, endpoint, "", std::vector<DWORD>(nodeIds.begin(), nodeIds.end()), ignorePendingOps, reply);
                if (status == SOAP_OK) {
                    // A reply with an error code still has its lists read, but they stay in the
                    // local record and are dropped below when the code is not 0.
                    code = reply.return_.ulError;
                    AppendIds(reply.return_.mpcSoftwareNodesUnion, read.unionIds);
                    AppendIds(reply.return_.mpcSoftwareNodesIntersection, read.intersection);
                    AppendIds(reply.return_.mpcOsMatchingSoftware, read.osMatching);
                    read.computerOnline = reply.return_.mbComputerOnline;
                }
                return status;
            },
            silent))
        return false;
    // Silence has to cover the result code too, because CheckResultCode would show a box. A silent
    // caller gets the log line and false.
    if (silent && code != 0) {
        KVLOG(KvLogInfo, L"The server answered GetNodesSoftwareInfo with code " << code);
        return false;
    }
    if (!CheckResultCode("GetNodesSoftwareInfo", static_cast<uint32_t>(code))) return false;
    info.unionIds.insert(info.unionIds.end(), read.unionIds.begin(), read.unionIds.end());
    info.intersection.insert(info.intersection.end(), read.intersection.begin(), read.intersection.end());
    info.osMatching.insert(info.osMatching.end(), read.osMatching.begin(), read.osMatching.end());
    info.computerOnline = read.computerOnline;
    return true;
}

// Reads the update settings of a node. One particular fault, code 1, is turned into success with
// settings left unchanged, so a caller should pass a record that already holds sensible defaults.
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
            // The fault code is fetched here because the fault record belongs to the context and
            // Run gives back no more than true or false.
            GetSoapFaultCode(soap, faultCode);
        }
        return status;
    });
    if (!ok) {
        // faultCode stays 0 when the failure had no fault record, so a lost connection returns
        // false here and cannot be taken for code 1.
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

// Sends the choices a user can make. testModeActivated and the server names of the record have no
// counterpart here, so they are read-only from the console's side.
bool CServerConnection::SetAutomaticUpdateModeNodeSettings(uint32_t nodeId, bool inherit, bool useTestMode,
                                                           const std::wstring& selectedServer) {
    const std::string server = WideToUtf8(selectedServer);
    return Run("SetAutomaticUpdateModeNodeSettings", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_SetAutomaticUpdateModeNodeSettings(soap, endpoint, "", nodeId, inherit, useTestMode, server,
                                                            &out);
    });
}

// Reads who may do what on a node, and whether that is inherited. Entries are appended to
// permissions, and inherited is set after success alone.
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
    // Expanded with the catalogue for nodes, not the user-wide one used for accounts. This happens
    // after Run because it needs nothing from the context.
    PermissionCatalogue catalogue;
    GetNodePermissionCatalogue(catalogue);
    for (CNodeUserPermissionRecord& record : read)
        record.permissions = ExpandAllPermission(catalogue, record.permissions);
    permissions.insert(permissions.end(), read.begin(), read.end());
    inherited = readInherited;
    return true;
}

// Sends the complete list of entries for a node. An empty vector goes out as a list without
// entries, not as a missing list.
bool CServerConnection::SetNodeUserPermissions(uint32_t nodeId,
                                               const std::vector<CNodeUserPermissionRecord>& permissions,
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
        // The wire structure points at the local vector, so both must live until the stub returns;
        // that is why they are built in the callback.
        list.list = &entries;
        list.bIsInherited = inherited;
        struct empty out;
        return soap_call_SetNodeUserPermissions(soap, endpoint, "", nodeId, &list, &out);
    });
}

namespace {

// The generated types use DWORD where the console uses uint32_t; copying element by element works
// whether or not the two are the same type.
std::vector<DWORD> Dwords(const std::vector<uint32_t>& ids) { return std::vector<DWORD>(ids.begin(), ids.end()); }

// A node-id list as the wire carries it (the buffer stays the caller's).
CSoapNodeIDs NodeIds(std::vector<unsigned int>& buffer) {
    // The result points into buffer, so buffer must outlive the stub call and must not grow in
    // between. An empty list is sent as size 0 with a null pointer.
    CSoapNodeIDs ids{};
    ids.__sizepulNodeIDs = static_cast<int>(buffer.size());
    ids.pulNodeIDs = buffer.empty() ? nullptr : buffer.data();
    return ids;
}

// Writes in place, truncating what was there. Null data or size 0 creates an empty file and counts
// as success, which GetCheckSoftwareFile relies on. WriteFileReplacing is the variant for files
// that others may be reading.
bool WriteBytes(const std::wstring& path, const unsigned char* data, int size) {
    std::ofstream out(std::filesystem::path(WideToUtf8(path)), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (data && size > 0) out.write(reinterpret_cast<const char*>(data), size);
    // Closed by hand before the result is taken, because buffered bytes may reach the disk just
    // now and a full disk would show up here.
    out.close();
    return static_cast<bool>(out);
}

// action travels as a number in the record, so values this console does not know pass through
// unchanged.
AddRemoveNodeRecord FromWire(const CAddRemoveNodeInfo& wire) {
    AddRemoveNodeRecord record;
    record.action = static_cast<int32_t>(wire.action);
    record.nodePath = Utf8ToWide(wire.nodePath);
    record.displayName = Utf8ToWide(wire.displayName);
    record.hostName = Utf8ToWide(wire.computerHostName);
    record.nodeId = wire.nodeID;
    return record;
}

// Mirrors FromWire field by field, so that an entry obtained from an import can be sent back by
// AddRemoveComputers without loss. A new field must be added in both.
CAddRemoveNodeInfo ToWire(const AddRemoveNodeRecord& record) {
    CAddRemoveNodeInfo wire{};
    wire.action = record.action;
    wire.nodePath = WideToUtf8(record.nodePath);
    wire.displayName = WideToUtf8(record.displayName);
    wire.computerHostName = WideToUtf8(record.hostName);
    wire.nodeID = record.nodeId;
    return wire;
}

// Used by the three imports, whose stubs deliver a pointer that may be null.
void AppendNodes(const std::vector<CAddRemoveNodeInfo>* wire, std::vector<AddRemoveNodeRecord>& out) {
    if (wire)
        for (const CAddRemoveNodeInfo& entry : *wire) out.push_back(FromWire(entry));
}

// Flattens an event and the entity it concerns into one record of the console. Everything is
// copied, so the record outlives the reply.
CEventRecord FromWire(const EventInfo& wire) {
    CEventRecord record;
    const RepEntEvent& ev = wire.ev;
    record.eventId = ev.event_id;
    record.productId = ev.product_id;
    record.productName = Utf8ToWide(ev.product_name);
    record.actorName = Utf8ToWide(ev.actor_name);
    record.attribute = static_cast<uint32_t>(ev.event_attribute);
    record.level = static_cast<uint32_t>(ev.event_level);
    record.eventType = ev.event_type;
    record.eventSubtype = ev.event_subtype;
    record.issueTime = ev.issue_time;
    record.message = Utf8ToWide(ev.msg);
    record.messageIndex = ev.msg_index;
    // The wire has eight separate members where the record has an array. The pointers bring them
    // into one order, so p1 lands at index 0 and p8 at index 7; the loop bound must match the
    // list.
    const std::string* texts[] = {&ev.p1, &ev.p2, &ev.p3, &ev.p4, &ev.p5, &ev.p6, &ev.p7, &ev.p8};
    for (size_t i = 0; i < 8; ++i) record.p[i] = Utf8ToWide(*texts[i]);
    const EntityInfo& ent = wire.ent;
    record.entity.id = ent.id;
    record.entity.type = ent.type;
    record.entity.name = Utf8ToWide(ent.name);
    record.entity.displayName = Utf8ToWide(ent.display_name);
    // The agent's guid is its credential toward the server: the console keeps
    // no copy of it.
    record.entity.guid.clear();
    record.entity.productIds.assign(ent.product_ids.begin(), ent.product_ids.end());
    record.entity.host = Utf8ToWide(ent.host);
    record.entity.ip = Utf8ToWide(ent.ip);
    record.entity.port = ent.port;
    record.entity.osId = ent.os_id;
    record.entity.osName = Utf8ToWide(ent.os_name);
    return record;
}

// Converts the part common to all tasks. Command parameters keep their order and may repeat a
// name, since they go into a list of pairs and not into a map.
CTaskRecord FromWire(const Task& wire) {
    CTaskRecord record;
    record.name = Utf8ToWide(wire.name);
    record.id = wire.id;
    record.commandName = Utf8ToWide(wire.command.name);
    for (const CommandParam& param : wire.command.parameters)
        record.commandParameters.emplace_back(Utf8ToWide(param.name), Utf8ToWide(param.value));
    record.periodicity = wire.periodicity;
    record.state = wire.state;
    record.start = wire.start;
    record.lastRun = wire.lastRun;
    record.userName = Utf8ToWide(wire.username);
    record.password = Utf8ToWide(wire.password);
    record.entityId = wire.entity_id;
    record.userDefinedInterval = static_cast<int32_t>(wire.userdefinedInterval);
    record.userDefinedIntervalSeconds = static_cast<int32_t>(wire.userdefinedIntervalSeconds);
    record.weekDays = static_cast<uint32_t>(wire.weekDays);
    record.creationTime = wire.creationTime;
    record.catchUp = wire.doCatchUp;
    record.clientTimeZoneOffset = wire.clienttimezoneoffset;
    return record;
}

// An ExtTask is a Task with its place in the tree.
CTaskRecord FromWire(const ExtTask& wire) {
    // The cast picks the overload for Task. Without it the call would choose this very function
    // again and recurse without end.
    CTaskRecord record = FromWire(static_cast<const Task&>(wire));
    record.nodeName = Utf8ToWide(wire.NodeName);
    record.nodeId = wire.NodeID;
    record.inherited = wire.inheritedTask;
    return record;
}

// Fills an existing wire structure instead of returning one.
void ToWire(const CTaskRecord& record, Task& wire) {
    wire.name = WideToUtf8(record.name);
    wire.id = record.id;
    wire.command.name = WideToUtf8(record.commandName);
    // Cleared first, so that a structure already in use does not keep its old parameters in front
    // of the new ones.
    wire.command.parameters.clear();
    for (const auto& [name, value] : record.commandParameters) {
        CommandParam param;
        param.name = WideToUtf8(name);
        param.value = WideToUtf8(value);
        wire.command.parameters.push_back(std::move(param));
    }
    wire.periodicity = record.periodicity;
    wire.state = record.state;
    // The times are int on the wire, so start, lastRun and creationTime must stay within
    // 2147483647 to arrive unchanged.
    wire.start = static_cast<int>(record.start);
    wire.lastRun = static_cast<int>(record.lastRun);
    wire.username = WideToUtf8(record.userName);
    wire.password = WideToUtf8(record.password);
    wire.entity_id = record.entityId;
    wire.userdefinedInterval = static_cast<unsigned int>(record.userDefinedInterval);
    wire.userdefinedIntervalSeconds = static_cast<unsigned int>(record.userDefinedIntervalSeconds);
    wire.weekDays = static_cast<int>(record.weekDays);
    wire.creationTime = static_cast<int>(record.creationTime);
    wire.doCatchUp = record.catchUp;
    wire.clienttimezoneoffset = record.clientTimeZoneOffset;
}

// Shared by GetTasks and GetCommandTasks; a reply without an array holds no tasks.
void AppendTasks(const ExtTaskArray& wire, std::vector<CTaskRecord>& out) {
    if (wire.array)
        for (const ExtTask& task : *wire.array) out.push_back(FromWire(task));
}

// StartTime is widened to 64 bits in the record and narrowed again in ToWire, so a value that came
// from the server makes the round trip unchanged.
ReportTemplateRecord FromWire(const CSoapReportTemplateData& wire) {
    ReportTemplateRecord record;
    record.softwarePackageId = wire.SoftwarePackageID;
    record.templateId = wire.TemplateID;
    record.templateName = Utf8ToWide(wire.TemplateName);
    record.serverGroupId = wire.ServerGroupID;
    record.serverGroupName = Utf8ToWide(wire.ServerGroupName);
    record.infoId = wire.InfoID;
    record.timeframe = wire.Timeframe;
    record.startTime = static_cast<int64_t>(wire.StartTime);
    record.scheduleType = wire.ScheduleType;
    record.hasReports = wire.HasReports;
    return record;
}

// Carries the descriptive fields such as serverGroupName and hasReports along with the ids, so the
// record should be complete even when a single setting has changed.
CSoapReportTemplateData ToWire(const ReportTemplateRecord& record) {
    CSoapReportTemplateData wire{};
    wire.SoftwarePackageID = record.softwarePackageId;
    wire.TemplateID = record.templateId;
    wire.TemplateName = WideToUtf8(record.templateName);
    wire.ServerGroupID = record.serverGroupId;
    wire.ServerGroupName = WideToUtf8(record.serverGroupName);
    wire.InfoID = record.infoId;
    wire.Timeframe = record.timeframe;
    wire.StartTime = static_cast<int>(record.startTime);
    wire.ScheduleType = record.scheduleType;
    wire.HasReports = record.hasReports;
    return wire;
}

// The product id is signed in the record and unsigned on the wire. The casts here and in FromWire
// undo each other, so a negative marker such as -1 survives the round trip.
CSoapVirtualGroupFilter ToWire(const VirtualGroupFilterInfo& info) {
    CSoapVirtualGroupFilter wire{};
    wire.meFilterType = info.filterKind;
    wire.mulProductID = static_cast<DWORD>(info.productId);
    wire.mbFilterInstalledProduct = info.installed;
    wire.meModuleErrorFilterType = info.moduleErrorFilter;
    wire.mcSearchCriteria = WideToUtf8(info.searchCriteria);
    wire.mulLastNotificationPeriod = info.lastNotificationPeriod;
    wire.mcFilterName = WideToUtf8(info.filterName);
    return wire;
}

VirtualGroupFilterInfo FromWire(const CSoapVirtualGroupFilter& wire) {
    VirtualGroupFilterInfo info;
    info.filterKind = wire.meFilterType;
    info.productId = static_cast<int32_t>(wire.mulProductID);
    info.installed = wire.mbFilterInstalledProduct;
    info.moduleErrorFilter = wire.meModuleErrorFilterType;
    info.searchCriteria = Utf8ToWide(wire.mcSearchCriteria);
    info.lastNotificationPeriod = wire.mulLastNotificationPeriod;
    info.filterName = Utf8ToWide(wire.mcFilterName);
    return info;
}

// A file name the server gives for the data directory: a plain name only.
// A file name the server gives for a file beside the report: a relative
// path below the data directory ("img/x.png"), either separator. Refused:
// empty names, a root, a drive or any colon, "." or ".." as a part, control
// characters. The accepted name comes back with "/" separators.
bool IsSafeRelativeName(const std::string& name, std::string& normalized) {
    // A leading separator would make the path absolute, and std::filesystem drops the left side
    // when an absolute path is joined to it: base / "/x" is "/x".
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    normalized.clear();
    std::string part;
    // Closes the part collected so far: checks it, joins it with "/" and starts anew. Because an
    // empty part is refused, "a//b" and a trailing separator as in "a/" fail too.
    auto endPart = [&] {
        if (part.empty() || part == "." || part == "..") return false;
        if (!normalized.empty()) normalized += '/';
        normalized += part;
        part.clear();
        return true;
    };
    for (char c : name) {
        // The cast keeps bytes of UTF-8 letters from being refused: where char is signed, 0xC3
        // would be negative and so below 0x20.
        if (c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
        // "img\x.png" ends a part at the backslash and comes out as "img/x.png". For "img/../x"
        // the second part is ".." and the name is refused; normalized then already holds "img", so
        // it may be used after true alone.
        if (c == '/' || c == '\\') {
            if (!endPart()) return false;
            continue;
        }
        part += c;
    }
    // The last part has no separator behind it and is checked here.
    return endPart();
}

// Writes the bytes to a temporary file beside the path (mode 0600) and
// renames it over the path, so that a reader never sees half a file.
bool WriteFileReplacing(const std::filesystem::path& path, const unsigned char* data, int size) {
    // In the same directory as the target, because rename works within one file system and
    // replaces the old file in a single step there.
    std::string pattern = path.string() + ".XXXXXX";
    // mkstemp writes the real name over the X characters, so pattern is the temporary file's path
    // from here on.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    bool ok = true;
    // write may take fewer bytes than offered. With size 10000 and a first result of 4096, the
    // next round offers the remaining 5904 from offset 4096. Null data or size 0 skips the loop
    // and leaves an empty file.
    for (int written = 0; ok && data && written < size;) {
        const ssize_t n = ::write(fd, data + written, static_cast<size_t>(size - written));
        // An interrupted call wrote nothing and is repeated; any other error, and a result of 0,
        // ends the loop with a failure.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<int>(n);
    }
    // The system call stands left of && so that it runs even after a failed write; with the
    // operands swapped, close would be skipped and the descriptor would leak. Syncing before the
    // rename keeps a crash from leaving the new name on unwritten content.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // A failed write and a failed rename both fall through to the unlink, so the temporary file
    // does not stay behind and the old target is untouched.
    if (ok && ::rename(pattern.c_str(), path.c_str()) == 0) return true;
    ::unlink(pattern.c_str());
    return false;
}

}  // namespace

// buffer is declared outside the callback because NodeIds just points into it. The one code in the
// answer stands for the whole list.
bool CServerConnection::DeleteNodes(const std::vector<uint32_t>& nodeIds) {
    unsigned int code = 0;
    std::vector<unsigned int> buffer(nodeIds.begin(), nodeIds.end());
    if (!Run("DeleteNodes", [&](struct soap* soap, const char* endpoint) {
            return soap_call_DeleteNodes(soap, endpoint, "", NodeIds(buffer), code);
        }))
        return false;
    return CheckResultCode("DeleteNodes", code);
}

// Hands the server's code to the caller in result even when it is a refusal, so that the caller
// can react to a particular one. result is unchanged when the request itself failed. The box for a
// code other than 0 is still shown.
bool CServerConnection::MoveNodes(const std::vector<uint32_t>& nodeIds, uint32_t targetGroupId, uint32_t& result) {
    unsigned int code = 0;
    std::vector<unsigned int> buffer(nodeIds.begin(), nodeIds.end());
    if (!Run("MoveNodes", [&](struct soap* soap, const char* endpoint) {
            return soap_call_MoveNodes(soap, endpoint, "", NodeIds(buffer), targetGroupId, code);
        }))
        return false;
    result = code;
    return CheckResultCode("MoveNodes", code);
}

// Takes entries of the network view into the tree below targetGroupId. result is emptied at the
// start, so after a failed request it is empty, while after a refusal by code it holds what the
// server did insert.
bool CServerConnection::DragDropNetworkNodes(uint32_t targetGroupId, const std::vector<uint32_t>& networkIds,
                                             std::vector<uint32_t>& result) {
    result.clear();
    std::vector<unsigned int> buffer(networkIds.begin(), networkIds.end());
    std::vector<uint32_t> read;
    unsigned int code = 0;
    if (!Run("DragDropNetworkNodes", [&](struct soap* soap, const char* endpoint) {
            CSoapNodeIDs reply{};
            const int status =
                soap_call_DragDropNetworkNodes(soap, endpoint, "", targetGroupId, NodeIds(buffer), reply);
            if (status == SOAP_OK) {
                code = reply.ulError;
                // The pointer is tested along with the count, so a reply that names a size but
                // brings no array yields no ids.
                for (int i = 0; i < reply.__sizepulNodeIDs && reply.pulNodeIDs; ++i)
                    read.push_back(reply.pulNodeIDs[i]);
            }
            return status;
        }))
        return false;
    // One id per entry, at the entry's position: the new node, or all bits
    // set for an entry that was already in the tree or that the walk did not
    // reach. The server keeps what it inserted before a failure, so the list
    // is given back whatever the code.
    result = std::move(read);
    // 80: some entries were already in the tree and were left out; the others
    // went in.
    constexpr unsigned int kSomeAlreadyInTree = 80;
    // Turned into success before CheckResultCode sees it, since that would show a box for any code
    // other than 0. Callers recognise the skipped entries by their ids in result.
    if (code == kSomeAlreadyInTree) {
        KVLOG(KvLogInfo, L"DragDropNetworkNodes: entries already in the tree were left out");
        code = 0;
    }
    return CheckResultCode("DragDropNetworkNodes", code);
}

// Creates a computer with a name to display and a host name, which are independent texts. As with
// InsertGroupNode, newNodeId is set after both checks.
bool CServerConnection::InsertComputerNode(uint32_t parentId, const std::wstring& name, const std::wstring& hostName,
                                           uint32_t& newNodeId) {
    const std::string display = WideToUtf8(name);
    const std::string host = WideToUtf8(hostName);
    CSoapNodeIDAndError reply{};
    if (!Run("InsertComputerNode", [&](struct soap* soap, const char* endpoint) {
            return soap_call_InsertComputerNode(soap, endpoint, "", parentId, Text(display), Text(host), reply);
        }))
        return false;
    if (!CheckResultCode("InsertComputerNode", reply.ulErrorCode)) return false;
    newNodeId = reply.ulNewNodeID;
    return true;
}

// Changes the host name and leaves the displayed name alone; RenameNode does the opposite.
bool CServerConnection::RenameNodeHostName(uint32_t nodeId, const std::wstring& hostName) {
    const std::string host = WideToUtf8(hostName);
    return Run("RenameNodeHostName", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_RenameNodeHostName(soap, endpoint, "", nodeId, Text(host), &out);
    });
}

// Finds one match per call and returns the way to it from the root down. Passing the last match as
// lastFound lets the server go on from there. No match is a success with an empty path, so callers
// have to test for that. Example: the server lists 42, 7, 1 and path becomes 1, 7, 42.
bool CServerConnection::FindNodeByPattern(uint32_t groupId, const std::wstring& pattern, uint32_t lastFound,
                                          int32_t kind, std::vector<uint32_t>& path) {
    const std::string text = WideToUtf8(pattern);
    std::vector<uint32_t> read;
    if (!Run("FindNodeByPattern", [&](struct soap* soap, const char* endpoint) {
            std::vector<unsigned int>* ids = nullptr;
            const int status = soap_call_FindNodeByPattern(soap, endpoint, "", groupId, text, lastFound, kind, ids);
            // The server lists the ids from the match up to the root; the
            // callers walk them downwards.
            if (status == SOAP_OK && ids) read.assign(ids->rbegin(), ids->rend());
            return status;
        }))
        return false;
    path = std::move(read);
    return true;
}

// Reads the children of a network node and waits for them. errorCode is set whenever the server
// answered, even with a refusal, so the caller can tell the reasons apart; tree changes on full
// success alone.
bool CServerConnection::GetNetworkNodeChildrenSyncDime(uint32_t networkNodeId, uint32_t& errorCode, CConfigTree& tree) {
    bool parsed = false;
    CConfigTree read;
    unsigned int code = 0;
    if (!Run("GetNetworkNodeChildrenSyncDime", [&](struct soap* soap, const char* endpoint) {
            CBinaryRet reply{};
            const int status = soap_call_GetNetworkNodeChildrenSyncDime(soap, endpoint, "", networkNodeId, reply);
            if (status == SOAP_OK) {
                code = reply.mulError;
                // A refusal brings no usable tree, so parsing is left out. The test of parsed
                // further down is reached with code 0 alone and then means a damaged reply.
                if (code == 0) parsed = ParseTree(reply.mcData.__ptr, reply.mcData.__size, read);
            }
            return status;
        }))
        return false;
    errorCode = code;
    if (!CheckResultCode("GetNetworkNodeChildrenSyncDime", code)) return false;
    if (!parsed) {
        m_lastError = FormatText(MSG_BAD_REPLY, {L"GetNetworkNodeChildrenSyncDime"});
        KVLOG(KvLogInfo, m_lastError);
        ShowMessageBox(0, m_lastError, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        return false;
    }
    tree = std::move(read);
    return true;
}

// Appends the ids of products with errors on the node; details come from GetNodeStatusInfo and its
// relatives.
bool CServerConnection::GetNodeProductErrors(uint32_t nodeId, std::vector<uint32_t>& products) {
    std::vector<DWORD> read;
    if (!Run("GetNodeProductErrors", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetNodeProductErrors(soap, endpoint, "", nodeId, read);
        }))
        return false;
    products.insert(products.end(), read.begin(), read.end());
    return true;
}

// Reads the versions of a product's modules on a node. The records are built with braces, so the
// values must stay in the order in which CModuleVersionRecord declares its fields; three of them
// are texts, and a swap would compile.
bool CServerConnection::GetNodeProductsVersionInfo(uint32_t nodeId, uint32_t productId,
                                                   std::vector<CModuleVersionRecord>& records) {
    std::vector<CModuleVersionRecord> read;
    if (!Run("GetNodeProductsVersionInfo", [&](struct soap* soap, const char* endpoint) {
            VersionInfoArrayResponse reply{};
            const int status = soap_call_GetNodeProductsVersionInfo(soap, endpoint, "", nodeId, productId, reply);
            if (status == SOAP_OK && reply.return_.array)
                for (const VersionInfo& info : *reply.return_.array)
                    read.push_back({Utf8ToWide(info.componentName), Utf8ToWide(info.version), Utf8ToWide(info.details),
                                    static_cast<uint32_t>(info.progid)});
            return status;
        }))
        return false;
    records.insert(records.end(), read.begin(), read.end());
    return true;
}

// One record per product with its status and a text. The stub returns a bare list pointer, and
// null is taken as no products.
bool CServerConnection::GetNodeStatusInfo(uint32_t nodeId, std::vector<CProductStatusRecord>& records) {
    std::vector<CProductStatusRecord> read;
    if (!Run("GetNodeStatusInfo", [&](struct soap* soap, const char* endpoint) {
            std::vector<ProductStatus>* reply = nullptr;
            const int status = soap_call_GetNodeStatusInfo(soap, endpoint, "", nodeId, reply);
            if (status == SOAP_OK && reply)
                for (const ProductStatus& entry : *reply)
                    read.push_back({static_cast<uint32_t>(entry.product_id), static_cast<uint32_t>(entry.error_status),
                                    Utf8ToWide(entry.details)});
            return status;
        }))
        return false;
    records.insert(records.end(), read.begin(), read.end());
    return true;
}

// The finer view of GetNodeStatusInfo: one record per module of a single product. error_status and
// execution_status become neighbouring numbers in the braces, so their order has to follow
// CModuleStatusRecord.
bool CServerConnection::GetNodeProductStatusInfo(uint32_t nodeId, uint32_t productId,
                                                 std::vector<CModuleStatusRecord>& records) {
    std::vector<CModuleStatusRecord> read;
    if (!Run("GetNodeProductStatusInfo", [&](struct soap* soap, const char* endpoint) {
            std::vector<ModuleStatus>* reply = nullptr;
            const int status = soap_call_GetNodeProductStatusInfo(soap, endpoint, "", nodeId, productId, reply);
            if (status == SOAP_OK && reply)
                for (const ModuleStatus& entry : *reply)
                    read.push_back({Utf8ToWide(entry.module_name), static_cast<uint32_t>(entry.error_status),
                                    static_cast<uint32_t>(entry.execution_status), Utf8ToWide(entry.details),
                                    static_cast<uint32_t>(entry.product_id)});
            return status;
        }))
        return false;
    records.insert(records.end(), read.begin(), read.end());
    return true;
}

// Lists what the server still has to do for a node. Nine values go into the record by position,
// most of them texts, so a change to CPendingOpRecord's field order must be repeated here.
bool CServerConnection::GetAllPendingOps(uint32_t nodeId, std::vector<CPendingOpRecord>& records) {
    std::vector<CPendingOpRecord> read;
    if (!Run("GetAllPendingOps", [&](struct soap* soap, const char* endpoint) {
            CSoapServerPendingOpDatasResponse reply{};
            const int status = soap_call_GetAllPendingOps(soap, endpoint, "", nodeId, reply);
            if (status == SOAP_OK && reply.return_.array)
                for (const CSoapServerPendingOpData& entry : *reply.return_.array)
                    read.push_back({entry.mulPendingOpID, entry.mulProductID, Utf8ToWide(entry.mcComputerName),
                                    Utf8ToWide(entry.mcAction), Utf8ToWide(entry.mcProductName),
                                    Utf8ToWide(entry.mcRemarks), Utf8ToWide(entry.mcComputerDisplayName),
                                    entry.mulNodeID, entry.mulCreationTime});
            return status;
        }))
        return false;
    records.insert(records.end(), read.begin(), read.end());
    return true;
}

bool CServerConnection::TriggerPull(uint32_t nodeId) {
    return Run("TriggerPull", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_TriggerPull(soap, endpoint, "", nodeId, &out);
    });
}

// The reply can live outside the callback because its list is a vector of its own. The settings
// are overwritten one by one after success, and the products are replaced rather than appended.
bool CServerConnection::GetAutomaticProductInstallationConfig(uint32_t nodeId, AutoProductInstallSettings& settings) {
    NodeProductInstallationConfig reply{};
    if (!Run("GetAutomaticProductInstallationConfig", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetAutomaticProductInstallationConfig(soap, endpoint, "", nodeId, reply);
        }))
        return false;
    settings.featureEnabled = reply.featureEnabled;
    settings.inheritFromParent = reply.inheritFromParent;
    settings.automaticAgentInstall = reply.automaticAgentInstall;
    settings.automaticProductUninstallation = reply.automaticProductUninstallation;
    settings.products.assign(reply.installedSoftware.begin(), reply.installedSoftware.end());
    return true;
}

// Sends the settings as a whole; there is no way to change a single switch, so callers read them
// first and alter the copy.
bool CServerConnection::SetAutomaticProductInstallationConfig(uint32_t nodeId,
                                                              const AutoProductInstallSettings& settings) {
    return Run("SetAutomaticProductInstallationConfig", [&](struct soap* soap, const char* endpoint) {
        NodeProductInstallationConfig config{};
        config.installedSoftware = Dwords(settings.products);
        config.featureEnabled = settings.featureEnabled;
        config.inheritFromParent = settings.inheritFromParent;
        config.automaticAgentInstall = settings.automaticAgentInstall;
        config.automaticProductUninstallation = settings.automaticProductUninstallation;
        struct empty out;
        return soap_call_SetAutomaticProductInstallationConfig(soap, endpoint, "", nodeId, &config, &out);
    });
}

// Lists log files with owner, name and product. The list holds names and not contents.
bool CServerConnection::GetLogFilesList(uint32_t nodeId, std::vector<CLogFileRecord>& files) {
    std::vector<CLogFileRecord> read;
    if (!Run("GetLogFilesList", [&](struct soap* soap, const char* endpoint) {
            LogFileArrayResponse reply{};
            const int status = soap_call_GetLogFilesList(soap, endpoint, "", nodeId, reply);
            if (status == SOAP_OK && reply.return_.array)
                for (const LogFile& file : *reply.return_.array)
                    read.push_back({Utf8ToWide(file.owner), Utf8ToWide(file.name), file.productid});
            return status;
        }))
        return false;
    files.insert(files.end(), read.begin(), read.end());
    return true;
}

// The log arrives as bytes and is copied as such; the conversion to wide text follows outside the
// lock. A node without a log gives an empty text and true.
bool CServerConnection::GetComputerNodeLogFile(uint32_t nodeId, std::wstring& text) {
    std::string read;
    if (!Run("GetComputerNodeLogFile", [&](struct soap* soap, const char* endpoint) {
            GetComputerNodeLogFileResponse reply{};
            const int status = soap_call_GetComputerNodeLogFile(soap, endpoint, "", nodeId, reply);
            if (status == SOAP_OK && reply.cRet.__ptr && reply.cRet.__size > 0)
                read.assign(reinterpret_cast<const char*>(reply.cRet.__ptr), static_cast<size_t>(reply.cRet.__size));
            return status;
        }))
        return false;
    text = Utf8ToWide(read);
    return true;
}

// Fetches a file from a computer through the server and stores it locally. There are three kinds
// of failure, each with its own report: the request, the server's code and the local write.
bool CServerConnection::GetFileFromAgent(uint32_t nodeId, uint32_t productId, const std::wstring& remotePath,
                                         const std::wstring& localFile) {
    const std::string remote = WideToUtf8(remotePath);
    bool written = false;
    unsigned int code = 0;
    if (!Run("GetFileFromAgent", [&](struct soap* soap, const char* endpoint) {
            CBinaryRet reply{};
            const int status = soap_call_GetFileFromAgent(soap, endpoint, "", nodeId, productId, Text(remote), reply);
            if (status == SOAP_OK) {
                code = reply.mulError;
                // Written straight from the context, which spares a copy of the file. When the
                // server refuses, the local file is not opened, so existing content is not
                // truncated.
                if (code == 0) written = WriteBytes(localFile, reply.mcData.__ptr, reply.mcData.__size);
            }
            return status;
        }))
        return false;
    if (!CheckResultCode("GetFileFromAgent", code)) return false;
    if (!written) {
        m_lastError = localFile;
        KVLOG(KvLogWarning, L"The file of the agent could not be stored in " << localFile);
        ShowMessageBox(0, FormatText(MSG_FILE_NOT_WRITTEN, {localFile}), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONWARNING);
    }
    return written;
}

// The filter structure is built anew in each run of the callback, and the stub gets its address,
// so it must stay a named local and not a temporary.
bool CServerConnection::AddVirtualGroup(uint32_t parentId, const VirtualGroupFilterInfo& settings) {
    return Run("AddVirtualGroup", [&](struct soap* soap, const char* endpoint) {
        CSoapVirtualGroupFilter filter = ToWire(settings);
        struct empty out;
        return soap_call_AddVirtualGroup(soap, endpoint, "", parentId, &filter, &out);
    });
}

// The reply owns its texts and can therefore be converted after the lock is released.
bool CServerConnection::GetVirtualGroup(uint32_t nodeId, VirtualGroupFilterInfo& settings) {
    CSoapVirtualGroupFilter reply{};
    if (!Run("GetVirtualGroup", [&](struct soap* soap, const char* endpoint) {
            return soap_call_GetVirtualGroup(soap, endpoint, "", nodeId, reply);
        }))
        return false;
    settings = FromWire(reply);
    return true;
}

// Replaces the whole filter of the group, including its name, so settings should start from what
// GetVirtualGroup returned.
bool CServerConnection::ModifyVirtualGroup(uint32_t nodeId, const VirtualGroupFilterInfo& settings) {
    return Run("ModifyVirtualGroup", [&](struct soap* soap, const char* endpoint) {
        CSoapVirtualGroupFilter filter = ToWire(settings);
        struct empty out;
        return soap_call_ModifyVirtualGroup(soap, endpoint, "", nodeId, &filter, &out);
    });
}

namespace {

// Common to the five event queries below; an absent array means no events.
void AppendEvents(const EventInfoArrayResponse& reply, std::vector<CEventRecord>& out) {
    if (reply.return_.array)
        for (const EventInfo& info : *reply.return_.array) out.push_back(FromWire(info));
}

}  // namespace

// Fetches the events without any restriction. Like its filtered relatives it appends to the
// caller's list, so results of several queries can be gathered in one.
bool CServerConnection::GetEvhostNoFilter(std::vector<CEventRecord>& events) {
    std::vector<CEventRecord> read;
    if (!Run("Get-Evhost:noFilter", [&](struct soap* soap, const char* endpoint) {
            EventInfoArrayResponse reply{};
            const int status = soap_call_Get_Evhost__noFilter(soap, endpoint, "", reply);
            if (status == SOAP_OK) AppendEvents(reply, read);
            return status;
        }))
        return false;
    events.insert(events.end(), read.begin(), read.end());
    return true;
}

// The stub wants the address of the filter value, hence the local copy; the same goes for the
// level and product queries.
bool CServerConnection::GetEvhostFilterEntity(uint32_t entityId, std::vector<CEventRecord>& events) {
    std::vector<CEventRecord> read;
    if (!Run("Get-Evhost:filterEntity", [&](struct soap* soap, const char* endpoint) {
            EventInfoArrayResponse reply{};
            unsigned int id = entityId;
            const int status = soap_call_Get_Evhost__filterEntity(soap, endpoint, "", &id, reply);
            if (status == SOAP_OK) AppendEvents(reply, read);
            return status;
        }))
        return false;
    events.insert(events.end(), read.begin(), read.end());
    return true;
}

// The level is unsigned in the console's records and int on the wire, so it is converted on the
// way out.
bool CServerConnection::GetEvhostFilterLevel(uint32_t level, std::vector<CEventRecord>& events) {
    std::vector<CEventRecord> read;
    if (!Run("Get-Evhost:filterLevel", [&](struct soap* soap, const char* endpoint) {
            EventInfoArrayResponse reply{};
            int value = static_cast<int>(level);
            const int status = soap_call_Get_Evhost__filterLevel(soap, endpoint, "", &value, reply);
            if (status == SOAP_OK) AppendEvents(reply, read);
            return status;
        }))
        return false;
    events.insert(events.end(), read.begin(), read.end());
    return true;
}

bool CServerConnection::GetEvhostFilterProductID(uint32_t productId, std::vector<CEventRecord>& events) {
    std::vector<CEventRecord> read;
    if (!Run("Get-Evhost:filterProductID", [&](struct soap* soap, const char* endpoint) {
            EventInfoArrayResponse reply{};
            unsigned int id = productId;
            const int status = soap_call_Get_Evhost__filterProductID(soap, endpoint, "", &id, reply);
            if (status == SOAP_OK) AppendEvents(reply, read);
            return status;
        }))
        return false;
    events.insert(events.end(), read.begin(), read.end());
    return true;
}

// The restriction is applied by the server, so its text has to follow the server's rules; nothing
// is checked here.
bool CServerConnection::GetEvhostFilterString(const std::wstring& filter, std::vector<CEventRecord>& events) {
    const std::string text = WideToUtf8(filter);
    std::vector<CEventRecord> read;
    if (!Run("Get-Evhost:filterString", [&](struct soap* soap, const char* endpoint) {
            EventInfoArrayResponse reply{};
            const int status = soap_call_Get_Evhost__filterString(soap, endpoint, "", Text(text), reply);
            if (status == SOAP_OK) AppendEvents(reply, read);
            return status;
        }))
        return false;
    events.insert(events.end(), read.begin(), read.end());
    return true;
}

// Deletes the named events. The ids are converted to int as the stub demands, and the vector stays
// outside the callback so that its address holds during a repeat.
bool CServerConnection::EvhostDeleteReports(std::vector<uint32_t> eventIds) {
    std::vector<int> ids(eventIds.begin(), eventIds.end());
    return Run("Evhost-DeleteReports", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_Evhost_DeleteReports(soap, endpoint, "", &ids, &out);
    });
}

// Lists the kinds of report that can be created, as opposed to GetReportTemplates, which lists
// those the user has set up. The fifth value tells whether a kind takes a time frame.
bool CServerConnection::GetReportTemplateInfo(uint32_t nodeId, uint32_t softwareId, bool fromAllPlugins,
                                              std::vector<ReportTemplateInfoRecord>& records) {
    std::vector<ReportTemplateInfoRecord> read;
    if (!Run("GetReportTemplateInfo", [&](struct soap* soap, const char* endpoint) {
            CSoapServerReportTemplateInfosResponse reply{};
            const int status =
                soap_call_GetReportTemplateInfo(soap, endpoint, "", nodeId, softwareId, fromAllPlugins, reply);
            if (status == SOAP_OK && reply.return_.array)
                for (const CSoapServerReportTemplateInfo& info : *reply.return_.array)
                    read.push_back({info.m_SoftwarePackageID, info.m_InfoID, Utf8ToWide(info.m_InfoName),
                                    Utf8ToWide(info.m_InfoDescription), info.m_hasTimeframe});
            return status;
        }))
        return false;
    records.insert(records.end(), read.begin(), read.end());
    return true;
}

// Reads the stored templates without any filter; a caller that wants those of one group or product
// selects them itself.
bool CServerConnection::GetReportTemplates(std::vector<ReportTemplateRecord>& records) {
    std::vector<ReportTemplateRecord> read;
    if (!Run("GetReportTemplates", [&](struct soap* soap, const char* endpoint) {
            CSoapReportTemplateDatasResponse reply{};
            const int status = soap_call_GetReportTemplates(soap, endpoint, "", reply);
            if (status == SOAP_OK && reply.return_.array)
                for (const CSoapReportTemplateData& data : *reply.return_.array) read.push_back(FromWire(data));
            return status;
        }))
        return false;
    records.insert(records.end(), read.begin(), read.end());
    return true;
}

// The server assigns the number, which comes back in newTemplateId after success. The templateId
// inside the record is sent too, but it is not updated here.
bool CServerConnection::AddReportTemplate(const ReportTemplateRecord& record, int32_t& newTemplateId) {
    int id = -1;
    if (!Run("AddReportTemplate", [&](struct soap* soap, const char* endpoint) {
            CSoapReportTemplateData data = ToWire(record);
            return soap_call_AddReportTemplate(soap, endpoint, "", &data, id);
        }))
        return false;
    newTemplateId = id;
    return true;
}

// The template is addressed by the parameter, while the record carries a templateId of its own;
// the caller should keep the two in agreement.
bool CServerConnection::ModifyTemplate(int32_t templateId, const ReportTemplateRecord& record) {
    return Run("ModifyTemplate", [&](struct soap* soap, const char* endpoint) {
        CSoapReportTemplateData data = ToWire(record);
        struct empty out;
        return soap_call_ModifyTemplate(soap, endpoint, "", templateId, &data, &out);
    });
}

// Gives the period and data id of each stored report of a template. The data id is what
// GetReportData, GetReportAsHtml and DeleteReports expect.
bool CServerConnection::GetReports(int32_t templateId, std::vector<ReportRecord>& records) {
    std::vector<ReportRecord> read;
    if (!Run("GetReports", [&](struct soap* soap, const char* endpoint) {
            CSoapServerReportDatasResponse reply{};
            const int status = soap_call_GetReports(soap, endpoint, "", templateId, reply);
            if (status == SOAP_OK && reply.return_.array)
                for (const CSoapServerReportData& data : *reply.return_.array)
                    read.push_back({static_cast<int64_t>(data.m_ReportStart), static_cast<int64_t>(data.m_ReportEnd),
                                    data.m_ReportDataID});
            return status;
        }))
        return false;
    records.insert(records.end(), read.begin(), read.end());
    return true;
}

// Copies a report as a table of texts. Rows are taken as they come, so a row may have fewer or
// more cells than there are headers, and a view must not index by header count.
bool CServerConnection::GetReportData(int32_t templateId, int32_t reportDataId, ReportDataRecord& record) {
    ReportDataRecord read;
    if (!Run("GetReportData", [&](struct soap* soap, const char* endpoint) {
            CSoapReportData reply;
            const int status = soap_call_GetReportData(soap, endpoint, "", templateId, reportDataId, reply);
            if (status == SOAP_OK) {
                for (const std::string& header : reply.m_ColumnHeaders)
                    read.columnHeaders.push_back(Utf8ToWide(header));
                for (const auto& row : reply.m_DataRows) {
                    std::vector<std::wstring> cells;
                    for (const std::string& cell : row) cells.push_back(Utf8ToWide(cell));
                    read.rows.push_back(std::move(cells));
                }
            }
            return status;
        }))
        return false;
    record = std::move(read);
    return true;
}

// Both the template and the data ids are needed. An empty list is still sent to the server.
bool CServerConnection::DeleteReports(int32_t templateId, const std::vector<int32_t>& reportDataIds) {
    std::vector<int> ids(reportDataIds.begin(), reportDataIds.end());
    return Run("DeleteReports", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_DeleteReports(soap, endpoint, "", templateId, &ids, &out);
    });
}

// Stores a report as HTML together with the files it refers to. First the report itself is written
// to targetPath, then the server is asked for additional names by rising index until it returns an
// empty one, and each file is fetched by the same index. additionalFiles lists those stored,
// including the ones written before a later failure.
bool CServerConnection::GetReportAsHtml(int32_t templateId, int32_t reportDataId, const std::wstring& targetPath,
                                        const std::vector<int32_t>& rowOrder,
                                        std::vector<std::wstring>& additionalFiles) {
    std::vector<int> order(rowOrder.begin(), rowOrder.end());
    bool written = false;
    if (!Run("GetReportAsHtml", [&](struct soap* soap, const char* endpoint) {
            GetReportAsHtmlResponse reply{};
            const int status = soap_call_GetReportAsHtml(soap, endpoint, "", templateId, reportDataId, &order, reply);
            if (status == SOAP_OK)
                written = WriteFileReplacing(std::filesystem::path(WideToUtf8(targetPath)), reply.cHtmlReport.__ptr,
                                             reply.cHtmlReport.__size);
            return status;
        }))
        return false;
    // Used for the report and for the additional files, so both failures read alike. It runs after
    // Run, which would otherwise clear m_lastError again.
    auto refuse = [&](const std::wstring& path) {
        m_lastError = FormatText(MSG_FILE_NOT_WRITTEN, {path});
        KVLOG(KvLogWarning, m_lastError);
        ShowMessageBox(0, m_lastError, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        return false;
    };
    if (!written) return refuse(targetPath);
    std::wstring dataDir;
    CStaticNode::FindGuiDataPath(dataDir);
    const std::filesystem::path base(WideToUtf8(dataDir));
    for (int index = 0;; ++index) {
        std::string name;
        if (!Run("GetAdditionalHtmlFileName", [&](struct soap* soap, const char* endpoint) {
                return soap_call_GetAdditionalHtmlFileName(soap, endpoint, "", index, name);
            }))
            return false;
        // The empty name is the end mark and the one successful way out. It must be tested before
        // IsSafeRelativeName, which refuses an empty name and would make the loop go on without
        // end.
        if (name.empty()) return true;
        // The server's name stays below the data directory: anything else is
        // passed over.
        std::string relative;
        if (!IsSafeRelativeName(name, relative)) {
            KVLOG(KvLogWarning, L"The additional report file \"" << Utf8ToWide(name)
                                                                 << L"\" leaves the data directory; it is not stored");
            // The loop header still raises index, so one refused name does not cost the files
            // after it.
            continue;
        }
        // The joined path uses the cleaned name and not the server's, so a backslash has become a
        // real directory level.
        const std::filesystem::path path = base / relative;
        std::error_code ignored;
        // The error is not looked at because a missing directory makes the write below fail, and
        // that is reported with the full path.
        std::filesystem::create_directories(path.parent_path(), ignored);
        bool stored = false;
        if (!Run("GetAdditionalHtmlFile", [&](struct soap* soap, const char* endpoint) {
                GetAdditionalHtmlFileResponse reply{};
                const int status = soap_call_GetAdditionalHtmlFile(soap, endpoint, "", index, reply);
                if (status == SOAP_OK) stored = WriteFileReplacing(path, reply.cAddFile.__ptr, reply.cAddFile.__size);
                return status;
            }))
            return false;
        if (!stored) return refuse(Utf8ToWide(path.string()));
        additionalFiles.push_back(Utf8ToWide(path.string()));
    }
}

// taskType is handed to the server as it is. Passwords of tasks are part of the records that come
// back, so they should not be logged.
bool CServerConnection::GetTasks(int32_t taskType, std::vector<CTaskRecord>& tasks) {
    std::vector<CTaskRecord> read;
    if (!Run("GetTasks", [&](struct soap* soap, const char* endpoint) {
            ExtTaskArrayResponse reply{};
            const int status = soap_call_GetTasks(soap, endpoint, "", taskType, reply);
            if (status == SOAP_OK) AppendTasks(reply.return_, read);
            return status;
        }))
        return false;
    tasks.insert(tasks.end(), read.begin(), read.end());
    return true;
}

// The tasks of a single node; FetchCommandTasks joins those of several.
bool CServerConnection::GetCommandTasks(uint32_t nodeId, std::vector<CTaskRecord>& tasks) {
    std::vector<CTaskRecord> read;
    if (!Run("GetCommandTasks", [&](struct soap* soap, const char* endpoint) {
            ExtTaskArrayResponse reply{};
            const int status = soap_call_GetCommandTasks(soap, endpoint, "", nodeId, reply);
            if (status == SOAP_OK) AppendTasks(reply.return_, read);
            return status;
        }))
        return false;
    tasks.insert(tasks.end(), read.begin(), read.end());
    return true;
}

// Asks which commands can be sent to the given nodes. Silent on both levels: Run gets true, and
// the code is logged here without CheckResultCode. The caller sees no more than false.
bool CServerConnection::GetNodesCommands(const std::vector<uint32_t>& nodeIds,
                                         std::vector<CNodeCommandRecord>& commands) {
    std::vector<CNodeCommandRecord> read;
    uint32_t code = 0;
    if (!Run(
            "GetNodesCommands",
            [&](struct soap* soap, const char* endpoint) {
                CNodeCommands reply{};
                const int status = soap_call_GetNodesCommands(
                    soap, endpoint, "", std::vector<unsigned int>(nodeIds.begin(), nodeIds.end()), reply);
                if (status == SOAP_OK) {
                    code = reply.mulRet;
                    for (const CNodeCommandInfo& info : reply.mcCommandInfos)
                        read.push_back({info.mulCommandSoftwareID, Utf8ToWide(info.mcCommandName),
                                        Utf8ToWide(info.mcCommandLabel), Utf8ToWide(info.mcCommandHelp),
                                        info.mulCommandID});
                }
                return status;
            },
            true))
        return false;
    if (code != 0) {
        KVLOG(KvLogInfo, L"The server answered GetNodesCommands with code " << code);
        return false;
    }
    commands.insert(commands.end(), read.begin(), read.end());
    return true;
}

// For callers that need the parameters alone; the description of the command is fetched all the
// same and dropped.
bool CServerConnection::GetNodesCommand(const std::vector<uint32_t>& nodeIds, uint32_t softwareId, uint32_t commandId,
                                        CConfigTree& parameters) {
    ConfigurationRecord commandList;
    return GetNodesCommand(nodeIds, softwareId, commandId, parameters, commandList);
}

// Reads the parameters of a command and, as commandList, the description of how to present them.
// commandList is reset at the start, so it never shows the previous command after a failure.
bool CServerConnection::GetNodesCommand(const std::vector<uint32_t>& nodeIds, uint32_t softwareId, uint32_t commandId,
                                        CConfigTree& parameters, ConfigurationRecord& commandList) {
    std::string data;
    commandList = ConfigurationRecord();
    if (!Run("GetNodesCommand", [&](struct soap* soap, const char* endpoint) {
            CConfigData reply{};
            const int status =
                soap_call_GetNodesCommand(soap, endpoint, "", std::vector<unsigned int>(nodeIds.begin(), nodeIds.end()),
                                          softwareId, commandId, reply);
            // Converted inside the callback, because the template belongs to the reply.
            if (status == SOAP_OK && reply.mpcTemplate) ConvertConfigurationFromWire(*reply.mpcTemplate, commandList);
            if (status == SOAP_OK && reply.mpcCommandData && reply.mpcCommandData->pchData &&
                reply.mpcCommandData->__sizepchData > 0)
                data.assign(reinterpret_cast<const char*>(reply.mpcCommandData->pchData),
                            static_cast<size_t>(reply.mpcCommandData->__sizepchData));
            return status;
        }))
        return false;
    if (data.empty()) {
        // A command without parameters.
        parameters.DeleteChildren();
        return true;
    }
    // Works on the copied bytes, outside the lock. Unreadable parameters are recorded and logged
    // but bring up no box, in contrast to the other tree requests.
    if (!ParseTree(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), parameters)) {
        m_lastError = FormatText(MSG_BAD_REPLY, {L"GetNodesCommand"});
        KVLOG(KvLogInfo, m_lastError);
        return false;
    }
    return true;
}

// Sends a command with its parameters to several nodes at once. The parameters are turned into
// text before Run, so a tree that cannot be written costs no request. The code says whether the
// server took the command, not what the computers made of it.
bool CServerConnection::SendCommandAsyncNodes(const std::vector<uint32_t>& nodeIds, uint32_t softwareId,
                                              const CConfigTree& parameters) {
    if (!m_loggedIn) return false;
    std::string text;
    if (!CXmlStorage::SaveToString(parameters, text)) return false;
    std::vector<unsigned int> buffer(nodeIds.begin(), nodeIds.end());
    unsigned int code = 0;
    if (!Run("SendCommandAsyncNodes", [&](struct soap* soap, const char* endpoint) {
            CSoapDynamicByteArray data{};
            // The stub wants a non-const pointer, which is why text is not const.
            data.pchData = reinterpret_cast<unsigned char*>(text.data());
            data.__sizepchData = static_cast<int>(text.size());
            return soap_call_SendCommandAsyncNodes(soap, endpoint, "", NodeIds(buffer), softwareId, data, code);
        }))
        return false;
    return CheckResultCode("SendCommandAsyncNodes", code);
}

// Replaces the task addressed by node and task id. The wire object is local to the callback and
// passed directly, whereas AddImportTask passes an address.
bool CServerConnection::ModifyTask(uint32_t nodeId, uint32_t taskId, const CTaskRecord& task) {
    return Run("ModifyTask", [&](struct soap* soap, const char* endpoint) {
        Task wire;
        ToWire(task, wire);
        struct empty out;
        return soap_call_ModifyTask(soap, endpoint, "", nodeId, taskId, wire, &out);
    });
}

// Creates one task for all the nodes in the list. store is passed through to the server.
bool CServerConnection::AddTask(const std::vector<uint32_t>& nodeIds, uint32_t softwareId, const CTaskRecord& task,
                                bool store) {
    if (!m_loggedIn) return false;
    std::vector<unsigned int> buffer(nodeIds.begin(), nodeIds.end());
    return Run("AddTask", [&](struct soap* soap, const char* endpoint) {
        Task wire;
        ToWire(task, wire);
        struct empty out;
        return soap_call_AddTask(soap, endpoint, "", NodeIds(buffer), softwareId, wire, store, &out);
    });
}

// Combines a schedule with the settings of an import, so the import runs on the server as a task.
// The three settings are sent whatever importType is; the server picks the one that applies.
bool CServerConnection::AddImportTask(const CImportSettingsRecord& settings, const CTaskRecord& task) {
    return Run("AddImportTask", [&](struct soap* soap, const char* endpoint) {
        Task wire;
        ToWire(task, wire);
        SoapImportConfig config{};
        config.importType = settings.importType;
        config.adsImportSetting = settings.adsImportSetting;
        config.networkImportSetting = settings.networkImportSetting;
        struct empty out;
        return soap_call_AddImportTask(soap, endpoint, "", &wire, &config, &out);
    });
}

// The result is a proposal: the entries are appended to nodes, and nothing enters the tree until
// AddRemoveComputers is called. Any setting other than 0 is sent as true.
bool CServerConnection::ImportNetworkNeighbourhood(std::vector<AddRemoveNodeRecord>& nodes, int32_t setting) {
    std::vector<AddRemoveNodeRecord> read;
    if (!Run("ImportNetworkNeighbourhood", [&](struct soap* soap, const char* endpoint) {
            std::vector<CAddRemoveNodeInfo>* reply = nullptr;
            const int status = soap_call_ImportNetworkNeighbourhood(soap, endpoint, "", setting != 0, reply);
            if (status == SOAP_OK) AppendNodes(reply, read);
            return status;
        }))
        return false;
    nodes.insert(nodes.end(), read.begin(), read.end());
    return true;
}

// Same shape as the network import, but here the setting goes out as a number and is not reduced
// to on or off.
bool CServerConnection::ImportADS(int32_t setting, std::vector<AddRemoveNodeRecord>& nodes) {
    std::vector<AddRemoveNodeRecord> read;
    if (!Run("ImportADS", [&](struct soap* soap, const char* endpoint) {
            std::vector<CAddRemoveNodeInfo>* reply = nullptr;
            const int status = soap_call_ImportADS(soap, endpoint, "", setting, reply);
            if (status == SOAP_OK) AppendNodes(reply, read);
            return status;
        }))
        return false;
    nodes.insert(nodes.end(), read.begin(), read.end());
    return true;
}

// Sends a local host list to the server and gets the entries it found there. Two requests are
// needed, in this order: the first announces the file name, the second carries the content as an
// attachment. A file that is missing, empty or not a regular file returns false before either of
// them, without a box.
bool CServerConnection::ImportHostList(const std::wstring& path, std::vector<AddRemoveNodeRecord>& nodes) {
    if (!m_loggedIn) return false;
    const std::filesystem::path file(WideToUtf8(path));
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    // Opening is not proof enough, since a directory can be opened as a stream on Linux; the
    // second test rules that out.
    if (!in || !std::filesystem::is_regular_file(file, ec)) return false;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.empty()) return false;
    // Just the last part of the path is sent, so the server does not learn the local directories.
    // Both requests must use the same name.
    const std::string name = file.filename().string();
    if (!Run("PrepareImportHostList", [&](struct soap* soap, const char* endpoint) {
            struct empty out;
            return soap_call_PrepareImportHostList(soap, endpoint, "", Text(name), &out);
        }))
        return false;
    std::vector<AddRemoveNodeRecord> read;
    if (!Run("ImportHostList", [&](struct soap* soap, const char* endpoint) {
            xsd__base64Binary data{};
            // The attachment borrows the bytes of content, which must stay unchanged until the
            // stub returns. Its size is an int, so the file has to be below 2 GiB.
            data.__ptr = reinterpret_cast<unsigned char*>(content.data());
            data.__size = static_cast<int>(content.size());
            data.type = const_cast<char*>("application/octet-stream");
            // Made in the callback because the option is allocated in the context, which RunLocked
            // cleans before the call and again before a repeat.
            data.options = soap_dime_option(soap, 0, "Host List");
            std::vector<CAddRemoveNodeInfo>* reply = nullptr;
            const int status = soap_call_ImportHostList(soap, endpoint, "", data, Text(name), reply);
            if (status == SOAP_OK) AppendNodes(reply, read);
            return status;
        }))
        return false;
    nodes.insert(nodes.end(), read.begin(), read.end());
    return true;
}

// Applies a list of changes to the tree, each entry saying by its action what to do. The list is
// converted once before Run and sent by address.
bool CServerConnection::AddRemoveComputers(const std::vector<AddRemoveNodeRecord>& nodes, bool doMove) {
    std::vector<CAddRemoveNodeInfo> wire;
    for (const AddRemoveNodeRecord& record : nodes) wire.push_back(ToWire(record));
    return Run("AddRemoveComputers", [&](struct soap* soap, const char* endpoint) {
        struct empty out;
        return soap_call_AddRemoveComputers(soap, endpoint, "", &wire, doMove, &out);
    });
}

// Brings a software file up to date if the server's differs from the one with the given checksum.
// An empty reply means that nothing has to be replaced. changed may be null, and it is set to true
// but not to false, so the caller must initialise it.
bool CServerConnection::GetCheckSoftwareFile(uint32_t productId, int32_t kind, const std::wstring& knownMd5,
                                             const std::wstring& targetPath, bool* changed) {
    const std::string md5 = WideToUtf8(knownMd5);
    // Received beside the target first, so that a broken transfer does not damage the file in use.
    const std::wstring temporary = targetPath + L".tmp";
    bool written = false;
    int size = 0;
    if (!Run(
            "GetCheckSoftwareFile",
            [&](struct soap* soap, const char* endpoint) {
                GetCheckSoftwareFileResponse reply{};
                const int status = soap_call_GetCheckSoftwareFile(soap, endpoint, "", productId, kind, md5, reply);
                if (status == SOAP_OK) {
                    size = reply.cFile.__size;
                    // Size 0 gives an empty temporary file and written is true, so "nothing new"
                    // passes the failure test below and is told apart by size.
                    written = WriteBytes(temporary, reply.cFile.__ptr, reply.cFile.__size);
                }
                return status;
            },
            true))
        return false;
    const std::filesystem::path received(WideToUtf8(temporary));
    const std::filesystem::path target(WideToUtf8(targetPath));
    std::error_code ec;
    if (!written) {
        KVLOG(KvLogWarning, L"The software file could not be stored in " << temporary);
        std::filesystem::remove(received, ec);
        return false;
    }
    // Example: 5000 bytes received replace the target and set changed; 0 bytes leave the target
    // alone, remove the temporary file and still return true.
    if (size > 0) {
        std::filesystem::remove(target, ec);
        std::filesystem::rename(received, target, ec);
        if (ec) {
            KVLOG(KvLogWarning, L"The software file " << targetPath << L" could not be replaced");
            std::filesystem::remove(received, ec);
            return false;
        }
        if (changed) *changed = true;
    } else {
        std::filesystem::remove(received, ec);
    }
    return true;
}

// Uploads a package and says whether it took the place of one already there. The steps depend on
// each other: check and read the file, fetch the present list, announce the name, send the
// content. A failure at any point ends the method, and added and replaced are written after the
// last step.
bool CServerConnection::AddSoftwarePackage(const std::wstring& path, console::CSoftwarePackageInfo& added,
                                           bool& replaced) {
    if (!m_loggedIn) return false;
    const std::filesystem::path file(WideToUtf8(path));
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    if (!in || !std::filesystem::is_regular_file(file, ec)) {
        m_lastError = FormatText(MSG_FILE_NOT_READ, {path});
        ShowMessageBox(0, m_lastError, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        return false;
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Whether the package replaces one: the list before the upload.
    std::vector<console::CSoftwarePackageInfo> before;
    // Has to come before the upload, since afterwards the new package would be in the list as
    // well. If the list cannot be read, nothing is sent.
    if (!GetAllSoftware(before)) return false;
    const std::string name = file.filename().string();
    if (!Run("PrepareAddSoftwarePackage", [&](struct soap* soap, const char* endpoint) {
            struct empty out;
            return soap_call_PrepareAddSoftwarePackage(soap, endpoint, "", Text(name), &out);
        }))
        return false;
    CSoapSoftware reply{};
    if (!Run("AddSoftwarePackage", [&](struct soap* soap, const char* endpoint) {
            // Built in the callback for the same reasons as in ImportHostList: the option belongs
            // to the context and the bytes belong to content.
            xsd__base64Binary data{};
            data.__ptr = reinterpret_cast<unsigned char*>(content.data());
            data.__size = static_cast<int>(content.size());
            data.type = const_cast<char*>("application/octet-stream");
            data.options = soap_dime_option(soap, 0, "Package");
            return soap_call_AddSoftwarePackage(soap, endpoint, "", Text(name), data, reply);
        }))
        return false;
    // Starts from a fresh record, so that a list such as files holds nothing from a record the
    // caller has used before.
    added = console::CSoftwarePackageInfo();
    added.id = reply.mulId;
    added.name = Utf8ToWide(reply.mcName);
    added.templateFile = Utf8ToWide(reply.mcTemplateFileName);
    added.installer = Utf8ToWide(reply.mcInstallerFileName);
    added.pluginFile = Utf8ToWide(reply.mcPluginFileName);
    added.version = Utf8ToWide(reply.mcPackageVersion);
    added.withInstaller = reply.mbWithInstaller;
    added.maxCount = reply.mulMaxCount;
    for (const std::string& f : reply.mcFiles) added.files.push_back(Utf8ToWide(f));
    added.isStatic = reply.mbStatic;
    // The server reuses the id when it replaces a package. With ids 3 and 7 before, a new id of 7
    // gives true and 9 gives false.
    replaced = std::any_of(before.begin(), before.end(),
                           [&](const console::CSoftwarePackageInfo& p) { return p.id == added.id; });
    return true;
}

// ---- A node's data sets of a product -----------------------------------------------

namespace {

// A tree of a data-set reply; an absent or empty one is an empty tree.
bool ParseOptionalTree(const CSoapDynamicByteArray& bytes, CConfigTree& tree) {
    // Nodes without settings of their own are normal, so missing bytes are a success here. The
    // tree is reset because it could hold older content.
    if (!bytes.pchData || bytes.__sizepchData <= 0) {
        tree = CConfigTree();
        return true;
    }
    return ParseTree(bytes.pchData, bytes.__sizepchData, tree);
}

}  // namespace

// Common part of the three data-set reads. A reply has a description and three trees: what the
// parent passes on, the complete set in force, and the node's own differences. The callback sorts
// the answer into no data, refused by code, or read; the caller's four objects are changed
// together at the end or not at all.
template <class Call>
bool CServerConnection::ReadNodeDataSet(const char* operation, ConfigurationRecord& description,
                                        CConfigTree& parentTree, CConfigTree& completeTree, CConfigTree& ownTree,
                                        Call&& call) {
    bool parsed = false;
    bool answered = false;
    uint32_t code = 0;
    ConfigurationRecord readDescription;
    CConfigTree parent, complete, own;
    if (!Run(operation, [&](struct soap* soap, const char* endpoint) {
            CCompleteConfigData reply{};
            const int status = call(soap, endpoint, reply);
            // A successful status without inheritable data leaves answered false, which ends as a
            // bad reply below.
            if (status != SOAP_OK || !reply.mpcInheritableData) return status;
            answered = true;
            code = reply.mpcInheritableData->ulErrorCode;
            // With a code the trees are not read; parsed stays false, but CheckResultCode returns
            // first, so the user sees the code and not a complaint about the format.
            if (code != 0) return status;
            if (reply.mpcTemplate) ConvertConfigurationFromWire(*reply.mpcTemplate, readDescription);
            // The && stops at the first unreadable tree, and one unreadable tree makes the whole
            // reply bad.
            parsed = ParseOptionalTree(reply.mpcInheritableData->mcParentCompleteData, parent) &&
                     ParseOptionalTree(reply.mpcInheritableData->mcCompleteData, complete) &&
                     ParseOptionalTree(reply.mpcInheritableData->mcDeltaData, own);
            return status;
        }))
        return false;
    if (answered && !CheckResultCode(operation, code)) return false;
    if (!answered || !parsed) {
        m_lastError = FormatText(MSG_BAD_REPLY, {Utf8ToWide(operation)});
        KVLOG(KvLogInfo, m_lastError);
        ShowMessageBox(0, m_lastError, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        return false;
    }
    description = std::move(readDescription);
    parentTree = std::move(parent);
    completeTree = std::move(complete);
    ownTree = std::move(own);
    return true;
}

// The three methods from here on differ in the request they send; the meaning of the trees and the
// handling of errors are those of ReadNodeDataSet.
bool CServerConnection::GetNodeSetupData(uint32_t nodeId, uint32_t productId, ConfigurationRecord& description,
                                         CConfigTree& parentTree, CConfigTree& completeTree, CConfigTree& ownTree) {
    return ReadNodeDataSet("GetNodeSetupData", description, parentTree, completeTree, ownTree,
                           [&](struct soap* soap, const char* endpoint, CCompleteConfigData& reply) {
                               return soap_call_GetNodeSetupData(soap, endpoint, "", nodeId, productId, reply);
                           });
}

bool CServerConnection::GetNodeConfigData(uint32_t nodeId, uint32_t productId, ConfigurationRecord& description,
                                          CConfigTree& parentTree, CConfigTree& completeTree, CConfigTree& ownTree) {
    return ReadNodeDataSet("GetNodeConfigData", description, parentTree, completeTree, ownTree,
                           [&](struct soap* soap, const char* endpoint, CCompleteConfigData& reply) {
                               return soap_call_GetNodeConfigData(soap, endpoint, "", nodeId, productId, reply);
                           });
}

bool CServerConnection::GetNodeModifyData(uint32_t nodeId, uint32_t productId, ConfigurationRecord& description,
                                          CConfigTree& parentTree, CConfigTree& completeTree, CConfigTree& ownTree) {
    return ReadNodeDataSet("GetNodeModifyData", description, parentTree, completeTree, ownTree,
                           [&](struct soap* soap, const char* endpoint, CCompleteConfigData& reply) {
                               return soap_call_GetNodeModifyData(soap, endpoint, "", nodeId, productId, reply);
                           });
}

// Common part of the writes. The tree is turned into text once, and each call of the callback
// wraps the same bytes in a new wire structure. call receives code by reference; a request that
// has no code leaves it at 0, which counts as success.
template <class Call>
bool CServerConnection::WriteNodeDataSet(const char* operation, const CConfigTree& tree, Call&& call) {
    if (!m_loggedIn) return false;
    std::string text;
    if (!CXmlStorage::SaveToString(tree, text)) return false;
    unsigned int code = 0;
    if (!Run(operation, [&](struct soap* soap, const char* endpoint) {
            CSoapDynamicByteArray data{};
            data.pchData = reinterpret_cast<unsigned char*>(text.data());
            data.__sizepchData = static_cast<int>(text.size());
            return call(soap, endpoint, data, code);
        }))
        return false;
    return CheckResultCode(operation, code);
}

// One tree for all nodes in the list. The tree is meant to be the node's own part, ownTree of the
// matching read, not the complete set.
bool CServerConnection::SetNodesSetupData(const std::vector<uint32_t>& nodeIds, uint32_t productId,
                                          const CConfigTree& ownTree) {
    return WriteNodeDataSet(
        "SetNodesSetupData", ownTree,
        [&](struct soap* soap, const char* endpoint, CSoapDynamicByteArray& data, unsigned int& code) {
            return soap_call_SetNodesSetupData(
                soap, endpoint, "", std::vector<unsigned int>(nodeIds.begin(), nodeIds.end()), productId, data, code);
        });
}

bool CServerConnection::SetNodesConfigData(const std::vector<uint32_t>& nodeIds, uint32_t productId,
                                           const CConfigTree& ownTree) {
    return WriteNodeDataSet(
        "SetNodesConfigData", ownTree,
        [&](struct soap* soap, const char* endpoint, CSoapDynamicByteArray& data, unsigned int& code) {
            return soap_call_SetNodesConfigData(
                soap, endpoint, "", std::vector<unsigned int>(nodeIds.begin(), nodeIds.end()), productId, data, code);
        });
}

// The reply has no code, so the parameter stays unnamed and 0, and CheckResultCode lets it pass; a
// refusal has to come as a fault.
bool CServerConnection::ModifyComputers(const std::vector<uint32_t>& nodeIds, uint32_t productId,
                                        const CConfigTree& ownTree) {
    return WriteNodeDataSet(
        "ModifyComputers", ownTree,
        [&](struct soap* soap, const char* endpoint, CSoapDynamicByteArray& data, unsigned int& /*code*/) {
            struct empty out;
            return soap_call_ModifyComputers(
                soap, endpoint, "", std::vector<unsigned int>(nodeIds.begin(), nodeIds.end()), productId, data, &out);
        });
}

// Sends ids alone and no settings.
bool CServerConnection::UpdateComputerConfig(const std::vector<uint32_t>& nodeIds, uint32_t productId) {
    std::vector<unsigned int> buffer(nodeIds.begin(), nodeIds.end());
    unsigned int code = 0;
    if (!Run("UpdateComputerConfig", [&](struct soap* soap, const char* endpoint) {
            return soap_call_UpdateComputerConfig(soap, endpoint, "", NodeIds(buffer), productId, code);
        }))
        return false;
    return CheckResultCode("UpdateComputerConfig", code);
}

// Installs a product on the given computers with the login the user entered. The texts are not
// const because the stub takes char*, and the password is overwritten afterwards.
bool CServerConnection::InstallComputers(const std::wstring& login, const std::wstring& password,
                                         const std::vector<uint32_t>& nodeIds, uint32_t productId) {
    std::vector<unsigned int> buffer(nodeIds.begin(), nodeIds.end());
    std::string loginText = WideToUtf8(login);
    std::string passwordText = WideToUtf8(password);
    unsigned int code = 0;
    const bool sent = Run("InstallComputers", [&](struct soap* soap, const char* endpoint) {
        return soap_call_InstallComputers(soap, endpoint, "", loginText.data(), passwordText.data(), NodeIds(buffer),
                                          productId, code);
    });
    // The password does not outlive the call in this copy.
    std::fill(passwordText.begin(), passwordText.end(), '\0');
    if (!sent) return false;
    return CheckResultCode("InstallComputers", code);
}

// Gathers the tasks of several nodes with one request per node. The first failure ends it with
// false and tasks unchanged, even if earlier nodes were read. Entries are not compared, so a task
// delivered for two nodes appears twice. An empty list gives true without a request.
bool FetchCommandTasks(CServerConnection* connection, const std::vector<uint32_t>& nodeIds,
                       std::vector<CTaskRecord>& tasks) {
    if (!connection) return false;
    std::vector<CTaskRecord> read;
    for (uint32_t id : nodeIds)
        if (!connection->GetCommandTasks(id, read)) return false;
    tasks.insert(tasks.end(), read.begin(), read.end());
    return true;
}

// ---- Copy files and configuration profiles -----------------------------------------

bool CServerConnection::GetProfileInfo(uint32_t productId,
                                       std::vector<std::pair<std::wstring, std::wstring>>& profiles) {
    std::vector<std::pair<std::wstring, std::wstring>> read;
    if (!Run("GetProfileInfo", [&](struct soap* soap, const char* endpoint) {
            std::vector<ProfileInfo> reply;
            const int status = soap_call_GetProfileInfo(soap, endpoint, "", productId, reply);
            // The loop below runs whatever the status is, so this is needed in case the callback
            // runs twice; otherwise entries of the first attempt could appear again.
            read.clear();
            for (const ProfileInfo& profile : reply)
                read.emplace_back(Utf8ToWide(profile.profileName), Utf8ToWide(profile.profileLabel));
            return status;
        }))
        return false;
    profiles = std::move(read);
    return true;
}

namespace {

// The name part of a local path: what the file is called in the entry.
std::string LocalFileName(const std::wstring& path) { return std::filesystem::path(WideToUtf8(path)).filename(); }

// The text of the attachment's option: what kind of file it is.
constexpr const char* kTempSoftwareFileLabel = "Setup File";
// A fixed name for each such entry; the entries are told apart by the id that the server assigns.
constexpr const char* kTempSoftwareName = "Temporary Software Entry";
// Any number of computers may take the files.
constexpr unsigned int kAnyNumberOfComputers = 0xFFFFFFFFu;

}  // namespace

// Copies local files to computers by way of a temporary software entry on the server. The order is
// fixed: check all files, create the entry, send the files one by one, declare the entry complete,
// then order the copy to the nodes. Each step uses the entry's id and ends the method when it
// fails.
bool CServerConnection::CopyFilesToComputers(uint32_t productId, const std::vector<std::wstring>& files,
                                             const std::vector<uint32_t>& nodeIds, const std::wstring& commandLine,
                                             const std::wstring& parameters) {
    if (!m_loggedIn) return false;
    // Records, logs and shows a failure found on this side. It returns false so that it can be
    // used directly in a return statement.
    const auto refuse = [this](const std::wstring& text) {
        m_lastError = text;
        KVLOG(KvLogInfo, text);
        ShowMessageBox(0, text, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        return false;
    };
    // Every file is checked before the server hears of the copy.
    if (files.empty()) return refuse(FormatText(MSG_COPY_FILES_NO_FILE));
    std::vector<std::string> names;
    for (const std::wstring& path : files) {
        const std::filesystem::path file(WideToUtf8(path));
        std::error_code ec;
        // access asks whether this process may read the file, which is_regular_file does not tell.
        if (!std::filesystem::is_regular_file(file, ec) || ::access(file.c_str(), R_OK) != 0)
            return refuse(FormatText(MSG_FILE_NOT_READ, {path}));
        const std::string name = LocalFileName(path);
        // The entry knows files by their last part alone, so "a/x.txt" and "b/x.txt" would
        // collide. The comparison is exact, so "X.txt" and "x.txt" count as different.
        if (std::find(names.begin(), names.end(), name) != names.end())
            return refuse(FormatText(MSG_COPY_FILES_SAME_NAME, {Utf8ToWide(name)}));
        names.push_back(name);
    }

    // The entry that holds the files on the server: a plain file set.
    CSoapNodeIDAndError inserted{};
    // The entry is created before any file is sent because the two upload requests need its id.
    if (!Run("InsertTempSoftware", [&](struct soap* soap, const char* endpoint) {
            CSoapSoftware entry{};
            entry.mcName = kTempSoftwareName;
            entry.mbWithInstaller = false;
            entry.mulMaxCount = kAnyNumberOfComputers;
            entry.mbStatic = false;
            entry.mbHasConfigSettings = false;
            return soap_call_InsertTempSoftware(soap, endpoint, "", &entry, inserted);
        }))
        return false;
    if (!CheckResultCode("InsertTempSoftware", inserted.ulErrorCode)) return false;
    const uint32_t entryId = inserted.ulNewNodeID;
    KVLOG(KvLogInfo, L"The temporary software entry " << entryId << L" takes " << files.size() << L" file(s)");

    for (size_t i = 0; i < files.size(); ++i) {
        // names was filled in the order of files, so index i means the same file in both.
        std::string name = names[i];
        unsigned int code = 0;
        // The server arms this connection for the attachment of the next
        // request, which carries the file.
        if (!Run("PrepareSendTempSoftware", [&](struct soap* soap, const char* endpoint) {
                return soap_call_PrepareSendTempSoftware(soap, endpoint, "", entryId, Text(name), code);
            }))
            return false;
        if (!CheckResultCode("PrepareSendTempSoftware", code)) return false;
        bool opened = true;
        if (!Run("SendTempSoftware", [&](struct soap* soap, const char* endpoint) {
                xsd__base64Binary data{};
                try {
                    // Sends the file from disk by way of hooks in the context, so it does not have
                    // to fit into memory as in AddSoftwarePackage.
                    DimeSendFile(soap, data, WideToUtf8(files[i]), "application/octet-stream", kTempSoftwareFileLabel);
                } catch (const Exception& e) {
                    KVLOG(KvLogInfo, L"The file " << files[i] << L" cannot be sent: " << e.text());
                    opened = false;
                    // Nothing was sent, so there is no SOAP failure to report. Returning SOAP_OK
                    // keeps Run from describing a fault that does not exist; opened carries the
                    // real outcome to the check below.
                    return static_cast<int>(SOAP_OK);
                }
                const int status = soap_call_SendTempSoftware(soap, endpoint, "", entryId, Text(name), data, code);
                // The hooks belong to this one file and must be gone before the context is used
                // for the next request.
                DimeClearHooks(soap);
                return status;
            }))
            return false;
        // Tested before the code, which still holds the 0 of the preparing request and would look
        // like success.
        if (!opened) return refuse(FormatText(MSG_FILE_NOT_READ, {files[i]}));
        if (!CheckResultCode("SendTempSoftware", code)) return false;
    }

    unsigned int completed = 0;
    // Tells the server that no more files follow; the copy is ordered after this has been
    // accepted.
    if (!Run("TempSoftwareComplete", [&](struct soap* soap, const char* endpoint) {
            return soap_call_TempSoftwareComplete(soap, endpoint, "", entryId, completed);
        }))
        return false;
    if (!CheckResultCode("TempSoftwareComplete", completed)) return false;

    std::vector<unsigned int> buffer(nodeIds.begin(), nodeIds.end());
    std::string line = WideToUtf8(commandLine);
    std::string arguments = WideToUtf8(parameters);
    unsigned int copied = 0;
    // By now the files are on the server, so this request carries ids and texts alone and is
    // independent of their size.
    if (!Run("CopyFilesToComputers", [&](struct soap* soap, const char* endpoint) {
            return soap_call_CopyFilesToComputers(soap, endpoint, "", NodeIds(buffer), productId, entryId, Text(line),
                                                  Text(arguments), copied);
        }))
        return false;
    if (!CheckResultCode("CopyFilesToComputers", copied)) return false;
    KVLOG(KvLogInfo,
          L"The files of entry " << entryId << L" go to " << nodeIds.size() << L" node(s) for product " << productId);
    return true;
}

// True means that the server took the order; the progress of the update is not part of the reply.
bool CServerConnection::UpdateProduct(uint32_t nodeId, uint32_t productId) {
    return Run("UpdateProduct", [&](struct soap* soap, const char* endpoint) {
        struct empty out {};
        return soap_call_UpdateProduct(soap, endpoint, "", nodeId, productId, &out);
    });
}
