#include "sessions/CSoapInterface.h"

#include "sessions/CKvSessionManager.h"
#include "sessions/ServerServeCallbacks.h"

#include "Namespaces.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerPaths.h"
#include "soapruntime/SoapContext.h"

#include <new>

namespace {

constexpr uint32_t kAsyncListenerStarting = 5002;
constexpr uint32_t kSyncListenerStarting = 5009;
// How long a listener may take to bind.
constexpr int kListenWait = 60000;

}  // namespace

CSoapInterface::CSoapInterface(CKvSessionManager& owner) : CBaseInterface(owner) {}

CSoapInterface::~CSoapInterface() {
    Stop();
    m_sync.reset();
    m_async.reset();
    m_syncTemplate.reset();
    m_asyncTemplate.reset();
}

SoapSessionFactoryConfig CSoapInterface::MakeListenerConfig(const CServerServiceConfig& config, bool async) {
    SoapSessionFactoryConfig settings;
    settings.namespaces = server_namespaces;
    settings.serve = async ? ServeAsynchronousConnection : ServeSynchronousConnection;
    settings.bindAddress = WideToUtf8(config.GetBindAddress());
    settings.port = async ? config.GetAsyncPort() : config.GetServerPort();
    settings.sessionCount = config.GetSessionCount();
    settings.requestTimeout = config.GetRequestTimeout();
    settings.backlog = config.GetListenBacklog();
    // Consoles log in: before that a connection's requests stay small.
    settings.anonymousMaxBytes = kSoapAnonymousMaxBytes;
    settings.useSsl = config.GetUseSsl();
    if (settings.useSsl) {
        settings.keyFile = WideToUtf8(GetSslKeyFilePath(config.GetSslKeyFile()));
        settings.keyPassword = WideToUtf8(config.GetSslPassword());
    }
    return settings;
}

bool CSoapInterface::Init() {
    if (m_sync && m_async) return true;
    try {
        const CServerServiceConfig& config = m_owner.GetServerConfig();
        m_sync = std::make_unique<ServerSessionFactory>(m_owner, MakeListenerConfig(config, false), false);
        m_async = std::make_unique<ServerSessionFactory>(m_owner, MakeListenerConfig(config, true), true);
    } catch (const std::bad_alloc&) {
        KVLOG(KvLogError, L"The SOAP listeners could not be created: out of memory.");
        m_sync.reset();
        m_async.reset();
        return false;
    }
    return true;
}

bool CSoapInterface::StartListener(ServerSessionFactory& listener, std::unique_ptr<ConnectionContext>& templateRecord) {
    // Written before the thread runs; each connection's dispatcher copies it.
    templateRecord = std::make_unique<ConnectionContext>();
    templateRecord->listener = &listener;
    struct soap* soap = listener.GetSoap();
    soap->user = templateRecord.get();
    if (WireHandlers::Bind(soap, &m_operations) != SOAP_OK) {
        KVLOG(KvLogError, L"The operations could not be bound to the listener on port " << listener.GetPort() << L".");
        return false;
    }
    if (!listener.Start()) {
        KVLOG(KvLogError, L"The thread of the listener on port " << listener.GetPort() << L" could not start.");
        return false;
    }
    // A listener that cannot bind fails the start: the server never runs
    // deaf. Its thread has ended then, with the reason as its exception.
    if (!listener.WaitListening(kListenWait)) {
        listener.Stop(-1);
        if (!listener.GetException())
            KVLOG(KvLogError, L"The listener on port " << listener.GetPort() << L" did not come up.");
        return false;
    }
    return true;
}

bool CSoapInterface::Start() {
    if (!m_sync || !m_async) return false;
    CKvLocalizedLogFile& log = m_owner.GetServerService();
    log.Report(KvLogInfo, kSyncListenerStarting);
    if (!StartListener(*m_sync, m_syncTemplate)) return false;
    log.Report(KvLogInfo, kAsyncListenerStarting);
    return StartListener(*m_async, m_asyncTemplate);
}

bool CSoapInterface::Stop() {
    if (m_sync) m_sync->Stop(-1);
    if (m_async) m_async->Stop(-1);
    return true;
}

const Exception* CSoapInterface::GetListenerException() const {
    if (!m_sync || !m_async) return nullptr;
    if (const Exception* e = m_async->GetException()) return e;
    return m_sync->GetException();
}
