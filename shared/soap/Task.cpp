// A task made in code is due on every day from now on and has not run yet; a task read from
// the wire starts from the read defaults of its generated soap_default (weekDays 0, state
// TASK-EXEC-SUCCESS, start 0, doCatchUp true, clienttimezoneoffset -1).

#include "enterpriseH.h"

#include <cstdint>
#include <ctime>

namespace {

// Wire times are signed 32-bit seconds; a clock beyond 2038 is held at the last one.
xsd__dateTime wireNow() {
    const std::time_t now = std::time(nullptr);
    if (now > INT32_MAX) return INT32_MAX;
    if (now < 0) return 0;
    return static_cast<xsd__dateTime>(now);
}

}  // namespace

Task::Task() {
    Task::soap_default(nullptr);
    state = TASK_EXEC_NOT_TIME;
    start = wireNow();
    weekDays = WEEKDAY_ALL;
}
