/*
 * Plays the update mirror as a SOAP server inside the test process: two listeners, one for
 * synchronous and one for asynchronous calls, serve the same object. The test thread scripts
 * answers, faults and holds through the setters while the GUX__ operations serve the client's
 * calls; m_mutex guards the state both sides share. Every GUX__ operation goes through Enter
 * before any other work, which records the request and may answer it with a fault. Calls held on
 * purpose wait on m_released until a setter, Reset or the destructor lets them go.
 */
#include "GuxTestMirror.h"

#include "soapruntime/SoapSessionFactory.h"

#include "CTestTempDir.h"
#include "KvProgram.h"
#include "Namespaces.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

const char kDefaultPassword[] = "mirror-secret";
constexpr uint32_t kFirstSession = 1000;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A key and self-signed certificate for 127.0.0.1; the key file holds the
// key followed by the certificate, as the listener reads it.
void MakeCertificate(const std::filesystem::path& directory, std::string& keyFile, std::string& certificate) {
    std::filesystem::create_directories(directory);
    const std::filesystem::path key = directory / "mirror-key.pem";
    const std::filesystem::path cert = directory / "mirror-cert.pem";
    if (!kvtest::RunsToSuccess({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key.string(),
                                "-out", cert.string()}))
        throw std::runtime_error("openssl could not make the test mirror's certificate");
    const std::filesystem::path both = directory / "mirror-server.pem";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a listener opens it.
    std::ofstream(both, std::ios::binary) << ReadAll(key) << ReadAll(cert);
    keyFile = both.string();
    certificate = cert.string();
}

std::unique_ptr<SoapSessionFactory> Listen(GuxTestMirror& mirror, const std::string& keyFile) {
    SoapSessionFactoryConfig config;
    config.namespaces = server_namespaces;
    config.serve = soap_serve;
    config.bindAddress = "127.0.0.1";
    // Port 0 lets the system pick a free port for each listener; SyncPort and AsyncPort ask for it
    // afterwards.
    config.port = 0;
    config.useSsl = !keyFile.empty();
    config.keyFile = keyFile;
    auto listener = std::make_unique<SoapSessionFactory>(config);
    WireHandlers::Bind(listener->GetSoap(), &mirror);
    if (!listener->Start() || !listener->WaitListening(60000))
        throw std::runtime_error("the test mirror does not listen");
    return listener;
}

std::string UserDataOf(struct soap* soap) {
    // "(none)" is not a number, so a call without user data fails the session check in Enter just
    // as an unknown session does.
    if (!soap->header || !soap->header->userData) return "(none)";
    return soap->header->userData;
}

}  // namespace

GuxTestMirror::GuxTestMirror(const std::filesystem::path& certificateDirectory) {
    Reset();
    std::string keyFile;
    if (!certificateDirectory.empty()) MakeCertificate(certificateDirectory, keyFile, m_certificate);
    m_sync = Listen(*this, keyFile);
    m_async = Listen(*this, keyFile);
}

GuxTestMirror::~GuxTestMirror() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so a held call cannot test its condition just before and then miss
        // the wake-up. The listeners are stopped only afterwards, when held calls are able to
        // finish.
        m_ending = true;
    }
    m_released.notify_all();
    m_sync->Stop(-1);
    m_async->Stop(-1);
}

int GuxTestMirror::SyncPort() const { return m_sync->GetPort(); }
int GuxTestMirror::AsyncPort() const { return m_async->GetPort(); }

std::string GuxTestMirror::SyncUrl() const {
    return (m_certificate.empty() ? "http" : "https") + std::string("://127.0.0.1:") + std::to_string(SyncPort());
}

std::string GuxTestMirror::AsyncUrl() const {
    return (m_certificate.empty() ? "http" : "https") + std::string("://127.0.0.1:") + std::to_string(AsyncPort());
}

