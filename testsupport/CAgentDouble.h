#pragma once
// Doubles of an agent for the server's tests, for what the real agent
// (CAgentTestInstance.h) cannot do on demand.
//
// CAgentDouble: a gSOAP server of the agent's service on 127.0.0.1 at a
// port the system chose. It answers Agent:getInterfaceVersion, alive,
// getOSVersionInfo, getProductVersions, getProductConfig, setProductConfig
// and commandProduct (the configuration it was last given comes back from
// getProductConfig), refuses a request whose userData is not its GUID (when
// it has one), records every call, and on demand answers an operation with
// a fault or holds every reply until the test releases it (a slow agent).
// Link the test program with EnterpriseSoap and soapruntime.
//
//   CAgentDouble agent("GUID-1");
//   agent.FailWith("setProductConfig", "disk full", 28);
//   CClientServiceConnection c(config, L"127.0.0.1", agent.Port(), L"GUID-1");
//   ... agent.Calls() ...
//
// CScriptedHttpPeer: a loopback peer that reads one HTTP request per
// connection, records it and answers with the bytes the test gives, cut
// after a given count if asked, then closes the connection: a renamed reply
// element, an attachment that stops half-way. HttpBody and HttpResponse
// help to take a recorded reply apart and to build one.

#include "KvLoopback.h"

#include "ConfigurationConversions.h"
#include "Namespaces.h"
#include "WireHandlers.h"
#include "enterpriseH.h"
#include "soapruntime/SoapSessionFactory.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

class CAgentDouble : public WireHandlers {
public:
    struct Call {
        std::string operation;  // "alive", "setProductConfig", ...
        std::string userData;   // "" when the request had no header
        uint32_t productId = 0;
    };

    // guid: the userData that requests must carry; empty takes any.
    explicit CAgentDouble(std::string guid = "") : m_guid(std::move(guid)) {
        SoapSessionFactoryConfig config;
        config.namespaces = agent_namespaces;
        config.serve = soap_serve;
        config.bindAddress = "127.0.0.1";
        config.port = 0;
        m_listener = std::make_unique<SoapSessionFactory>(config);
        WireHandlers::Bind(m_listener->GetSoap(), this);
        if (!m_listener->Start() || !m_listener->WaitListening(60000))
            throw std::runtime_error("the agent double does not listen");
    }
    ~CAgentDouble() override {
        ReleaseReplies();
        m_listener->Stop(-1);
    }
    CAgentDouble(const CAgentDouble&) = delete;
    CAgentDouble& operator=(const CAgentDouble&) = delete;

    int Port() const { return m_listener->GetPort(); }
    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(Port()); }

    // The id that Agent:alive answers.
    void SetAliveId(uint32_t id) { m_aliveId = id; }
    // The operation (its name without "Agent:") is answered with a SOAP fault
    // of that text and code from now on.
    void FailWith(const std::string& operation, const std::string& text, int code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_faults[operation] = {text, code};
    }
    // Every reply waits until ReleaseReplies (the destructor releases too).
    void HoldReplies() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = true;
    }
    void ReleaseReplies() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held = false;
        }
        m_released.notify_all();
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // The configuration that setProductConfig stored last.
    ConfigurationRecord StoredConfiguration() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_configuration;
    }

    int Agent__getInterfaceVersion(struct soap* soap, unsigned int& version) override {
        if (const int refused = Enter(soap, "getInterfaceVersion", 0, false)) return refused;
        version = 2100;
        return SOAP_OK;
    }
    int Agent__alive(struct soap* soap, unsigned int& id) override {
        if (const int refused = Enter(soap, "alive", 0)) return refused;
        id = m_aliveId.load();
        return SOAP_OK;
    }
    int Agent__getOSVersionInfo(struct soap* soap, OSVersionInfoResponse& result) override {
        if (const int refused = Enter(soap, "getOSVersionInfo", 0)) return refused;
        result.return_.id = 0x03060100;
        result.return_.name = "Double OS";
        return SOAP_OK;
    }
    int Agent__getProductVersions(struct soap* soap, VersionInfoArrayResponse& result) override {
        if (const int refused = Enter(soap, "getProductVersions", 0)) return refused;
        result.return_.array = soap_new_std__vectorTemplateOfVersionInfo(soap);
        VersionInfo info;
        info.progid = 101;
        info.componentName = "Double product";
        info.version = "1.0";
        result.return_.array->push_back(info);
        return SOAP_OK;
    }
    int Agent__getProductConfig(struct soap* soap, unsigned int* productid, ConfigurationResponse& result) override {
        if (const int refused = Enter(soap, "getProductConfig", productid ? *productid : 0)) return refused;
        std::lock_guard<std::mutex> lock(m_mutex);
        ConvertConfigurationToWire(soap, m_configuration, result.return_);
        return SOAP_OK;
    }
    int Agent__setProductConfig(struct soap* soap, unsigned int* productid, Configuration* c, struct empty*) override {
        if (const int refused = Enter(soap, "setProductConfig", productid ? *productid : 0)) return refused;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_configuration = ConfigurationRecord();
        if (c) ConvertConfigurationFromWire(*c, m_configuration);
        return SOAP_OK;
    }
    int Agent__commandProduct(struct soap* soap, unsigned int* productid, Command*, struct empty*) override {
        return Enter(soap, "commandProduct", productid ? *productid : 0);
    }

