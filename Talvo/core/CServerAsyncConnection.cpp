#include "CServerAsyncConnection.h"

#include "IConsoleServices.h"

#include "KvCommon/CXmlStorage.h"
#include "Namespaces.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSsl.h"

#include "enterpriseH.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include <sys/socket.h>

namespace {

// The server answers an idle call after its keep-alive time (10 s by
// default); the receive time-out must be longer.
constexpr int kAsyncReceiveTimeout = 120;

bool ParseNumber(const std::wstring& text, uint64_t& value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    value = std::wcstoull(text.c_str(), &end, 10);
    return end && *end == L'\0';
}

// A number of the item, else the default (also for a value that does not
// parse).
uint64_t Number(const CConfigTree& item, const wchar_t* key, uint64_t fallback) {
    const CConfigTree* child = item.GetChild(key);
    uint64_t value = 0;
    if (child && ParseNumber(child->GetString(), value)) return value;
    if (child && !child->GetString().empty() && child->GetString()[0] == L'-') {
        wchar_t* end = nullptr;
        const long long negative = std::wcstoll(child->GetString().c_str(), &end, 10);
        if (end && *end == L'\0') return static_cast<uint64_t>(negative);
    }
    return fallback;
}

}  // namespace

CServerAsyncConnection::CServerAsyncConnection(ServerConnectionSettings settings, uint32_t sessionId, Handler handler)
    : m_settings(std::move(settings)), m_sessionId(sessionId), m_handler(std::move(handler)) {}

CServerAsyncConnection::~CServerAsyncConnection() { Stop(); }

