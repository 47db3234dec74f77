#pragma once
// A time-span field in minutes (days, hours, minutes) on a time editor:
// the days live in its seconds field, the hours and minutes in theirs, so a
// span is at most 59 days, 23 hours and 59 minutes (86,399 minutes). The
// owner sets the display format; the default shows days:hours:minutes.

#include <QDateTimeEdit>

#include <cstdint>

class CIntervalTimeCtrl : public QDateTimeEdit {
public:
    static constexpr uint32_t kMaxMinutes = 86399;

    explicit CIntervalTimeCtrl(QWidget* parent = nullptr);

    uint32_t GetInterval() const;
    // A span over the maximum is shown as the maximum.
    void SetInterval(uint32_t minutes);

    // Part 1 the minutes, 2 the hours, 3 the days of a span; -1 for any
    // other part.
    static int32_t SplitInterval(int part, uint32_t minutes);
    static int32_t Minutes(uint32_t minutes) { return SplitInterval(1, minutes); }
    static int32_t Hours(uint32_t minutes) { return SplitInterval(2, minutes); }
    static int32_t Days(uint32_t minutes) { return SplitInterval(3, minutes); }
};
