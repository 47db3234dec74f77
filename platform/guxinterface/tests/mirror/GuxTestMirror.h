#pragma once
// A stand-in for an update mirror, for tests only: the mirror's SOAP service
// served from the project's wire schema on two listeners of 127.0.0.1 (the
// synchronous and the asynchronous endpoint, ports chosen by the system),
// over https with a certificate made at start, or over http.
//
// It hands out session numbers for GUX:initialize2 with the right password
// (GUX:initialize opens one without), and every other operation needs the
// header userData to name an open session. It holds a configuration, a product
// list with versions and a queue of notifications that the test feeds; it
// answers a fault on demand per operation, can hold GUX:getAsyncData until the
// test releases it, and records every request.

#include "WireHandlers.h"
#include "enterpriseH.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SoapSessionFactory;

class GuxTestMirror : public WireHandlers {
public:
    struct Request {
        std::string operation;  // e.g. "initialize2"
        std::string userData;   // "(none)" without a header or userData
        std::string detail;     // the parameters, as text
    };
    struct Product {
        std::string name;
        uint32_t id = 0;
        std::vector<std::string> versions;
    };
    struct Notification {
        int type = 0;
        std::string param1;
        std::string param2;
    };
    struct Version {
        std::string component;
        std::string version;
        std::string details;
        uint32_t productId = 0;
    };

    // https with a self-signed certificate for 127.0.0.1 made in directory;
    // an empty directory serves http.
    explicit GuxTestMirror(const std::filesystem::path& certificateDirectory);
    ~GuxTestMirror() override;

    int SyncPort() const;
    int AsyncPort() const;
    std::string SyncUrl() const;
    std::string AsyncUrl() const;
    // The certificate the mirror presents (empty over http).
    std::string CertificateFile() const { return m_certificate; }

    // Back to a fresh mirror: no sessions, requests, faults, products or
    // notifications, the password "mirror-secret".
    void Reset();

    void SetPassword(const std::string& password);
    void SetConfiguration(
        const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& sections);
    void SetProducts(int type, const std::vector<Product>& products);
    void QueueNotification(const Notification& notification);
    // The next count calls of the operation answer a fault with this text and
    // code (-1: every call).
    void FailOperation(const std::string& operation, const std::string& text, int code, int count = -1);
    // GUX:getAsyncData waits until ReleaseAsyncData (or the mirror's end).
    void HoldAsyncData(bool hold);
    // What GUX:getVersionInfo answers, in this order.
    void SetVersions(const std::vector<Version>& versions);
    // What GUX:isUpdateRunning answers.
    void SetUpdateRunning(bool running);
    // GUX:getVersionInfo waits while held (until released or the mirror's end).
    void HoldVersionInfo(bool hold);
    // The number the next opened session gets (then counting up).
    void SetNextSessionNumber(uint32_t number);
    // Ends every open session (the next call with its number fails).
    void DropSessions();

    // Called with each request as it arrives (under the mirror's lock; it
    // must not call the mirror). Reset keeps it.
    void SetRequestObserver(std::function<void(const Request&)> observer);

    std::vector<Request> Requests() const;
    std::vector<Request> RequestsOf(const std::string& operation) const;
    // How many GUX:getAsyncData calls wait right now.
    int WaitingAsyncCalls() const;
    // How many GUX:getVersionInfo calls wait right now.
    int WaitingVersionCalls() const;
    // The most calls of GUX:getVersionInfo and GUX:isUpdateRunning that were
    // inside the mirror at one time with that userData.
    int MostCallsAtOnce(const std::string& userData) const;

    int GUX__initialize(struct soap* soap, unsigned int& sessionID) override;
    int GUX__initialize2(struct soap* soap, std::string strPassword, unsigned int& sessionID) override;
    int GUX__unInitialize(struct soap* soap, struct empty* out) override;
    int GUX__getConfig(struct soap* soap, ConfigurationResponse& result) override;
    int GUX__addProduct(struct soap* soap, unsigned int productID, struct empty* out) override;
    int GUX__removeProduct(struct soap* soap, unsigned int productID, struct empty* out) override;
    int GUX__removeProductByName(struct soap* soap, std::string productName, struct empty* out) override;
    int GUX__getMirroredProducts(struct soap* soap, int type, std::vector<GUX__MirroredProduct>& ret) override;
    int GUX__getMirroredProductInfo(struct soap* soap, int type, std::string productName,
                                    GUX__MirroredProductInfo& result) override;
    int GUX__getAsyncData(struct soap* soap, std::vector<GUX__AsyncData>& ret) override;
    int GUX__getVersionInfo(struct soap* soap, VersionInfoArrayResponse& result) override;
    int GUX__isUpdateRunning(struct soap* soap, bool& updateRunning) override;

private:
    // Records the request; answers a scripted fault or, unless the operation
    // opens a session, a fault when userData names no open session. SOAP_OK
    // to go on.
    int Enter(struct soap* soap, const std::string& operation, const std::string& detail, bool needsSession);
    // Counts the call as inside the mirror for its userData while it runs.
    class Inside;

    std::string m_certificate;
    std::unique_ptr<SoapSessionFactory> m_sync;
    std::unique_ptr<SoapSessionFactory> m_async;

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::string m_password;
    uint32_t m_nextSession = 0;
    std::map<uint32_t, bool> m_sessions;
    std::vector<Request> m_requests;
    std::function<void(const Request&)> m_observer;
    struct FaultScript {
        std::string text;
        int code = 0;
        int count = 0;
    };
    std::map<std::string, FaultScript> m_faults;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> m_configuration;
    std::map<int, std::vector<Product>> m_products;
    std::vector<Notification> m_notifications;
    bool m_hold = false;
    bool m_ending = false;
    int m_waiting = 0;
    std::vector<Version> m_versions;
    bool m_updateRunning = false;
    bool m_holdVersions = false;
    int m_waitingVersions = 0;
    std::map<std::string, int> m_inside;
    std::map<std::string, int> m_mostInside;
};

// The test mirror of the test program: one instance over https, with its
// certificate in a temporary directory of its own; tests Reset it.
GuxTestMirror& SharedGuxTestMirror();

// Polls the condition for up to 30 s; its last answer.
bool WaitUntil(const std::function<bool()>& condition);