bool CServerAsyncConnection::ParseReply(const char* data, size_t size, std::vector<CAsyncChangeRecord>& changes) {
    if (!data || size == 0) return true;
    CConfigTree tree;
    if (!CXmlStorage::LoadFromBuffer(tree, data, size)) return false;
    // The reply holds one element per queued tree ("Tree0", "Tree1", ... in
    // the order the server took them), each with its items.
    std::vector<std::pair<uint64_t, const CConfigTree*>> trees;
    for (const auto& child : tree.GetChildren()) {
        uint64_t index = 0;
        if (child.first.rfind(L"Tree", 0) == 0 && ParseNumber(child.first.substr(4), index))
            trees.emplace_back(index, child.second.get());
        else
            KVLOG(KvLogInfo, L"An asynchronous reply element " << child.first << L" was dropped");
    }
    std::sort(trees.begin(), trees.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CAsyncChangeRecord> read;
    for (const auto& [index, part] : trees) {
        // A listing (the children of a browsed entry) names the entry it
        // answers for.
        uint64_t requestId = 0xFFFFFFFF;
        if (const CConfigTree* described = part->GetChild(L"ParentID")) {
            if (!ParseNumber(described->GetString(), requestId) || requestId > 0xFFFFFFFFu) requestId = 0xFFFFFFFF;
        }
        for (const auto& child : part->GetChildren()) {
            if (child.first == L"ParentID") continue;
            const CConfigTree& item = *child.second;
            uint64_t id = 0;
            if (!ParseNumber(child.first, id) || id > 0xFFFFFFFFu || !item.GetChild(L"DataType")) {
                KVLOG(KvLogInfo, L"An asynchronous item without node id or kind was dropped: " << child.first);
                continue;
            }
            CAsyncChangeRecord change;
            change.nodeId = static_cast<uint32_t>(id);
            change.kind = static_cast<int32_t>(Number(item, L"DataType", static_cast<uint64_t>(-1)));
            change.productId = static_cast<uint32_t>(Number(item, L"SoftwareID", 0xFFFFFFFF));
            change.secondId = static_cast<uint32_t>(Number(item, L"NodeInfoParentID", 0xFFFFFFFF));
            change.state = static_cast<uint32_t>(Number(item, L"NodeStatus", 19999));
            const CConfigTree* hasChildren = item.GetChild(L"NodeHasChildren");
            change.flag = hasChildren && (hasChildren->GetString() == L"True" || hasChildren->GetString() == L"true" ||
                                          hasChildren->GetString() == L"1");
            if (const CConfigTree* name = item.GetChild(L"NodeInfoTagName")) change.text = name->GetString();
            change.requestId = static_cast<uint32_t>(requestId);
            change.data.CopyFrom(item);
            read.push_back(std::move(change));
        }
    }
    changes.insert(changes.end(), read.begin(), read.end());
    return true;
}

bool CServerAsyncConnection::Start(std::wstring& error) {
    if (m_running) return true;
    m_soap = KvSoapNewContext(SoapContextRole::Client);
    if (!m_soap) {
        error = L"out of memory";
        return false;
    }
    if (!CServerConnection::PrepareContext(m_soap, m_settings, kSoapIoTimeout, error)) {
        KvSoapFreeContext(m_soap);
        m_soap = nullptr;
        return false;
    }
    m_soap->recv_timeout = kAsyncReceiveTimeout;
    m_terminate = false;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CServerAsyncConnection::Stop() {
    m_terminate = true;
    const int socket = m_socket.exchange(-1);
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    KvSoapFreeContext(m_soap);
    m_soap = nullptr;
}

void CServerAsyncConnection::Run() {
    const std::string scheme = m_settings.useSsl ? "https://" : "http://";
    const std::string endpoint = scheme + m_settings.host + ":" + std::to_string(m_settings.asyncPort) + "/";
    bool attached = false;
    while (!m_terminate) {
        if (!attached) {
            vCleanupSoapData(m_soap);
            struct empty out;
            if (soap_call_InitAsyncServer(m_soap, endpoint.c_str(), "", m_sessionId, &out) != SOAP_OK) {
                KVLOG(KvLogInfo, L"The asynchronous channel could not be opened on " << Utf8ToWide(endpoint));
                break;
            }
            attached = true;
            m_initialised = true;
            m_socket = m_soap->socket;
            if (m_terminate) break;
        }
        vCleanupSoapData(m_soap);
        CBinaryRet reply;
        const int status = soap_call_GetAsyncReplyDime(m_soap, endpoint.c_str(), "", reply);
        if (m_terminate) break;
        if (status != SOAP_OK) {
            KVLOG(KvLogInfo, L"The asynchronous channel failed (SOAP error " << status << L")");
            if (!soap_valid_socket(m_soap->socket)) {
                // A new connection joins the session again.
                attached = false;
                continue;
            }
            break;
        }
        if (reply.mbTerminate) {
            KVLOG(KvLogInfo, L"The server ended the session's asynchronous channel");
            break;
        }
        if (reply.mulError != 0) {
            KVLOG(KvLogInfo, L"The asynchronous reply carries code " << reply.mulError);
            if (reply.mulError == 5) break;
            continue;
        }
        std::vector<CAsyncChangeRecord> changes;
        if (!ParseReply(reinterpret_cast<const char*>(reply.mcData.__ptr),
                        reply.mcData.__ptr ? static_cast<size_t>(reply.mcData.__size) : 0, changes)) {
            KVLOG(KvLogInfo, L"An asynchronous reply that does not parse was dropped");
            continue;
        }
        if (changes.empty() || !m_handler) continue;
        auto batch = std::make_shared<std::vector<CAsyncChangeRecord>>(std::move(changes));
        // The handler is the nodes' code and runs on the UI thread only:
        // without a console to take them, the changes are dropped.
        if (IConsoleServices* services = GetConsoleServices())
            services->PostToUiThread([handler = m_handler, batch] { handler(*batch); });
        else
            KVLOG(KvLogDebug, L"No console takes " << batch->size() << L" asynchronous changes; they are dropped");
    }
    m_socket = -1;
    soap_closesock(m_soap);
    m_running = false;
}
