#pragma once
// A start moment of the server's records (its stored time form) shown in,
// and read back from, a date edit and a time edit in the local time zone.

#include "corlibw/TimeUtils.h"

#include <QDate>
#include <QDateEdit>
#include <QTime>
#include <QTimeEdit>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <stdexcept>

// Shows the stored moment; the edits stay as they are when it has no local
// form.
inline void ShowStoredStart(int64_t stored, QDateEdit& date, QTimeEdit& time) {
    const auto local = static_cast<std::time_t>(denormalizeTime(stored));
    std::tm parts{};
    if (!localtime_r(&local, &parts)) return;
    date.setDate(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday));
    time.setTime(QTime(parts.tm_hour, parts.tm_min, std::min(parts.tm_sec, 59)));
}

// The moment the edits show, in the stored form; std::invalid_argument when
// it is no local time (before 1900, or not representable).
inline int64_t StoredStartOf(const QDateEdit& dateEdit, const QTimeEdit& timeEdit) {
    const QDate date = dateEdit.date();
    const QTime time = timeEdit.time();
    std::tm parts{};
    parts.tm_year = date.year() - 1900;
    parts.tm_mon = date.month() - 1;
    parts.tm_mday = date.day();
    parts.tm_hour = time.hour();
    parts.tm_min = time.minute();
    parts.tm_sec = time.second();
    parts.tm_isdst = -1;  // the system decides on daylight saving
    if (parts.tm_year < 0) throw std::invalid_argument("the start date lies before 1900");
    const std::time_t local = std::mktime(&parts);
    if (local == static_cast<std::time_t>(-1)) throw std::invalid_argument("the start is no valid local time");
    return normalizeTime(static_cast<int64_t>(local));
}
