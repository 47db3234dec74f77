#include "sessions/CKvSessionManager.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CKvLoggerConfiguration.h"
#include "service/CKvCriticalException.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CKvLocalizer.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/MessageFileIdentity.h"
#include "service/ServerGlobals.h"
#include "service/ServerPaths.h"
#include "service/TextTools.h"

namespace {

constexpr uint32_t kServerStarted = 1001;
constexpr uint32_t kServerStopped = 1002;

}  // namespace

CKvSessionManager::CKvSessionManager(CServerServiceConfig& config)
    : m_config(config), m_serverSettings(GetServerDataPath()) {}

CKvSessionManager::~CKvSessionManager() {
    // The interface's dispatchers may still reach the manager until the
    // listeners are stopped and deleted.
    StopInterface();
    m_interface.reset();
    if (::GetSessionManager() == this) SetSessionManager(nullptr);
    if (::GetServerConfig() == &m_config) SetServerConfig(nullptr);
}

CKvLogger& CKvSessionManager::GetLogFile() {
    if (m_log) return *m_log;
    return CKvLogger::instance();
}

CKvLocalizedLogFile& CKvSessionManager::GetServerService() {
    if (!m_log) {
        // Before Start: the same choice as Start makes.
        m_log = dynamic_cast<CKvLocalizedLogFile*>(&CKvLogger::instance());
        if (!m_log) {
            m_ownLog = std::make_unique<CKvLocalizedLogFile>(&GetLocalizer());
            m_log = m_ownLog.get();
        }
    }
    return *m_log;
}

void CKvSessionManager::SetInterface(std::unique_ptr<IServerInterface> soapInterface) {
    if (m_interface.get() == soapInterface.get()) return;
    StopInterface();
    m_interface = std::move(soapInterface);
}

void CKvSessionManager::CheckMessageFile() {
    const std::wstring path = GetMessageFilePath();
    if (!CKvLocalizer::CheckFile(path, GetMessageFileDigests())) {
        KVLOG(KvLogCritical, L"Message File " << path << L" not found or modified.");
        throw CKvCriticalException(KV_CRITICAL_EXCEPTION_CODE);
    }
    if (!GetLocalizer().Load(path)) {
        std::wstring text;
        if (GetServerPath().empty())
            FormatString(text,
                         L"The Registry key HKEY_LOCAL_MACHINE\\%s\\%s does not exist! Server will terminate!",
                         kServerRegistryKey, kServerPathValue);
        else
            text = L"The Message file could not be read! Server will terminate!";
        KVLOG(KvLogCritical, text);
        throw CKvCriticalException(KV_CRITICAL_EXCEPTION_CODE);
    }
}

void CKvSessionManager::ConfigureServerLog() {
    CKvLocalizedLogFile& log = GetServerService();
    if (m_ownLog) return;  // a log that writes nothing has nothing to configure
    // Append mode and backups stay as the program entry set them.
    CKvLoggerConfiguration configuration = log.getConfiguration();
    configuration.setLevel(m_config.GetLogLevel());
    const std::wstring format = m_config.GetLogFormatString();
    configuration.setFormat(format.empty() ? std::wstring(CKvLoggerConfiguration::kDefaultFormat) : format);
    configuration.setMaxSize(static_cast<uint64_t>(m_config.GetLogMaxSize()));
    log.reconfigure(configuration);
}

void CKvSessionManager::Start() {
    SetSessionManager(this);
    SetServerConfig(&m_config);
    m_stopped = false;

    CheckMessageFile();
    SetMessageLocalizer(&GetLocalizer());
    SetExceptionLocalizer(&GetLocalizer());

    ConfigureServerLog();
    CKvLocalizedLogFile& log = GetServerService();
    log.Report(KvLogInfo, kServerStarted);

    m_serverSettings.SetLogFile(&log);
    m_agentInstallerPaths.SetLogFile(&log);
    if (!m_serverSettings.Load())
        KVLOG(KvLogWarning, L"The server settings " << m_serverSettings.GetIniPath()
                                                    << L" could not be read completely; defaults are used.");
}

void CKvSessionManager::StopInterface() {
    if (!m_interface) return;
    try {
        m_interface->Stop();
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"Stopping the SOAP listeners failed: " << e.text());
    }
}

bool CKvSessionManager::Stop() {
    // No session may start from here on, and nothing that a request still
    // being served uses is saved or released before its dispatcher ended.
    SetServerShuttingDown();
    StopInterface();
    if (m_stopped) return true;
    m_stopped = true;

    GetServerService().Report(KvLogInfo, kServerStopped);
    if (!m_serverSettings.Save())
        KVLOG(KvLogError, L"The server settings could not be saved to " << m_serverSettings.GetIniPath() << L".");
    return true;
}

bool CKvSessionManager::Shutdown() {
    StopInterface();
    // No thread of the server formats messages any more.
    GetLocalizer().Clear();
    return true;
}