private:
    // Records the call, then waits while replies are held; the fault set
    // for the operation, or the refusal of a wrong GUID, or 0.
    int Enter(struct soap* soap, const char* operation, uint32_t productId, bool checkGuid = true) {
        const char* given = soap->header ? soap->header->userData : nullptr;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_calls.push_back({operation, given ? given : "", productId});
        m_released.wait(lock, [this] { return !m_held; });
        if (checkGuid && !m_guid.empty() && (!given || m_guid != given))
            return Fault(soap, "The request does not carry this agent's guid", -1);
        const auto fault = m_faults.find(operation);
        if (fault != m_faults.end()) return Fault(soap, fault->second.first.c_str(), fault->second.second);
        return SOAP_OK;
    }

    std::string m_guid;
    std::atomic<uint32_t> m_aliveId{0};
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    std::map<std::string, std::pair<std::string, int>> m_faults;
    std::vector<Call> m_calls;
    ConfigurationRecord m_configuration;
    std::unique_ptr<SoapSessionFactory> m_listener;
};

// ---- scripted HTTP answers -----------------------------------------------------------

namespace kvtest {

// The body of a recorded HTTP message (its chunked form undone).
inline std::string HttpBody(const std::string& message) {
    const size_t end = message.find("\r\n\r\n");
    if (end == std::string::npos) return "";
    const std::string headers = message.substr(0, end);
    std::string body = message.substr(end + 4);
    std::string lower;
    for (char c : headers) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("transfer-encoding: chunked") == std::string::npos) return body;
    std::string plain;
    size_t at = 0;
    for (;;) {
        const size_t line = body.find("\r\n", at);
        if (line == std::string::npos) break;
        const size_t size = std::strtoul(body.substr(at, line - at).c_str(), nullptr, 16);
        if (size == 0) break;
        plain += body.substr(line + 2, size);
        at = line + 2 + size + 2;
    }
    return plain;
}

// The value of a header of a recorded HTTP message ("" when absent).
inline std::string HttpHeader(const std::string& message, const std::string& name) {
    const std::string headers = message.substr(0, message.find("\r\n\r\n"));
    std::string lowerName;
    for (char c : name) lowerName += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = 0;
    while (at < headers.size()) {
        size_t end = headers.find("\r\n", at);
        if (end == std::string::npos) end = headers.size();
        const std::string line = headers.substr(at, end - at);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string key;
            for (char c : line.substr(0, colon)) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (key == lowerName) {
                const size_t value = line.find_first_not_of(' ', colon + 1);
                return value == std::string::npos ? "" : line.substr(value);
            }
        }
        at = end + 2;
    }
    return "";
}

// An HTTP/1.1 200 answer with the body, its length and "Connection: close".
inline std::string HttpResponse(const std::string& body, const std::string& contentType) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

class CScriptedHttpPeer {
public:
    CScriptedHttpPeer() {
        m_listener = ListenOnLoopback(m_port);
        if (m_listener < 0) throw std::runtime_error("the scripted peer cannot listen on loopback");
        m_thread = std::thread([this] { Serve(); });
    }
    ~CScriptedHttpPeer() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    CScriptedHttpPeer(const CScriptedHttpPeer&) = delete;
    CScriptedHttpPeer& operator=(const CScriptedHttpPeer&) = delete;

    int Port() const { return m_port; }
    // The bytes that answer each request from now on; only the first cutAfter
    // of them are sent before the connection closes.
    void SetReply(std::string bytes, size_t cutAfter = std::string::npos) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reply = std::move(bytes);
        m_cutAfter = cutAfter;
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void Serve() {
        for (;;) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (!m_stop && (errno == EINTR || errno == ECONNABORTED)) continue;
                return;
            }
            const std::string request = ReadRequest(fd);
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
                reply = m_reply.substr(0, m_cutAfter);
            }
            for (size_t sent = 0; sent < reply.size();) {
                const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }
    // Headers, then Content-Length bytes or chunks up to the last one.
    static std::string ReadRequest(int fd) {
        std::string data;
        char buffer[65536];
        for (;;) {
            const size_t end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::string length = HttpHeader(data, "Content-Length");
                if (!length.empty() && data.size() >= end + 4 + std::strtoul(length.c_str(), nullptr, 10)) return data;
                if (length.empty() && (HttpHeader(data, "Transfer-Encoding").empty() ||
                                       data.find("\r\n0\r\n\r\n", end) != std::string::npos))
                    return data;
            }
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return data;
            data.append(buffer, static_cast<size_t>(got));
        }
    }

    int m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_reply;
    size_t m_cutAfter = std::string::npos;
    std::vector<std::string> m_requests;
};

}  // namespace kvtest