// Restores the starting script and frees held calls. The waiting counters and m_inside stay as
// they are, because calls still running lower them on their way out; zeroing them here would lead
// to negative counts. The observer, the certificate and the ports stay too.
void GuxTestMirror::Reset() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_password = kDefaultPassword;
        m_nextSession = kFirstSession;
        m_sessions.clear();
        m_requests.clear();
        m_faults.clear();
        m_configuration.clear();
        m_products.clear();
        m_notifications.clear();
        m_hold = false;
        m_versions.clear();
        m_updateRunning = false;
        m_holdVersions = false;
        m_mostInside.clear();
    }
    m_released.notify_all();
}

void GuxTestMirror::SetRequestObserver(std::function<void(const Request&)> observer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The observer runs inside Enter with m_mutex held, so it must not call those methods of the
    // mirror that take the lock, or its thread deadlocks.
    m_observer = std::move(observer);
}

void GuxTestMirror::SetPassword(const std::string& password) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_password = password;
}

void GuxTestMirror::SetConfiguration(
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& sections) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_configuration = sections;
}

void GuxTestMirror::SetProducts(int type, const std::vector<Product>& products) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_products[type] = products;
}

void GuxTestMirror::QueueNotification(const Notification& notification) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notifications.push_back(notification);
}

void GuxTestMirror::FailOperation(const std::string& operation, const std::string& text, int code, int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A positive count fails that many calls, 0 none, and a negative one every call until the
    // entry is replaced or Reset clears it. Scripting the same operation again replaces the
    // earlier fault.
    m_faults[operation] = {text, code, count};
}

void GuxTestMirror::HoldAsyncData(bool hold) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = hold;
    }
    m_released.notify_all();
}

void GuxTestMirror::SetVersions(const std::vector<Version>& versions) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_versions = versions;
}

void GuxTestMirror::SetUpdateRunning(bool running) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_updateRunning = running;
}

void GuxTestMirror::HoldVersionInfo(bool hold) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdVersions = hold;
    }
    m_released.notify_all();
}

void GuxTestMirror::SetNextSessionNumber(uint32_t number) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nextSession = number;
}

void GuxTestMirror::DropSessions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_nextSession is not touched, so a reopened session gets a new number and calls with the old
    // one are refused.
    m_sessions.clear();
}

std::vector<GuxTestMirror::Request> GuxTestMirror::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<GuxTestMirror::Request> GuxTestMirror::RequestsOf(const std::string& operation) const {
    std::vector<Request> result;
    for (const Request& request : Requests())
        if (request.operation == operation) result.push_back(request);
    return result;
}

int GuxTestMirror::WaitingAsyncCalls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

int GuxTestMirror::WaitingVersionCalls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waitingVersions;
}

int GuxTestMirror::MostCallsAtOnce(const std::string& userData) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mostInside.find(userData);
    return it == m_mostInside.end() ? 0 : it->second;
}

// Counts a call as in progress for its user data as long as the object lives, and keeps the
// highest count reached. With two overlapping calls of one session m_inside goes 1, 2, 1, 0 while
// m_mostInside stays at 2.
class GuxTestMirror::Inside {
public:
    // Called with the mirror's lock held.
    Inside(GuxTestMirror& mirror, std::string userData) : m_mirror(mirror), m_userData(std::move(userData)) {
        int& inside = ++m_mirror.m_inside[m_userData];
        int& most = m_mirror.m_mostInside[m_userData];
        if (inside > most) most = inside;
    }
    // Called with the mirror's lock held.
    ~Inside() { --m_mirror.m_inside[m_userData]; }

private:
    GuxTestMirror& m_mirror;
    std::string m_userData;
};

