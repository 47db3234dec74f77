#pragma once
// Loopback peers for the tests of the agent's clients: a fake management
// server and a fake event manager, each a WireHandlers subclass served by the
// listener frame on 127.0.0.1 with a system-chosen port. They record what
// they receive and answer as the test scripts them.

#include "core/AgentConfig.h"

#include "plugins/IPluginHost.h"

#include "soapruntime/DimeStreams.h"
#include "soapruntime/SoapSessionFactory.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include "KvLoopback.h"
#include "Namespaces.h"
#include "WireHandlers.h"
#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

// How a scripted operation answers.
enum class FakeAnswer { Ok, ClientFault, ServerFault };

// The common part of the fakes: the script and the record of calls.
class FakePeer : public WireHandlers {
public:
    // Answers op with answer for the next count calls (-1: always).
    void Script(const std::string& op, FakeAnswer answer, int count = -1) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script[op] = {answer, count};
    }
    // Every operation waits this long before it answers.
    std::atomic<int> delayMs{0};

    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> CallsOf(const std::string& prefix) {
        std::vector<std::string> result;
        for (const std::string& call : Calls())
            if (call.compare(0, prefix.size(), prefix) == 0) result.push_back(call);
        return result;
    }
    void ClearCalls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    int MaxInFlight() const { return m_maxInFlight; }
    // The header userData of every call in order ("(none)" without one).
    std::vector<std::string> UserDataOfCalls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_userData;
    }

protected:
    // Records the call and answers SOAP_OK or the scripted fault (rc).
    bool Enter(struct soap* soap, const std::string& op, const std::string& detail, int& rc) {
        const int now = ++m_inFlight;
        int seen = m_maxInFlight;
        while (now > seen && !m_maxInFlight.compare_exchange_weak(seen, now)) {
        }
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
        FakeAnswer answer = FakeAnswer::Ok;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(detail.empty() ? op : op + " " + detail);
            m_userData.push_back(soap && soap->header && soap->header->userData ? soap->header->userData : "(none)");
            auto it = m_script.find(op);
            if (it != m_script.end() && it->second.count != 0) {
                answer = it->second.answer;
                if (it->second.count > 0) --it->second.count;
            }
        }
        --m_inFlight;
        rc = SOAP_OK;
        if (answer == FakeAnswer::ClientFault)
            rc = soap_sender_fault(soap, ("unknown operation " + op).c_str(), nullptr);
        if (answer == FakeAnswer::ServerFault) rc = Fault(soap, ("scripted failure of " + op).c_str(), 77);
        return rc == SOAP_OK;
    }

    std::mutex m_mutex;

private:
    struct Step {
        FakeAnswer answer;
        int count;
    };
    std::map<std::string, Step> m_script;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_userData;
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_maxInFlight{0};
};

inline std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

class FakeServer : public FakePeer {
public:
    NodeInfo registrationAnswer;
    // Operations left out act like a server that does not know them.
    std::set<std::string> unknown;
    std::vector<EntityInfo> registrations;
    std::vector<std::pair<std::vector<VersionInfo>, std::vector<VersionInfo>>> versionReports;
    std::vector<std::pair<std::vector<ProductStatus>, std::vector<ModuleStatus>>> statusReports;
    PendingOpInfo pendingOp;
    std::vector<Task> serverTasks;
    std::vector<Task> receivedTasks;
    uint32_t taskVersion = 0;
    BasicProduct product;
    // The file downloadFile and getSetupFile2 answer with, as a DIME attachment.
    std::string attachmentSource;

    FakeServer() {
        registrationAnswer.id = 4711;
        registrationAnswer.guid = "G1";
        registrationAnswer.display_name = "Agent One";
    }

