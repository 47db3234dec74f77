#include "evhost/COldEventCleaner.h"

#include "evhost/EvhostMessages.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/TimeUtils.h"

#include <climits>
#include <ctime>

COldEventCleaner::COldEventCleaner(CDbQueue& queue, int32_t maxAge)
    : Thread(L"COldEventCleaner"), m_queue(queue), m_maxAge(maxAge) {}

COldEventCleaner::~COldEventCleaner() { Stop(-1); }

uint32_t COldEventCleaner::CleanUp(int64_t now) {
    int64_t limit = now - m_maxAge;
    if (limit < INT32_MIN) limit = INT32_MIN;
    if (limit > INT32_MAX) limit = INT32_MAX;
    uint32_t deleted = 0;
    m_queue.Execute([&](IEventDB& db) { deleted = db.DeleteEventsIssuedBefore(static_cast<int32_t>(limit)); });
    KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_CLEANUP_DONE, {std::to_wstring(deleted), FormatTime(limit)}));
    return deleted;
}

void COldEventCleaner::Run() {
    do {
        try {
            CleanUp(static_cast<int64_t>(std::time(nullptr)));
        } catch (const Exception& e) {
            KVLOG(KvLogError, EvhostMessage(MSG_EVHOST_CLEANUP_FAILED, {e.text()}));
        } catch (const std::exception& e) {
            KVLOG(KvLogError, EvhostMessage(MSG_EVHOST_CLEANUP_FAILED, {Utf8ToWide(e.what())}));
        }
    } while (!Pause(kInterval * 1000));
}
