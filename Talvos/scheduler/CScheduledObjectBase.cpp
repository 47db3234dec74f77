#include "scheduler/CScheduledObjectBase.h"

#include "corlibw/TimeUtils.h"

CScheduledObjectBase::CScheduledObjectBase(ISchedulerClock* clock)
    : Thread(L""), m_clock(clock ? *clock : GetSystemSchedulerClock()) {}

CScheduledObjectBase::~CScheduledObjectBase() = default;

int64_t CScheduledObjectBase::GetNextRunTime(int64_t) { return -1; }

void CScheduledObjectBase::InitNextRunTime(int64_t start) {
    if (m_nextRun.load() != -1) return;
    m_nextRun = start > CurrentTime() ? start : GetNextRunTime(start);
}

int64_t CScheduledObjectBase::CurrentTime() const { return CurrentTime(m_clock.Now(), m_clock.Timezone()); }

int64_t CScheduledObjectBase::CurrentTime(int64_t serverNow, int32_t serverZone) const {
    return adjustTime(normalizeTime(serverNow), serverZone, m_timeZone.load());
}

bool CScheduledObjectBase::IsEarlier(const CScheduledObjectBase* a, const CScheduledObjectBase* b) {
    return a->GetNextRun() < b->GetNextRun();
}

void CScheduledObjectBase::Run() { Execute(); }
