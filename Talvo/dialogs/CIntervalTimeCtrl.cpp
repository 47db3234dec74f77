#include "CIntervalTimeCtrl.h"

#include <QDateTime>

#include <algorithm>

CIntervalTimeCtrl::CIntervalTimeCtrl(QWidget* parent) : QDateTimeEdit(parent) {
    setDisplayFormat(QStringLiteral("s:HH:mm"));
}

uint32_t CIntervalTimeCtrl::GetInterval() const {
    const QTime t = time();
    return static_cast<uint32_t>((t.second() * 24 + t.hour()) * 60 + t.minute());
}

void CIntervalTimeCtrl::SetInterval(uint32_t minutes) {
    minutes = std::min(minutes, kMaxMinutes);
    // The date part is the present day; only the time fields count.
    setDateTime(QDateTime(QDate::currentDate(), QTime(Hours(minutes), Minutes(minutes), Days(minutes))));
}

int32_t CIntervalTimeCtrl::SplitInterval(int part, uint32_t minutes) {
    uint32_t days = 0, hours = 0, rest = minutes;
    if (minutes > 59) {
        hours = minutes / 60;
        rest = minutes % 60;
        if (hours >= 24) {
            days = hours / 24;
            hours %= 24;
        }
    }
    switch (part) {
    case 1: return static_cast<int32_t>(rest);
    case 2: return static_cast<int32_t>(hours);
    case 3: return static_cast<int32_t>(days);
    default: return -1;
    }
}