    int Server__registerAgent2(struct soap* s, EntityInfo* info, NodeInfo& r) override {
        return Register(s, "registerAgent2", info, r);
    }
    int Server__registerAgent3(struct soap* s, EntityInfo* info, NodeInfo& r) override {
        return Register(s, "registerAgent3", info, r);
    }
    int Server__registerAgent4(struct soap* s, EntityInfo* info, NodeInfo& r) override {
        return Register(s, "registerAgent4", info, r);
    }
    int Server__registerAgent4_newplugins(struct soap* s, EntityInfo* info, NodeInfo& r) override {
        return Register(s, "registerAgent4-newplugins", info, r);
    }
    int Server__registerAgentNat(struct soap* s, EntityInfo* info, NodeInfo& r) override {
        return Register(s, "registerAgentNat", info, r);
    }
    int Server__unregisterAgent(struct soap* s, unsigned int* id, struct empty*) override {
        int rc;
        Enter(s, "unregisterAgent", id ? std::to_string(*id) : "-", rc);
        return rc;
    }
    int Server__notifyStatusChange(struct soap* s, unsigned int agentid, unsigned int productid, int status,
                                   struct empty*) override {
        int rc;
        Enter(s, "notifyStatusChange",
              std::to_string(agentid) + " " + std::to_string(productid) + " " + std::to_string(status), rc);
        return rc;
    }
    int Server__notifyError(struct soap* s, unsigned int agentid, unsigned int productid, int level, char* text,
                            struct empty*) override {
        int rc;
        Enter(s, "notifyError",
              std::to_string(agentid) + " " + std::to_string(productid) + " " + std::to_string(level) + " " +
                  (text ? text : ""),
              rc);
        return rc;
    }
    int Server__notifyProductsChange(struct soap* s, unsigned int agentid, std::vector<unsigned int> ids,
                                     struct empty*) override {
        std::vector<std::string> texts;
        for (unsigned int id : ids) texts.push_back(std::to_string(id));
        int rc;
        Enter(s, "notifyProductsChange", std::to_string(agentid) + " " + Join(texts), rc);
        return rc;
    }
    int Server__notifyConfigurationChange(struct soap* s, unsigned int agentid, unsigned int productid, bool renew,
                                          struct empty*) override {
        int rc;
        Enter(s, "notifyConfigurationChange",
              std::to_string(agentid) + " " + std::to_string(productid) + " " + (renew ? "true" : "false"), rc);
        return rc;
    }
    int Server__notifyGroupChange(struct soap* s, unsigned int agentid, char* name, struct empty*) override {
        int rc;
        Enter(s, "notifyGroupChange", std::to_string(agentid) + " " + (name ? name : ""), rc);
        return rc;
    }
    int Server__notifyStatus(struct soap* s, unsigned int agentid, std::vector<ProductStatus> products,
                             std::vector<ModuleStatus> modules, struct empty*) override {
        int rc;
        if (Enter(s, "notifyStatus", std::to_string(agentid), rc)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            statusReports.emplace_back(products, modules);
        }
        return rc;
    }
    int Server__notifyVersionInfo(struct soap* s, unsigned int agentid, std::vector<VersionInfo> products,
                                  std::vector<VersionInfo> modules, struct empty*) override {
        int rc;
        if (Enter(s, "notifyVersionInfo", std::to_string(agentid), rc)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            versionReports.emplace_back(products, modules);
        }
        return rc;
    }
    int Server__notifyAgentTasks(struct soap* s, unsigned int agentid, TaskArray* tasks, struct empty*) override {
        int rc;
        if (Enter(s, "notifyAgentTasks", std::to_string(agentid), rc)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (tasks && tasks->array) receivedTasks = *tasks->array;
        }
        return rc;
    }
    int Server__getNextPendingOp(struct soap* s, unsigned int agentid, PendingOpInfoResponse& r) override {
        int rc;
        if (Enter(s, "getNextPendingOp", std::to_string(agentid), rc)) r.return_ = pendingOp;
        return rc;
    }
    int Server__removePendingOp(struct soap* s, unsigned int agentid, unsigned int id, struct empty*) override {
        int rc;
        Enter(s, "removePendingOp", std::to_string(agentid) + " " + std::to_string(id), rc);
        return rc;
    }
    int Server__getServerTaskVersion(struct soap* s, unsigned int agentid, unsigned int*& version) override {
        int rc;
        if (Enter(s, "getServerTaskVersion", std::to_string(agentid), rc)) {
            version = static_cast<unsigned int*>(soap_malloc(s, sizeof(unsigned int)));
            *version = taskVersion;
        }
        return rc;
    }
    int Server__getAllServerTasks(struct soap* s, unsigned int agentid, TaskArrayResponse& r) override {
        int rc;
        if (Enter(s, "getAllServerTasks", std::to_string(agentid), rc)) {
            r.return_.array = soap_new_std__vectorTemplateOfTask(s);
            *r.return_.array = serverTasks;
        }
        return rc;
    }
    int Server__getProductInfo2(struct soap* s, unsigned int agentid, unsigned int productid,
                                BasicProductResponse& r) override {
        int rc;
        if (Enter(s, "getProductInfo2", std::to_string(agentid) + " " + std::to_string(productid), rc))
            r.return_ = product;
        return rc;
    }
    int Server__getSetupFile2(struct soap* s, unsigned int agentid, unsigned int productid,
                              struct Server__getSetupFile2Response& r) override {
        int rc;
        if (Enter(s, "getSetupFile2", std::to_string(agentid) + " " + std::to_string(productid), rc))
            return Attach(s, r.file);
        return rc;
    }
    int Server__downloadFile(struct soap* s, std::string fileName, struct Server__downloadFileResponse& r) override {
        int rc;
        if (Enter(s, "downloadFile", fileName, rc)) return Attach(s, r.file);
        return rc;
    }

    std::vector<EntityInfo> Registrations() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return registrations;
    }
    size_t VersionReportCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return versionReports.size();
    }
    size_t StatusReportCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return statusReports.size();
    }

