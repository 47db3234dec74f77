#include "scheduler/CScheduler.h"

#include "corlibw/CKvLogger.h"

#include <algorithm>

CScheduler::CScheduler(ISchedulerClock* clock, int scanMilliseconds)
    : Thread(L""), m_clock(clock ? *clock : GetSystemSchedulerClock()), m_scanMilliseconds(scanMilliseconds) {
    Start();
}

CScheduler::~CScheduler() {
    Stop(-1);
    ObjectList all;
    {
        CriticalSectionLock lock(m_lock);
        for (ObjectList* list : {&m_running, &m_waiting, &m_idle}) {
            for (CScheduledObjectBase* object : *list) object->m_held = false;
            all.splice(all.end(), *list);
        }
    }
    for (CScheduledObjectBase* object : all) StopAndDelete(object);
}

void CScheduler::StopAndDelete(CScheduledObjectBase* object) {
    object->Stop(-1);
    delete object;
}

void CScheduler::AddObject(CScheduledObjectBase* object) {
    if (!object) return;
    CriticalSectionLock lock(m_lock);
    object->m_held = true;
    if (object->IsImmediate()) {
        m_running.push_back(object);
        StartObject(*object);
        return;
    }
    if (object->GetNextRun() == -1) object->SetNextRun(object->GetNextRunTime(object->CurrentTime()));
    m_waiting.push_back(object);
}

bool CScheduler::RemoveObject(CScheduledObjectBase* object) {
    bool found = false;
    {
        CriticalSectionLock lock(m_lock);
        for (ObjectList* list : {&m_running, &m_waiting, &m_idle}) {
            auto it = std::find(list->begin(), list->end(), object);
            if (it == list->end()) continue;
            list->erase(it);
            object->m_held = false;
            found = true;
            break;
        }
    }
    // Outside the lock: the scan goes on while a running object ends.
    if (found) StopAndDelete(object);
    return found;
}

void CScheduler::Run() {
    ObjectList due;
    while (WaitForDueObjects(due)) {
        for (CScheduledObjectBase* object : due) {
            if (CheckStop()) return;
            // Under the lock: an object removed meanwhile is not started.
            CriticalSectionLock lock(m_lock);
            if (!object->m_held || object->IsRunning()) continue;
            StartObject(*object);
        }
    }
}

void CScheduler::StartObject(CScheduledObjectBase& object) {
    object.Reset();
    object.Start();
}

void CScheduler::ScheduleAfterRun(CScheduledObjectBase& object) {
    if (object.m_runByHand.exchange(false)) return;  // a run by hand does not move the schedule
    int64_t next = object.GetNextRun();
    for (;;) {
        const int64_t following = object.GetNextRunTime(next);
        if (following == -1) {
            next = -1;
            break;
        }
        if (following <= next) {
            KVLOG(KvLogError, L"A scheduled object computed a next run (" << following
                                                                          << L") not after its previous one (" << next
                                                                          << L"); it has no next run now.");
            next = -1;
            break;
        }
        next = following;
        // Every missed run is skipped.
        if (next > object.CurrentTime()) break;
    }
    object.SetNextRun(next);
}

void CScheduler::CollectFinished() {
    for (auto it = m_running.begin(); it != m_running.end();) {
        CScheduledObjectBase* object = *it;
        if (object->IsRunning()) {
            ++it;
            continue;
        }
        it = m_running.erase(it);
        ScheduleAfterRun(*object);
        (object->GetNextRun() == -1 ? m_idle : m_waiting).push_back(object);
    }
}

bool CScheduler::Scan(ObjectList& due) {
    CriticalSectionLock lock(m_lock);
    CollectFinished();
    // std::list::sort is a stable merge sort.
    m_waiting.sort(CScheduledObjectBase::IsEarlier);
    for (auto it = m_idle.begin(); it != m_idle.end();) {
        if ((*it)->IsRunNow()) {
            m_waiting.push_back(*it);
            it = m_idle.erase(it);
        } else {
            ++it;
        }
    }
    const int64_t now = m_clock.Now();
    const int32_t zone = m_clock.Timezone();
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        CScheduledObjectBase* object = *it;
        const int64_t next = object->GetNextRun();
        const bool isDue =
            object->IsRunNow() || (next != -1 && object->CurrentTime(now, zone) > next && !object->IsRunning());
        if (isDue) {
            // A run-now asked for from here on is one more run.
            object->m_runByHand = object->IsRunNow();
            object->ClearRunNow();
            it = m_waiting.erase(it);
            m_running.push_back(object);
            due.push_back(object);
            continue;
        }
        if (!due.empty()) break;
        ++it;
    }
    return !due.empty();
}

bool CScheduler::WaitForDueObjects(ObjectList& due) {
    due.clear();
    if (CheckStop()) return false;
    for (;;) {
        if (Scan(due)) return true;
        if (Pause(m_scanMilliseconds)) return false;
        if (CheckStop()) return false;
    }
}
