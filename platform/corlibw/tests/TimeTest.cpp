/*
 * Tests three views of time: seconds in the stored form, the calendar fields of Time, and zone
 * offsets in minutes west of UTC. Tests that depend on the local zone derive from TimeZoneTest,
 * which switches the process-wide TZ variable and restores it afterwards; the TimeFields tests do
 * pure calendar arithmetic and need no zone. The expected values are fixed moments, mostly around
 * the daylight-saving changes of 2024, where a mistaken offset shows up as a whole hour.
 */
#include "corlibw/Time.h"
#include "corlibw/TimeUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

// Readable test output.
void PrintTo(const Time& t, std::ostream* os) {
    *os << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":" << t.second << "."
        << t.millisecond;
}

namespace {

// Runs a test in a fixed time zone and puts the previous one back.
class TimeZoneTest : public ::testing::Test {
protected:
    void TearDown() override {
        // An empty m_saved means UseZone found no TZ, so the variable is removed and not set to an
        // empty string. The C library takes up the change through tzset.
        if (m_saved)
            setenv("TZ", m_saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    void UseZone(const char* zone) {
        // Saves on the first call alone: a test may switch zones twice, and a later save would
        // keep the test's own zone in place of the caller's.
        if (!m_savedOnce) {
            const char* old = std::getenv("TZ");
            if (old) m_saved = old;
            m_savedOnce = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }

    static int64_t Local(int y, int mo, int d, int h, int mi, int s) {
        struct tm tm {};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        // Lets mktime decide from the zone's rules whether summer time applies; a fixed 0 would
        // shift summer times by an hour.
        tm.tm_isdst = -1;
        return static_cast<int64_t>(mktime(&tm));
    }

    static struct tm LocalFields(int64_t t) {
        const time_t tt = static_cast<time_t>(t);
        struct tm tm {};
        localtime_r(&tt, &tm);
        return tm;
    }

private:
    std::optional<std::string> m_saved;
    bool m_savedOnce = false;
};

TEST_F(TimeZoneTest, GetTimezoneIsTheStandardOffsetInMinutesWest) {
    // The sign is that of UTC minus local time: Berlin is one hour ahead, hence -60, and New York
    // five behind, hence 300. The season in which the test runs must not change these values.
    struct Case {
        const char* zone;
        int32_t expected;
    } cases[] = {
        {"Europe/Berlin", -60},
        {"America/New_York", 300},
        {"Asia/Kolkata", -330},
        {"UTC", 0},
    };
    for (const auto& c : cases) {
        UseZone(c.zone);
        EXPECT_EQ(getTimezone(), c.expected) << c.zone;
    }
}

TEST_F(TimeZoneTest, StoredFormRoundTripsLocalTimesAcrossDaylightSavingChanges) {
    UseZone("Europe/Berlin");
    // 2024-03-31: 02:00 CET becomes 03:00 CEST. 2024-10-27: 03:00 CEST becomes 02:00 CET.
    const int64_t beforeSpring = normalizeTime(Local(2024, 3, 31, 1, 30, 0));
    const int64_t afterSpring = normalizeTime(Local(2024, 3, 31, 3, 30, 0));
    EXPECT_EQ(afterSpring - beforeSpring, 3600) << "one real hour lies between 01:30 and 03:30";
    const int64_t beforeAutumn = normalizeTime(Local(2024, 10, 27, 1, 30, 0));
    const int64_t afterAutumn = normalizeTime(Local(2024, 10, 27, 3, 30, 0));
    // 01:30 is still summer time, 23:30 UTC the day before, and 03:30 is winter time, 02:30 UTC.
    // The repeated hour makes it three hours where the clock shows two.
    EXPECT_EQ(afterAutumn - beforeAutumn, 3 * 3600);

    struct Case {
        int64_t stored;
        int hour;
        int minute;
        int isDst;
    } cases[] = {{beforeSpring, 1, 30, 0}, {afterSpring, 3, 30, 1}, {beforeAutumn, 1, 30, 1}, {afterAutumn, 3, 30, 0}};
    for (const auto& c : cases) {
        const struct tm tm = LocalFields(denormalizeTime(c.stored));
        EXPECT_EQ(tm.tm_hour, c.hour);
        EXPECT_EQ(tm.tm_min, c.minute);
        EXPECT_EQ(tm.tm_isdst, c.isDst);
        EXPECT_EQ(normalizeTime(denormalizeTime(c.stored)), c.stored);
    }
    // The stored form is seconds since 1970 UTC: what other programs read.
    EXPECT_EQ(afterSpring, 1711848600);  // 2024-03-31 01:30:00 UTC
}

TEST_F(TimeZoneTest, AdjustTimeMovesByTheZoneDifferenceWhateverTheSeason) {
    UseZone("Europe/Berlin");
    const int32_t here = getTimezone();
    const int64_t winter = Local(2024, 1, 15, 8, 0, 0);
    const int64_t summer = Local(2024, 7, 15, 8, 0, 0);
    for (int64_t t : {winter, summer, Local(2024, 3, 31, 3, 0, 0)}) {
        // Same zone on both sides: never moved, summer time or not.
        EXPECT_EQ(adjustTime(t, here, here), t);
        // The shift is (to - from) * 60 seconds: (300 - -60) * 60 = 21600, six hours forward, and
        // the swapped arguments undo it.
        EXPECT_EQ(adjustTime(t, -60, 300), t + 6 * 3600);
        EXPECT_EQ(adjustTime(t, 300, -60), t - 6 * 3600);
        // An unknown zone on either side leaves the time as it is, since no difference can be
        // formed.
        EXPECT_EQ(adjustTime(t, NO_TIMEZONE, 300), t);
        EXPECT_EQ(adjustTime(t, -60, NO_TIMEZONE), t);
    }
    // The current time on an object's scale grows one unit per second, also
    // through the daylight-saving change.
    const int64_t change = Local(2024, 3, 31, 3, 0, 0);
    // Steps through the six seconds around the change. An offset that followed summer time would
    // make one of these differences jump by 3600.
    for (int64_t t = change - 3; t < change + 3; ++t)
        EXPECT_EQ(adjustTime(normalizeTime(t + 1), here, 300) - adjustTime(normalizeTime(t), here, 300), 1);
}

TEST_F(TimeZoneTest, TaskDefinedOnAnotherConsoleComesDueAtTheSameClockTime) {
    // A console in New York stores a start of 08:00 on its clock with its zone.
    UseZone("America/New_York");
    const int64_t start = normalizeTime(Local(2024, 1, 15, 8, 0, 0));
    const int32_t consoleZone = getTimezone();
    // A server in Berlin compares the task's current time with that start.
    UseZone("Europe/Berlin");
    const int32_t serverZone = getTimezone();
    // The difference is 300 - -60 = 360 minutes, so the task is due six hours before the stored
    // start: 08:00 in New York is 13:00 UTC, and 07:00 UTC is 08:00 in Berlin.
    const int64_t due = start - (consoleZone - serverZone) * 60;  // first moment not before the start
    EXPECT_EQ(adjustTime(normalizeTime(due), serverZone, consoleZone), start);
    const struct tm tm = LocalFields(due);
    EXPECT_EQ(tm.tm_hour, 8);
    EXPECT_EQ(tm.tm_min, 0);
    // The start's wall-clock fields as the agent reads them: start - zone * 60.
    const Time fields = Time::FromTimeT(start - consoleZone * 60);
    EXPECT_EQ(fields.hour, 8);
    EXPECT_EQ(fields.day, 15);
}

TEST_F(TimeZoneTest, FormatTime) {
    UseZone("Europe/Berlin");
    // Modes 0 and 3 give the same full text as the date-time mode, and time 0 is printed as a real
    // moment, one hour past midnight in Berlin.
    struct Case {
        int64_t time;
        int mode;
        const wchar_t* expected;
    } cases[] = {
        {1711845000, FORMAT_TIME_DATETIME, L"2024-03-31 01:30:00"},  // 00:30 UTC, CET
        {1711848600, FORMAT_TIME_DATETIME, L"2024-03-31 03:30:00"},  // 01:30 UTC, CEST
        {1711848600, FORMAT_TIME_DATE, L"2024-03-31"},
        {1711848600, FORMAT_TIME_CLOCK, L"03:30:00"},
        {1711848600, 0, L"2024-03-31 03:30:00"},
        {0, 3, L"1970-01-01 01:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatTime(c.time, c.mode), c.expected) << c.time << " " << c.mode;
}

TEST(TimeFields, NormalizeCarriesOverflowingFields) {
    struct Case {
        Time input;  // fields as stepped, before Normalize
        int year, month, day, hour, minute, second, dayOfWeek;
    };
    // Sets the fields one by one so that they stay out of range until Normalize. For 31 February
    // 2023 the month's 28 days are taken off and 3 March remains; 16200 seconds become 4:30.
    auto stepped = [](int y, int mo, int d, int h, int mi, int s) {
        Time t;
        t.year = y;
        t.month = mo;
        t.day = d;
        t.hour = h;
        t.minute = mi;
        t.second = s;
        return t;
    };
    const Case cases[] = {
        {stepped(2023, 2, 31, 10, 0, 0), 2023, 3, 3, 10, 0, 0, 5},  // 31 Jan + 1 month
        {stepped(2024, 2, 31, 10, 0, 0), 2024, 3, 2, 10, 0, 0, 6},  // leap year
        {stepped(2024, 13, 15, 0, 0, 0), 2025, 1, 15, 0, 0, 0, 3},  // month beyond December
        {stepped(2024, 12, 31, 24, 0, 0), 2025, 1, 1, 0, 0, 0, 3},  // hour 24
        {stepped(2024, 12, 31, 23, 59, 60), 2025, 1, 1, 0, 0, 0, 3},
        {stepped(2024, 3, 1, 0, -1, 0), 2024, 2, 29, 23, 59, 0, 4},  // borrowing
        {stepped(2024, 3, 0, 12, 0, 0), 2024, 2, 29, 12, 0, 0, 4},   // day 0
        {stepped(2024, 0, 1, 0, 0, 0), 2023, 12, 1, 0, 0, 0, 5},
        {stepped(2024, 3, 4 + 7, 8, 0, 0), 2024, 3, 11, 8, 0, 0, 1},  // weekly step, Monday
        {stepped(2024, 1, 1, 0, 0, 5400 * 3), 2024, 1, 1, 4, 30, 0, 1},
    };
    for (const auto& c : cases) {
        Time t = c.input;
        // Taken from the raw fields, so the conversion itself must cope with overflow; the
        // comparison at the end then shows that Normalize renames the moment without moving it.
        const int64_t before = t.SystemTime2TimeT();
        t.Normalize();
        EXPECT_EQ(t.year, c.year) << "case " << &c - cases;
        EXPECT_EQ(t.month, c.month) << "case " << &c - cases;
        EXPECT_EQ(t.day, c.day) << "case " << &c - cases;
        EXPECT_EQ(t.hour, c.hour) << "case " << &c - cases;
        EXPECT_EQ(t.minute, c.minute) << "case " << &c - cases;
        EXPECT_EQ(t.second, c.second) << "case " << &c - cases;
        EXPECT_EQ(t.dayOfWeek, c.dayOfWeek) << "case " << &c - cases;
        EXPECT_EQ(t.SystemTime2TimeT(), before) << "Normalize keeps the moment, case " << &c - cases;
    }
}

TEST(TimeFields, SecondsAndFieldsWithoutZone) {
    // Weekdays count from Sunday as 0. The rows include a second before 1970, a leap day in a
    // century year, and 2100, whose seconds no longer fit a signed 32-bit number.
    struct Case {
        int64_t seconds;
        int year, month, day, hour, minute, second, dayOfWeek;
    } cases[] = {
        {0, 1970, 1, 1, 0, 0, 0, 4},          {-1, 1969, 12, 31, 23, 59, 59, 3},
        {951782400, 2000, 2, 29, 0, 0, 0, 2}, {2147436847, 2038, 1, 18, 14, 14, 7, 1},
        {4102444800, 2100, 1, 1, 0, 0, 0, 5},
    };
    for (const auto& c : cases) {
        const Time t = Time::FromTimeT(c.seconds);
        EXPECT_EQ(t, Time(c.year, c.month, c.day, c.hour, c.minute, c.second)) << c.seconds;
        EXPECT_EQ(t.dayOfWeek, c.dayOfWeek) << c.seconds;
        EXPECT_EQ(t.SystemTime2TimeT(), c.seconds);
    }
    EXPECT_LT(Time(2024, 1, 1), Time(2024, 1, 1, 0, 0, 1));
    Time unnormalized;
    unnormalized.year = 2024;
    unnormalized.month = 2;
    unnormalized.day = 31;                      // 2 March
    EXPECT_GT(unnormalized, Time(2024, 3, 1));  // compares the moments the fields name
    EXPECT_EQ(unnormalized, Time(2024, 3, 2));
    Time ms(2024, 1, 1);
    ms.millisecond = 1;
    EXPECT_GT(ms, Time(2024, 1, 1));
}

TEST_F(TimeZoneTest, LocalCalendarTimes) {
    UseZone("Europe/Berlin");
    Time summer(2024, 7, 1, 12, 0, 0);
    // Asks the conversion to look up summer time itself; noon in Berlin in July is then two hours
    // ahead of UTC.
    summer.isDst = -1;
    EXPECT_EQ(summer.LocalTime2TimeT(), 1719828000);  // 10:00 UTC
    const Time local = Time::FromLocalTimeT(1719828000);
    EXPECT_EQ(local.hour, 12);
    EXPECT_EQ(local.isDst, 1);
    EXPECT_EQ(Time::FromLocalTimeT(1705316400).isDst, 0);  // 2024-01-15 11:00 UTC

    // Now() is the present local wall clock.
    const int64_t before = static_cast<int64_t>(time(nullptr));
    const Time now = Time::Now();
    const int64_t after = static_cast<int64_t>(time(nullptr));
    const int64_t nowAsLocal = Time(now.year, now.month, now.day, now.hour, now.minute, now.second).SystemTime2TimeT();
    // The clock may tick between the calls, so now is bracketed by a reading before and after. The
    // three sets of local fields are turned into seconds as if they were UTC, which makes them
    // comparable.
    EXPECT_GE(nowAsLocal, Time::FromLocalTimeT(before).SystemTime2TimeT());
    EXPECT_LE(nowAsLocal, Time::FromLocalTimeT(after).SystemTime2TimeT());
}

TEST(TimeFields, CalendarStepsOnAConsoleClock) {
    // A daily and a monthly step of a start kept as seconds, taken on the
    // clock of a console at zone -60 (fields = start - zone * 60).
    const int32_t zone = -60;
    const int64_t start = Time(2024, 1, 31, 9, 0, 0).SystemTime2TimeT();  // 10:00 on that clock
    Time daily = Time::FromTimeT(start - zone * 60);
    daily.day += 1;
    daily.Normalize();
    // Adding zone * 60 undoes the earlier shift and returns to the stored scale, where a daily
    // step is 86400 seconds.
    EXPECT_EQ(daily.SystemTime2TimeT() + zone * 60, start + 86400);
    Time monthly = Time::FromTimeT(start - zone * 60);
    monthly.month += 1;
    monthly.Normalize();
    // 31 January plus one month names 31 February; 2024 has 29 days there, so two are left over in
    // March.
    EXPECT_EQ(monthly, Time(2024, 3, 2, 10, 0, 0));
}

}  // namespace
