#pragma once
// The report schedules: 0 once, 1 daily, 2 weekly, 3 monthly (30 days).

#include <cstdint>

inline constexpr uint32_t kNoFurtherRun = 0xFFFFFFFF;
inline constexpr uint32_t kHighestScheduleType = 3;

// Seconds between two runs; kNoFurtherRun for a single run and unknown types.
constexpr uint32_t ReportScheduleInterval(uint32_t scheduleType) {
    switch (scheduleType) {
    case 1: return 86400;
    case 2: return 604800;
    case 3: return 2592000;
    default: return kNoFurtherRun;
    }
}

// Whether the schedule runs once, as soon as it is set up.
constexpr bool IsImmediateReportSchedule(uint32_t scheduleType) { return scheduleType == 0; }
