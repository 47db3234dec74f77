#include "mirror/AutomaticUpdateModeHandlerAsyncUpdater.h"

#include "mirror/AutomaticUpdateModeHandler.h"
#include "mirror/VekServerGuxInterface.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"

#include <vector>

AutomaticUpdateModeHandlerAsyncUpdater::AutomaticUpdateModeHandlerAsyncUpdater(VekServerGuxInterface* mirror)
    : m_mirror(mirror) {}

AutomaticUpdateModeHandlerAsyncUpdater::~AutomaticUpdateModeHandlerAsyncUpdater() { Stop(); }

void AutomaticUpdateModeHandlerAsyncUpdater::Start() {
    Join();
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void AutomaticUpdateModeHandlerAsyncUpdater::Stop() {
    m_stop = true;
    Join();
}

void AutomaticUpdateModeHandlerAsyncUpdater::Join() {
    if (m_thread.joinable()) m_thread.join();
}

void AutomaticUpdateModeHandlerAsyncUpdater::Run() {
    bool live = false;
    std::vector<uint32_t> ids;
    while (!m_stop && m_mirror->TakePendingProducts(live, ids)) {
        try {
            m_mirror->GetOwner()->ProcessUpdatedProducts(live, m_mirror->GetServerName(), ids);
        } catch (const Exception& e) {
            KVLOG(KvLogError, L"The product notification of the update mirror " << m_mirror->GetServerName()
                                                                                << L" failed: " << e.GetDisplayText());
        }
        ids.clear();
    }
}