// Returns SOAP_OK when the operation may go on, else the fault code that the caller has to return.
// The request is recorded first, so refused calls show in Requests as well. A scripted fault comes
// before the session check and so wins even without a session. The lock ends with this method
// because callers lock the same non-recursive mutex again.
int GuxTestMirror::Enter(struct soap* soap, const std::string& operation, const std::string& detail,
                         bool needsSession) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string userData = UserDataOf(soap);
    m_requests.push_back({operation, userData, detail});
    if (m_observer) m_observer(m_requests.back());
    auto fault = m_faults.find(operation);
    if (fault != m_faults.end() && fault->second.count != 0) {
        if (fault->second.count > 0) --fault->second.count;
        return Fault(soap, fault->second.text.c_str(), fault->second.code);
    }
    if (!needsSession) return SOAP_OK;
    try {
        size_t used = 0;
        const long long number = std::stoll(userData, &used);
        // The whole text must be a number ("12x" stops after 2 of 3 characters) within signed 32
        // bits. The casts undo the signed notation: "-2147483643" becomes 2147483653, the key in
        // m_sessions. Text that is no number makes stoll throw and ends in the fault below.
        if (used == userData.size() && number >= INT32_MIN && number <= INT32_MAX &&
            m_sessions.count(static_cast<uint32_t>(static_cast<int32_t>(number))))
            return SOAP_OK;
    } catch (const std::exception&) {
    }
    return Fault(soap, ("no open session " + userData).c_str(), 1);
}

int GuxTestMirror::GUX__initialize(struct soap* soap, unsigned int& sessionID) {
    if (int rc = Enter(soap, "initialize", "", false)) return rc;
    std::lock_guard<std::mutex> lock(m_mutex);
    sessionID = m_nextSession++;
    m_sessions[sessionID] = true;
    return SOAP_OK;
}

int GuxTestMirror::GUX__initialize2(struct soap* soap, std::string strPassword, unsigned int& sessionID) {
    if (int rc = Enter(soap, "initialize2", strPassword, false)) return rc;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Checked after Enter, so a refused attempt is still recorded with its password as the detail.
    // It uses up no session number.
    if (strPassword != m_password) return Fault(soap, "wrong password", 2);
    sessionID = m_nextSession++;
    m_sessions[sessionID] = true;
    return SOAP_OK;
}

int GuxTestMirror::GUX__unInitialize(struct soap* soap, struct empty*) {
    if (int rc = Enter(soap, "unInitialize", "", true)) return rc;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The conversion cannot throw here: Enter has already accepted this text as a signed 32-bit
    // number.
    m_sessions.erase(static_cast<uint32_t>(std::stol(UserDataOf(soap))));
    return SOAP_OK;
}

int GuxTestMirror::GUX__getConfig(struct soap* soap, ConfigurationResponse& result) {
    if (int rc = Enter(soap, "getConfig", "", true)) return rc;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Allocated in the soap context, which owns the memory: the reply is serialised after this
    // method returns, so local vectors would be gone by then.
    auto* sections = soap_new_std__vectorTemplateOfSection(soap);
    for (const auto& [name, values] : m_configuration) {
        Section section;
        section.name = name;
        section.parameters = soap_new_std__vectorTemplateOfParameter(soap);
        for (const auto& [key, value] : values) {
            Parameter parameter;
            parameter.name = key;
            parameter.value = value;
            section.parameters->push_back(parameter);
        }
        sections->push_back(section);
    }
    result.return_.sections = sections;
    return SOAP_OK;
}

int GuxTestMirror::GUX__addProduct(struct soap* soap, unsigned int productID, struct empty*) {
    // Only records the request; the product lists stay as the test set them, and the same holds
    // for the two removals.
    return Enter(soap, "addProduct", std::to_string(productID), true);
}

int GuxTestMirror::GUX__removeProduct(struct soap* soap, unsigned int productID, struct empty*) {
    return Enter(soap, "removeProduct", std::to_string(productID), true);
}

int GuxTestMirror::GUX__removeProductByName(struct soap* soap, std::string productName, struct empty*) {
    return Enter(soap, "removeProductByName", productName, true);
}

