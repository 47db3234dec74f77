#include "jobs/CNetworkBrowseJob.h"

#include "jobs/NetworkManager.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"

void CNetworkBrowseJob::Run() {
    if (!m_entry || !m_manager) return;
    try {
        m_manager->RunBrowse(m_entry);
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The network browse of entry " << m_entry->GetId() << L" failed: " << e.text());
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"The network browse of entry " << m_entry->GetId() << L" failed: " << e.what());
    }
}
