// The session manager's global job executor.
#include "sessions/CKvSessionManager.h"

#include "jobs/CJobExecutor.h"
#include "jobs/CProductStateEMailNotifier.h"
#include "nodes/CNodeContainer.h"
#include "service/CKvLocalizedException.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"
#include "sessions/CSessionDataJobGroups.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"

void CKvSessionManager::CreateJobExecutor() {
    DeleteJobExecutor();
    int32_t threads = m_config.GetGlobalThreadsCount();
    // A count no worker could come of would leave every job queued for ever.
    if (threads < 1) {
        KVLOG(KvLogWarning,
              L"The server configuration's global_threads_count=" << threads << L" gives no worker; one is used.");
        threads = 1;
    } else if (threads > JobGroupPlan::kMaxThreadCount) {
        KVLOG(KvLogWarning, L"The server configuration's global_threads_count="
                                << threads << L" is more than " << JobGroupPlan::kMaxThreadCount << L"; "
                                << JobGroupPlan::kMaxThreadCount << L" are used.");
        threads = JobGroupPlan::kMaxThreadCount;
    }
    const bool dynamic = !m_config.IsGlobalThreadsStatic();
    m_jobExecutor = std::make_unique<CJobExecutor>(threads, dynamic);
    SetJobExecutor(m_jobExecutor.get());
    KVLOG(KvLogInfo, L"The server's job executor runs up to " << threads << L" jobs at once ("
                                                              << (dynamic ? L"dynamic" : L"static") << L" workers).");
}

void CKvSessionManager::DeleteJobExecutor() {
    if (!m_jobExecutor) return;
    // The queued jobs still run; then the running ones end and the workers go.
    m_jobExecutor->WaitUntilIdle();
    if (::GetJobExecutor() == m_jobExecutor.get()) SetJobExecutor(nullptr);
    m_jobExecutor.reset();
}

void CKvSessionManager::CreateMailNotifier() {
    DeleteMailNotifier();
    const std::wstring path = CProductStateEMailNotifier::PrepareTemplateFile();
    try {
        m_mailNotifier = std::make_unique<CProductStateEMailNotifier>(path, *m_nodeContainer, *m_accounts, m_config);
    } catch (const CKvLocalizedException& e) {
        KVLOG(KvLogCritical, L"The product-status mail cannot start: " << e.GetDisplayText());
        throw;
    } catch (const Exception& e) {
        KVLOG(KvLogCritical, L"The mail template " << path << L" could not be read: " << e.text());
        throw;
    }
    m_nodeContainer->SetProductStateNotifier(m_mailNotifier.get());
}

void CKvSessionManager::DeleteMailNotifier() {
    if (!m_mailNotifier) return;
    if (m_nodeContainer) m_nodeContainer->SetProductStateNotifier(nullptr);
    m_mailNotifier.reset();
}
