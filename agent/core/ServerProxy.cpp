#include "core/ServerProxy.h"

#include "core/AgentClientSsl.h"
#include "core/AgentConfig.h"
#include "core/AgentMessages.h"
#include "core/AgentWireConversions.h"

#include "plugins/PluginContainer.h"

#include "soapruntime/DimeStreams.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapFault.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CURLString.h"
#include "corlibw/Exception.h"
#include "corlibw/Network.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint32_t MSG_LOCAL_ADDRESS = 1043;
constexpr uint32_t MSG_REGISTER = 1044;
constexpr uint32_t MSG_UNREGISTER = 1045;
constexpr uint32_t MSG_PRODUCTS_CHANGE = 1046;
constexpr uint32_t MSG_STATUS_CHANGE = 1047;
constexpr uint32_t MSG_CONFIGURATION_CHANGE = 1048;
constexpr uint32_t MSG_ERROR = 1049;
constexpr uint32_t MSG_PRODUCT_INFO = 1050;
constexpr uint32_t MSG_SETUP_FILE = 1051;
constexpr uint32_t MSG_NEXT_PENDING_OP = 1088;
constexpr uint32_t MSG_VERSION_INFO = 1091;
constexpr uint32_t MSG_REMOVE_PENDING_OP = 1092;
constexpr uint32_t MSG_TASK_VERSION = 1093;
constexpr uint32_t MSG_ALL_TASKS = 1094;
constexpr uint32_t MSG_DOWNLOAD_FILE = 1095;
constexpr uint32_t MSG_AGENT_TASKS = 1097;
constexpr uint32_t MSG_STATUS = 1115;
constexpr uint32_t MSG_GROUP_CHANGE = 1129;

// The io value that stands for the standard receive and send time-out.
constexpr int kStandardIo = -1;
constexpr int kStandardIoSeconds = 15;
// Connect time-out of the unregistration: 0.1 s.
constexpr int kUnregisterConnect = -100000;
// Receive and send time-out of the setup-file download.
constexpr int kSetupFileIoSeconds = 600;

enum class Form { Throws, Returns };

// Sets the proxy back to its standard time-outs when the call it guards ends.
class TimeoutRestore {
public:
    explicit TimeoutRestore(ServerProxy& proxy) : m_proxy(proxy) {}
    ~TimeoutRestore() { m_proxy.SetTimeouts(kStandardIo, 0); }
    TimeoutRestore(const TimeoutRestore&) = delete;
    TimeoutRestore& operator=(const TimeoutRestore&) = delete;

private:
    ServerProxy& m_proxy;
};

std::string FaultText(struct soap* soap) {
    std::string text;
    FormatSoapFault(soap, text);
    return text;
}

// The frame of a server call: begin message, server-call lock, call, fault
// text and clean-up, then by form an Exception or a logged error, or the
// copy of the answer and the end message.
int RunCall(ServerProxy& proxy, const std::wstring& begin, Form form, const std::function<int()>& call,
            const std::function<void()>& onSuccess = {}) {
    struct soap* soap = proxy.soap;
    KVLOG(KvLogInfo, begin);
    CriticalSectionLock hold(ServerProxy::GetServerCallLock());
    proxy.AttachAgentGuid();
    int status = SOAP_OK;
    try {
        status = call();
    } catch (...) {
        if (soap) vCleanupSoapData(soap);
        throw;
    }
    if (status != SOAP_OK) {
        const std::wstring text = Utf8ToWide(FaultText(soap));
        if (soap) vCleanupSoapData(soap);
        if (form == Form::Throws) throw Exception(text, -1);
        KVLOG(KvLogError, text);
        return status;
    }
    try {
        if (onSuccess) onSuccess();
    } catch (...) {
        vCleanupSoapData(soap);
        throw;
    }
    vCleanupSoapData(soap);
    KVLOG(KvLogInfo, begin << AgentMessage(MSG_DONE));
    return SOAP_OK;
}

std::string SystemErrorText(int error) {
    char buffer[256] = {};
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return text ? text : "unknown error";
}

