#include "evhost/CEvhostService.h"

#include "evhost/EvhostMessages.h"
#include "evhost/EvhostPaths.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"
#include "soapruntime/SoapContext.h"

#include "Namespaces.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kListenWait = 30000;
constexpr int kPollInterval = 200;

}  // namespace

CEvhostService::CEvhostService()
    : CNTService(kServiceName, kDisplayName, EvhostMessage(MSG_EVHOST_DESCRIPTION).c_str()),
      m_config(std::make_unique<CEvhostConfig>(GetEvhostConfigFilePath())) {
    SetDataDirectory(GetEvhostDataPath());
}

CEvhostService::~CEvhostService() { StopComponents(); }

bool CEvhostService::OnInit(int, const wchar_t* const*) {
    // What a kill in the middle of a replacement left behind.
    RemoveStaleTemporaryFiles(GetDataDirectory(), {L"evhost.conf", L"EvhostDb.ini"});
    try {
        StartComponents();
    } catch (const Exception& e) {
        KVLOG(KvLogError, EvhostMessage(MSG_EVHOST_START_FAILED, {e.text()}));
        StopComponents();
        throw;
    } catch (const std::exception& e) {
        KVLOG(KvLogError, EvhostMessage(MSG_EVHOST_START_FAILED, {Utf8ToWide(e.what())}));
        StopComponents();
        throw;
    }
    return true;
}

void CEvhostService::StartComponents() {
    m_stopRequested.Reset();
    KvSoapSetNamespaces(evhost_namespaces);

    m_db = IEventDB::New();
    m_eventQueue = std::make_unique<CDbQueue>(L"CDbQueue events", *m_db);
    m_writeQueue = std::make_unique<CDbQueue>(L"CDbQueue writes", *m_db);
    if (!m_eventQueue->Start() || !m_writeQueue->Start())
        throw Exception(L"The database queues cannot be started.", -1);

    std::vector<std::wstring> ignored;
    std::vector<CAlertRule> rules = m_config->GetAlertRules(&ignored);
    for (const std::wstring& reason : ignored) {
        const size_t colon = reason.find(L": ");
        KVLOG(KvLogWarning, EvhostMessage(MSG_EVHOST_RULE_IGNORED,
                                          {reason.substr(0, colon),
                                           colon == std::wstring::npos ? reason : reason.substr(colon + 2)}));
    }
    std::wstring inForce;
    for (const CAlertRule& rule : rules) {
        if (!inForce.empty()) inForce += L"; ";
        inForce += L"evhost.rule" + std::to_wstring(rule.number) + L": " + std::to_wstring(rule.eventCount) + L" x " +
                   CAlerter::LevelText(rule.level);
    }
    KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_RULES_IN_FORCE, {inForce.empty() ? std::wstring(L"none") : inForce}));
    if (!rules.empty()) {
        m_alerter = std::make_unique<CAlerter>(std::move(rules), m_config->GetMailSettings(), m_db);
        if (!m_alerter->Start()) throw Exception(L"The alerter cannot be started.", -1);
    }

    std::vector<std::wstring> unresolved;
    const std::vector<std::wstring> trusted = m_config->GetTrustedAddresses();
    m_trusted = std::make_unique<CTrustedPeers>(trusted.empty()
                                                    ? CTrustedPeers::MakeDefault(m_config->GetServerUri(), &unresolved)
                                                    : CTrustedPeers(trusted, &unresolved));
    for (const std::wstring& name : unresolved)
        KVLOG(KvLogWarning, L"The trusted address " << name << L" does not resolve; it is left out");
    KVLOG(KvLogInfo, L"Trusted addresses: " << m_trusted->Describe());

    m_handlers = std::make_unique<CEvhostHandlers>(*m_db, *m_eventQueue, *m_writeQueue, m_alerter.get(), *m_trusted,
                                                   *m_config, [this] { StartRestart(); });

    SoapSessionFactoryConfig listen;
    listen.namespaces = evhost_namespaces;
    listen.serveRequest = soap_serve_request;
    listen.bindAddress = WideToUtf8(m_config->GetBindAddress());
    listen.port = m_config->GetPort();
    listen.sessionCount = m_config->GetSessionCount();
    listen.requestTimeout = m_config->GetRequestTimeout();
    listen.backlog = m_config->GetListenBacklog();
    listen.useSsl = m_config->UseSsl();
    if (listen.useSsl) {
        // Without a usable key every handshake would fail later: this is a
        // failure of the start.
        const std::wstring keyFile = m_config->GetSslKeyFile();
        if (keyFile.empty())
            throw Exception(
                L"soap/use_ssl is on in " + m_config->GetFilePath() + L", but soap/ssl_key_file names no key file", -1);
        if (::access(WideToUtf8(keyFile).c_str(), R_OK) != 0)
            throw Exception(L"The SSL key file " + keyFile + L" cannot be read: " + Utf8ToWide(std::strerror(errno)),
                            errno);
        listen.keyFile = WideToUtf8(keyFile);
        listen.keyPassword = WideToUtf8(m_config->GetSslPassword());
    }
    m_listener = std::make_unique<SoapSessionFactory>(listen);
    if (WireHandlers::Bind(m_listener->GetSoap(), m_handlers.get()) != SOAP_OK)
        throw Exception(L"The SOAP operations cannot be bound.", -1);
    CEvhostHandlers::InstallAnswerHook(m_listener->GetSoap());
    if (!m_listener->Start()) throw Exception(L"The SOAP listener cannot be started.", -1);
    if (!m_listener->WaitListening(kListenWait)) {
        const Exception* failure = m_listener->GetException();
        throw Exception(failure ? failure->text() : L"The SOAP listener did not come up.",
                        failure ? failure->code() : -1);
    }

    if (m_config->DropOldEvents()) {
        m_cleaner = std::make_unique<COldEventCleaner>(*m_writeQueue, m_config->GetMaxEventAge());
        m_cleaner->Start();
    }
    KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_SERVING, {Utf8ToWide(m_listener->GetURI())}));
}