int GuxTestMirror::GUX__getMirroredProducts(struct soap* soap, int type, std::vector<GUX__MirroredProduct>& ret) {
    if (int rc = Enter(soap, "getMirroredProducts", std::to_string(type), true)) return rc;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Product& product : m_products[type]) {
        GUX__MirroredProduct item;
        item.name = product.name;
        item.vekID = product.id;
        item.dirty = false;
        item.lastUpdate = 0;
        ret.push_back(item);
    }
    return SOAP_OK;
}

int GuxTestMirror::GUX__getMirroredProductInfo(struct soap* soap, int type, std::string productName,
                                               GUX__MirroredProductInfo& result) {
    // The detail joins both arguments, for example "0 Scanner". A name that matches no product
    // gives an empty version list and no fault.
    if (int rc = Enter(soap, "getMirroredProductInfo", std::to_string(type) + " " + productName, true)) return rc;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Product& product : m_products[type]) {
        if (product.name != productName) continue;
        for (const std::string& version : product.versions) {
            GUX__MirroredProductVersion item;
            item.productName = product.name;
            item.versionName = version;
            item.version = version;
            item.lastUpdate = 0;
            item.dirty = false;
            result.versions.push_back(item);
        }
    }
    return SOAP_OK;
}

int GuxTestMirror::GUX__getAsyncData(struct soap* soap, std::vector<GUX__AsyncData>& ret) {
    if (int rc = Enter(soap, "getAsyncData", "", true)) return rc;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counted after Enter, so a waiting call has already been recorded and has passed the session
    // check; dropping the sessions during a hold does not fail it.
    ++m_waiting;
    m_released.wait(lock, [this] { return !m_hold || m_ending; });
    --m_waiting;
    for (const Notification& notification : m_notifications) {
        GUX__AsyncData item;
        item.m_asyncDataType = notification.type;
        item.m_Param1 = notification.param1;
        item.m_Param2 = notification.param2;
        ret.push_back(item);
    }
    // Done under the same lock as the decrement of m_waiting, so whoever then reads 0 waiting
    // calls knows that this one has emptied the queue. One call takes all notifications, whether
    // or not its answer reaches the client.
    m_notifications.clear();
    return SOAP_OK;
}

int GuxTestMirror::GUX__getVersionInfo(struct soap* soap, VersionInfoArrayResponse& result) {
    if (int rc = Enter(soap, "getVersionInfo", "", true)) return rc;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Declared after the lock and therefore destroyed before it is released, as ~Inside requires.
    // The wait below gives the lock up, which lets further calls enter and raise the count above
    // 1.
    Inside inside(*this, UserDataOf(soap));
    ++m_waitingVersions;
    m_released.wait(lock, [this] { return !m_holdVersions || m_ending; });
    --m_waitingVersions;
    result.return_.array = soap_new_std__vectorTemplateOfVersionInfo(soap);
    for (const Version& version : m_versions) {
        VersionInfo item;
        item.componentName = version.component;
        item.version = version.version;
        item.details = version.details;
        item.progid = version.productId;
        result.return_.array->push_back(item);
    }
    return SOAP_OK;
}

int GuxTestMirror::GUX__isUpdateRunning(struct soap* soap, bool& updateRunning) {
    if (int rc = Enter(soap, "isUpdateRunning", "", true)) return rc;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The lock is held to the end here, so this call can overlap only with getVersionInfo calls
    // that are waiting.
    Inside inside(*this, UserDataOf(soap));
    updateRunning = m_updateRunning;
    return SOAP_OK;
}

GuxTestMirror& SharedGuxTestMirror() {
    // Declared first and so destroyed last: the directory outlives the mirror, whose listeners
    // were given a key file in it.
    static CTestTempDir directory("guxmirror");
    static GuxTestMirror mirror(directory.Path());
    return mirror;
}

// Polls for about 30 seconds (3000 times 10 ms) and checks once more after the last pause. The
// condition is called with no lock held, so it may use the mirror's locking getters.
bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}