private:
    int Register(struct soap* s, const std::string& op, EntityInfo* info, NodeInfo& r) {
        if (unknown.count(op)) return NotImplemented(s, op.c_str());
        int rc;
        if (Enter(s, op, "", rc)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (info) registrations.push_back(*info);
            r = registrationAnswer;
        }
        return rc;
    }
    int Attach(struct soap* s, xsd__base64Binary& file) {
        try {
            DimeClearHooks(s);
            DimeSendFile(s, file, attachmentSource, "application/binary", "filename");
        } catch (const Exception& e) {
            return Fault(s, e.what(), e.code());
        }
        return SOAP_OK;
    }
};

class FakeEvhost : public FakePeer {
public:
    std::atomic<int> serverTime{0};
    std::vector<EntityInfo> sources;
    std::vector<size_t> reportSizes;
    std::vector<std::vector<std::string>> deliveredBatches;

    int Evhost__registerSource(struct soap* s, EntityInfo* info, int& time) override {
        int rc;
        if (Enter(s, "registerSource", info ? std::to_string(info->id) : "-", rc)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (info) sources.push_back(*info);
            time = serverTime;
        }
        return rc;
    }
    int Evhost__sendReport(struct soap* s, unsigned int* id, RepEntEventArray* array, struct empty*) override {
        const size_t count = array && array->array ? array->array->size() : 0;
        int rc;
        if (Enter(s, "sendReport", (id ? std::to_string(*id) : "-") + " " + std::to_string(count), rc)) {
            std::vector<std::string> texts;
            for (size_t i = 0; i < count; ++i) texts.push_back((*array->array)[i].msg);
            std::lock_guard<std::mutex> lock(m_mutex);
            deliveredBatches.push_back(texts);
        }
        return rc;
    }
    int Evhost__deleteProductEvents(struct soap* s, int* id, int* product, struct empty*) override {
        int rc;
        Enter(s, "deleteProductEvents",
              (id ? std::to_string(*id) : "-") + " " + (product ? std::to_string(*product) : "-"), rc);
        return rc;
    }

    std::vector<EntityInfo> Sources() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return sources;
    }
    // The msg texts of the events of every batch that was answered OK, batch
    // by batch.
    std::vector<std::vector<std::string>> DeliveredBatches() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return deliveredBatches;
    }
};

// Serves a fake on 127.0.0.1 for the lifetime of the object.
class LoopbackPeer {
public:
    // sslKeyFile: serve https with this key and certificate (PEM, key first).
    explicit LoopbackPeer(WireHandlers& handlers, const std::string& sslKeyFile = "") : m_ssl(!sslKeyFile.empty()) {
        SoapSessionFactoryConfig config;
        config.namespaces = agent_namespaces;
        config.serve = soap_serve;
        config.bindAddress = "127.0.0.1";
        config.port = 0;
        config.useSsl = m_ssl;
        config.keyFile = sslKeyFile;
        m_factory = std::make_unique<SoapSessionFactory>(config);
        WireHandlers::Bind(m_factory->GetSoap(), &handlers);
        if (!m_factory->Start() || !m_factory->WaitListening(60000))
            throw std::runtime_error("the loopback peer does not listen");
    }
    ~LoopbackPeer() { m_factory->Stop(-1); }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int port() const { return m_factory->GetPort(); }
    std::wstring endpoint() const {
        return (m_ssl ? L"https" : L"http") + std::wstring(L"://127.0.0.1:") + std::to_wstring(port());
    }

private:
    bool m_ssl;
    std::unique_ptr<SoapSessionFactory> m_factory;
};

// A port on 127.0.0.1 where nothing listens (bound once, then closed).
inline int ClosedLoopbackPort() { return kvtest::FreeLoopbackPort(); }

// agent.ini in the data directory of the test environment, pointing at the
// given endpoints, without SSL.
inline void ConfigureClients(AgentConfig& config, const std::wstring& server, const std::wstring& evhost) {
    config.SetValue(AgentConfig::SECTION_COMMUNICATION, L"ssl_enable", L"false");
    config.SetServerUri(server);
    config.SetEvhostUri(evhost);
}

// The plug-in host the container needs, doing nothing of its own.
class QuietPluginHost : public IPluginHost {
public:
    explicit QuietPluginHost(AgentConfig& config) : m_config(config) {}
    AgentConfig& GetConfiguration() override { return m_config; }
    uint32_t GetAgentId() override { return 0; }
    int32_t GetOldestPluginInterfaceVersion() override { return PLUGIN_INTERFACE_VERSION; }
    int32_t GetClockOffset() override { return 0; }
    void QueueEvent(const PluginEvent&) override {}
    void NotifyStatus() override {}
    void NotifyVersionInfo() override {}
    void NotifyStatusChange(uint32_t, int32_t, int32_t) override {}
    void NotifyConfigurationChange(uint32_t, int32_t, bool) override {}
    void NotifyError(uint32_t, int32_t, int32_t, const std::wstring&) override {}
    void WaitForProductInstallation() override {}
    int32_t VerifyFileSignature(const std::wstring&) override { return 0; }
    void RelaunchAgent() override {}

private:
    AgentConfig& m_config;
};