// Connects a TCP socket to host:port within the context's connect time-out
// (runtime convention: positive seconds, negative microseconds, 0 none).
// Returns the socket or -1 with a text of the failure.
int ConnectTcp(const std::string& host, int port, int timeout, std::string& failure) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
    if (resolved != 0) {
        failure = "Cannot resolve " + host + ": " + gai_strerror(resolved);
        return -1;
    }
    int fd = -1;
    int lastError = 0;
    for (addrinfo* a = addresses; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        if (timeout == 0) {
            int rc;
            do {
                rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                lastError = errno;
                ::close(fd);
                fd = -1;
            }
            continue;
        }
        const int flags = ::fcntl(fd, F_GETFL, 0);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            const int ms = timeout > 0 ? timeout * 1000 : std::max(1, -timeout / 1000);
            pollfd p{fd, POLLOUT, 0};
            do {
                rc = ::poll(&p, 1, ms);
            } while (rc < 0 && errno == EINTR);
            if (rc == 0) {
                lastError = ETIMEDOUT;
            } else if (rc > 0) {
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                lastError = error;
                rc = error == 0 ? 0 : -1;
            } else {
                lastError = errno;
            }
            if (rc != 0) rc = -1;
        } else if (rc != 0) {
            lastError = errno;
        }
        if (rc != 0) {
            ::close(fd);
            fd = -1;
        } else {
            ::fcntl(fd, F_SETFL, flags);
        }
    }
    ::freeaddrinfo(addresses);
    if (fd < 0) failure = "Cannot connect to " + host + ":" + service + ": " + SystemErrorText(lastError);
    return fd;
}