void CEvhostService::StopComponents() {
    // The listener first: it waits for the connections it serves, whose
    // writes the queues still finish.
    if (m_listener) m_listener->Stop(-1);
    if (m_cleaner) m_cleaner->Stop(-1);
    if (m_alerter) m_alerter->Stop(-1);
    if (m_eventQueue) m_eventQueue->Stop(-1);
    if (m_writeQueue) m_writeQueue->Stop(-1);
    m_listener.reset();
    m_cleaner.reset();
    m_handlers.reset();
    m_alerter.reset();
    m_eventQueue.reset();
    m_writeQueue.reset();
    m_trusted.reset();
    if (m_db) {
        m_db->Release();
        m_db = nullptr;
    }
}

void CEvhostService::OnStop() { m_stopRequested.Set(); }

void CEvhostService::Run() {
    while (CheckRun()) {
        m_stopRequested.Wait(kPollInterval);
        if (m_restartRequested.exchange(false) && CheckRun()) {
            KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_RESTARTING));
            StopComponents();
            const std::wstring path = m_config->GetFilePath();
            m_config = std::make_unique<CEvhostConfig>(path);
            CKvLogger::instance().reconfigure(m_config->GetLoggerConfiguration());
            try {
                StartComponents();
            } catch (const Exception& e) {
                KVLOG(KvLogError, EvhostMessage(MSG_EVHOST_RESTART_FAILED, {e.text()}));
                StopComponents();
                throw;
            }
            continue;
        }
        if (m_handlers) m_handlers->RunOverdueRestart(kRestartAnswerWait);
        if (m_listener && !m_listener->IsRunning()) {
            const Exception* failure = m_listener->GetException();
            const std::wstring text = failure ? failure->text() : L"The SOAP listener ended.";
            KVLOG(KvLogError, EvhostMessage(MSG_EVHOST_START_FAILED, {text}));
            StopComponents();
            throw Exception(text, failure ? failure->code() : -1);
        }
    }
    KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_STOPPING));
    StopComponents();
}

void CEvhostService::StartRestart() {
    // Runs on a connection's thread: the main loop does the restart.
    m_restartRequested = true;
    m_stopRequested.Set();
}
