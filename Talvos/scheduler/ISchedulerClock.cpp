/*
 * Supplies the system-backed ISchedulerClock as one static object, made on the first call and
 * shared by callers, who must not delete it.
 */
#include "scheduler/ISchedulerClock.h"

#include "corlibw/TimeUtils.h"

#include <ctime>

namespace {

class CSystemSchedulerClock : public ISchedulerClock {
public:
    int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }
    int32_t Timezone() override { return getTimezone(); }
};

}  // namespace

ISchedulerClock& GetSystemSchedulerClock() {
    static CSystemSchedulerClock clock;
    return clock;
}