void WriteAll(const std::wstring& path, const unsigned char* data, size_t size) {
    const std::string narrow = WideToAnsi(path);
    const int fd = ::open(narrow.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw Exception(L"Cannot write the file " + path + L": " + Utf8ToWide(SystemErrorText(errno)), errno);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            throw Exception(L"Cannot write the file " + path + L": " + Utf8ToWide(SystemErrorText(error)), error);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// A call whose answer carries a file: the attachment streams into path (mode
// 0600) while the answer is read; an answer that carries the bytes inline is
// written out afterwards. A failed call leaves no partial file behind.
int ReceiveFile(struct soap* soap, const std::wstring& path, const xsd__base64Binary& file,
                const std::function<int()>& call) {
    if (!soap) return SOAP_EOM;
    DimeReceiveToFile(soap, WideToAnsi(path));
    int status = SOAP_OK;
    try {
        status = call();
        if (status == SOAP_OK && !DimeReceivedFile(soap) && file.__ptr && file.__size > 0)
            WriteAll(path, file.__ptr, static_cast<size_t>(file.__size));
    } catch (...) {
        DimeClearHooks(soap);
        ::unlink(WideToAnsi(path).c_str());
        throw;
    }
    DimeClearHooks(soap);
    if (status != SOAP_OK) ::unlink(WideToAnsi(path).c_str());
    return status;
}

}  // namespace

CriticalSection& ServerProxy::GetServerCallLock() {
    static CriticalSection lock;
    return lock;
}

ServerProxy::ServerProxy(const AgentConfig& config, const struct Namespace* table)
    : EnterpriseServer(table), m_agentConfig(config) {
    m_endpoint = WideToAnsi(config.GetServerUri());
    m_caFile = SetupAgentClientSsl(soap, config, GetEndpointText());
    endpoint = m_endpoint.c_str();
    if (soap) soap_set_namespaces(soap, table);
    SetTimeouts(kStandardIo, 0);
}

ServerProxy::~ServerProxy() {
    if (soap) DimeClearHooks(soap);
}

void ServerProxy::SetTimeouts(int io, int connect) {
    if (!soap) return;
    // Not while another thread's call is using the context.
    CriticalSectionLock hold(GetServerCallLock());
    const int seconds = io == kStandardIo ? kStandardIoSeconds : io;
    soap->recv_timeout = seconds;
    soap->send_timeout = seconds;
    soap->connect_timeout = connect;
}

void ServerProxy::AttachAgentGuid() {
    const std::wstring guid = m_agentConfig.GetGuid();
    SetUserData(guid.empty() ? nullptr : WideToUtf8(guid).c_str());
}

std::wstring ServerProxy::GetEndpointText() const { return AnsiToWide(m_endpoint); }

std::string ServerProxy::TakeFault() {
    std::string text = FaultText(soap);
    Cleanup();
    return text;
}

void ServerProxy::Cleanup() {
    if (soap) vCleanupSoapData(soap);
}

std::wstring ServerProxy::GetLocalAddress(bool log) {
    const std::wstring begin = AgentMessage(MSG_LOCAL_ADDRESS);
    if (log) KVLOG(KvLogInfo, begin);
    CriticalSectionLock hold(GetServerCallLock());

    CURLString url;
    std::string failure;
    int fd = -1;
    if (!url.Split(GetEndpointText())) {
        failure = "The server address " + m_endpoint + " is not a URL";
    } else {
        int port = url.GetPort();
        if (port == 0) port = url.GetScheme() == L"https" ? 443 : 80;
        fd = ConnectTcp(WideToAnsi(url.GetHost()), port, soap ? soap->connect_timeout : 0, failure);
    }
    if (fd < 0) {
        KVLOG(KvLogWarning, Utf8ToWide(failure));
        return std::wstring();
    }
    const std::wstring address = Network::getSockAddr(fd);
    ::close(fd);
    if (log) KVLOG(KvLogInfo, begin << L" (" << address << L")" << AgentMessage(MSG_DONE));
    return address;
}

// ---- registration ----

int ServerProxy::RegisterAgent(EntityInfo& info, NodeInfo& response, int32_t oldestPluginInterfaceVersion) {
    NodeInfo answer;
    return RunCall(
        *this, AgentMessage(MSG_REGISTER, {GetEndpointText()}), Form::Returns,
        [&] {
            int status = oldestPluginInterfaceVersion >= PLUGIN_VERSION_WHOLE_REPORTS
                             ? registerAgent4_newplugins(&info, answer)
                             : registerAgent4(&info, answer);
            if (status == SOAP_CLI_FAULT) {
                KVLOG(KvLogDebug, L"The server does not know the registration operation; trying registerAgent3");
                Cleanup();
                answer = NodeInfo();
                status = registerAgent3(&info, answer);
            }
            if (status == SOAP_CLI_FAULT) {
                KVLOG(KvLogDebug, L"The server does not know registerAgent3; trying registerAgent2");
                Cleanup();
                answer = NodeInfo();
                status = registerAgent2(&info, answer);
            }
            return status;
        },
        [&] { response = answer; });
}

int ServerProxy::RegisterAgentNat(EntityInfo& info, NodeInfo& response) {
    NodeInfo answer;
    return RunCall(
        *this, AgentMessage(MSG_REGISTER, {GetEndpointText()}), Form::Returns,
        [&] { return registerAgentNat(&info, answer); }, [&] { response = answer; });
}

void ServerProxy::UnregisterAgent(uint32_t id) {
    RunCall(*this, AgentMessage(MSG_UNREGISTER, {GetEndpointText()}), Form::Throws, [&] {
        TimeoutRestore restore(*this);
        SetTimeouts(kStandardIo, kUnregisterConnect);
        xsd__uint wireId = id;
        struct empty out;
        return unregisterAgent(&wireId, &out);
    });
}

// ---- pull mode and tasks ----

void ServerProxy::GetNextPendingOp(uint32_t agentId, PendingOpRecord& op) {
    PendingOpInfoResponse answer;
    RunCall(
        *this, AgentMessage(MSG_NEXT_PENDING_OP), Form::Throws, [&] { return getNextPendingOp(agentId, answer); },
        [&] { ConvertPendingOpFromWire(answer.return_, op); });
}

void ServerProxy::RemovePendingOp(uint32_t agentId, uint32_t pendingOpId) {
    RunCall(*this, AgentMessage(MSG_REMOVE_PENDING_OP), Form::Throws, [&] {
        struct empty out;
        return removePendingOp(agentId, pendingOpId, &out);
    });
}

uint32_t ServerProxy::GetServerTaskVersion(uint32_t agentId) {
    xsd__uint* version = nullptr;
    uint32_t result = 0;
    RunCall(
        *this, AgentMessage(MSG_TASK_VERSION), Form::Throws, [&] { return getServerTaskVersion(agentId, version); },
        [&] { result = version ? *version : 0; });
    return result;
}

void ServerProxy::GetAllServerTasks(uint32_t agentId, std::vector<Task>& tasks) {
    TaskArrayResponse answer;
    RunCall(
        *this, AgentMessage(MSG_ALL_TASKS), Form::Throws, [&] { return getAllServerTasks(agentId, answer); },
        [&] {
            if (answer.return_.array)
                tasks.insert(tasks.end(), answer.return_.array->begin(), answer.return_.array->end());
        });
}

void ServerProxy::NotifyAgentTasks(uint32_t agentId, const std::vector<Task>& tasks) {
    RunCall(*this, AgentMessage(MSG_AGENT_TASKS), Form::Throws, [&] {
        std::vector<Task> list(tasks);
        TaskArray array;
        array.array = &list;
        struct empty out;
        return notifyAgentTasks(agentId, &array, &out);
    });
}

void ServerProxy::DownloadFile(const std::wstring& fileName, const std::wstring& localPath) {
    Server__downloadFileResponse answer{};
    RunCall(*this, AgentMessage(MSG_DOWNLOAD_FILE), Form::Throws, [&] {
        return ReceiveFile(soap, localPath, answer.file, [&] { return downloadFile(WideToAnsi(fileName), answer); });
    });
}

// ---- notifications ----

int ServerProxy::NotifyStatusChange(uint32_t agentId, int32_t productId, int32_t errorStatus) {
    return RunCall(*this, AgentMessage(MSG_STATUS_CHANGE), Form::Returns, [&] {
        struct empty out;
        return notifyStatusChange(agentId, static_cast<xsd__uint>(productId), errorStatus, &out);
    });
}

int ServerProxy::NotifyError(uint32_t agentId, int32_t productId, int32_t errorLevel, const std::wstring& text) {
    return RunCall(*this, AgentMessage(MSG_ERROR), Form::Returns, [&] {
        std::string wireText = WideToUtf8(text);
        struct empty out;
        return notifyError(agentId, static_cast<xsd__uint>(productId), errorLevel, wireText.data(), &out);
    });
}

int ServerProxy::NotifyProductsChange(uint32_t agentId, const std::vector<uint32_t>& productIds) {
    return RunCall(*this, AgentMessage(MSG_PRODUCTS_CHANGE), Form::Returns, [&] {
        const std::vector<xsd__uint> ids(productIds.begin(), productIds.end());
        struct empty out;
        return notifyProductsChange(agentId, ids, &out);
    });
}

int ServerProxy::NotifyConfigurationChange(uint32_t agentId, int32_t productId, bool renew) {
    return RunCall(*this, AgentMessage(MSG_CONFIGURATION_CHANGE), Form::Returns, [&] {
        struct empty out;
        return notifyConfigurationChange(agentId, static_cast<xsd__uint>(productId), renew, &out);
    });
}

void ServerProxy::NotifyGroupChange(uint32_t agentId, const std::wstring& groupName) {
    RunCall(*this, AgentMessage(MSG_GROUP_CHANGE, {groupName}), Form::Throws, [&] {
        std::string name = WideToUtf8(groupName);
        struct empty out;
        return notifyGroupChange(agentId, name.data(), &out);
    });
}

// ---- products ----

void ServerProxy::GetProductInfo(uint32_t agentId, uint32_t productId, BasicProduct& product) {
    BasicProductResponse answer;
    RunCall(
        *this, AgentMessage(MSG_PRODUCT_INFO), Form::Throws,
        [&] { return getProductInfo2(agentId, productId, answer); }, [&] { product = answer.return_; });
}

void ServerProxy::GetSetupFile(uint32_t agentId, uint32_t productId, const std::wstring& targetPath) {
    Server__getSetupFile2Response answer{};
    RunCall(*this, AgentMessage(MSG_SETUP_FILE), Form::Throws, [&] {
        TimeoutRestore restore(*this);
        SetTimeouts(kSetupFileIoSeconds, 0);
        return ReceiveFile(soap, targetPath, answer.file, [&] { return getSetupFile2(agentId, productId, answer); });
    });
}

// ---- reports ----

void ServerProxy::NotifyVersionInfo(uint32_t agentId, PluginContainer& container) {
    const std::wstring begin = AgentMessage(MSG_VERSION_INFO);
    KVLOG(KvLogInfo, begin);
    ServerReportCaches::VersionReport report;
    m_reports.GatherVersions(container, report);

    if (report.changed) {
        if (!report.productVersions.empty() || !report.moduleVersions.empty()) {
            CriticalSectionLock hold(GetServerCallLock());
            AttachAgentGuid();
            struct empty out;
            const int status = notifyVersionInfo(agentId, report.productVersions, report.moduleVersions, &out);
            if (status != SOAP_OK) {
                KVLOG(KvLogError, Utf8ToWide(TakeFault()));
                return;
            }
            Cleanup();
        }
        m_reports.CommitVersions(report);
    }
    KVLOG(KvLogInfo, begin << AgentMessage(MSG_DONE));
}

void ServerProxy::NotifyStatus(uint32_t agentId, PluginContainer& container) {
    const std::wstring begin = AgentMessage(MSG_STATUS);
    KVLOG(KvLogInfo, begin);
    ServerReportCaches::StatusReport report;
    m_reports.GatherStatus(container, report);

    if (report.changed) {
        bool delivered = true;
        CriticalSectionLock hold(GetServerCallLock());
        AttachAgentGuid();
        struct empty out;
        if (notifyStatus(agentId, report.productStatus, report.moduleStatus, &out) != SOAP_OK) {
            KVLOG(KvLogError, Utf8ToWide(FaultText(soap)));
            delivered = false;
        }
        Cleanup();
        for (const ProductStatus& product : report.productStatus) {
            struct empty changeOut;
            if (notifyStatusChange(agentId, static_cast<xsd__uint>(product.product_id), product.error_status,
                                   &changeOut) != SOAP_OK) {
                KVLOG(KvLogError, Utf8ToWide(FaultText(soap)));
                delivered = false;
            }
            Cleanup();
        }
        if (delivered) m_reports.CommitStatus(report);
    }
    KVLOG(KvLogInfo, begin << AgentMessage(MSG_DONE));
}
