#pragma once
// The clean-up of old events: when "drop_old_events" is on, the events
// issued more than "max_event_age" seconds ago are deleted, once when the
// event manager starts and then every kInterval seconds. The deletion goes
// through the database queue of the other writes.

#include "evhost/CDbQueue.h"

#include "corlibw/Thread.h"

#include <cstdint>

class COldEventCleaner : public Thread {
public:
    static constexpr int kInterval = 3600;

    COldEventCleaner(CDbQueue& queue, int32_t maxAge);
    ~COldEventCleaner() override;

    // Deletes the events issued before now - maxAge; gives their number.
    // Throws the failure of the deletion.
    uint32_t CleanUp(int64_t now);

protected:
    void Run() override;

private:
    CDbQueue& m_queue;
    const int32_t m_maxAge;
};
