// Day-by-day cross-check of the calendar functions against the C library's
// own calendar (timegm and gmtime_r) for every day from 1980 to 2099, and
// shifts of any size against gmtime_r.
#include <cstdio>
#include <ctime>
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "datetool.h"

namespace {

const long long SECONDS_PER_DAY = 86400;

time_t utc_midnight(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return timegm(&tm);
}

// Every day of 1980-01-01 .. 2099-12-31, as the C library sees it.
class EveryDay : public testing::Test {
  protected:
    struct Day {
        int year, month, day, yrday, wday;
        long long since_gps0;  // days since 1980-01-06
        long long index;       // days since 1980-01-01
    };

    template <class Check>
    void for_each_day(Check check) {
        const time_t first = utc_midnight(1980, 1, 1);
        const time_t last = utc_midnight(2099, 12, 31);
        const time_t gps0 = utc_midnight(1980, 1, 6);
        ASSERT_EQ((last - first) / SECONDS_PER_DAY, 43829);  // 120 years, 29 leap days
        for (time_t t = first; t <= last; t += SECONDS_PER_DAY) {
            std::tm tm{};
            ASSERT_NE(gmtime_r(&t, &tm), nullptr);
            const Day d{tm.tm_year + 1900,
                        tm.tm_mon + 1,
                        tm.tm_mday,
                        tm.tm_yday + 1,
                        tm.tm_wday,
                        (t - gps0) / SECONDS_PER_DAY,
                        (t - first) / SECONDS_PER_DAY};
            check(d);
            if (HasFailure()) return;  // one failing day is enough to see the fault
        }
    }
};

std::string label(int year, int month, int day) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

TEST_F(EveryDay, DayOfYearAndBack) {
    for_each_day([](const Day& d) {
        SCOPED_TRACE(label(d.year, d.month, d.day));
        EXPECT_EQ(day_o_year(d.year, d.month, d.day), d.yrday);
        int month = 0, day = 0;
        month_day(d.year, d.yrday, &month, &day);
        EXPECT_EQ(month, d.month);
        EXPECT_EQ(day, d.day);
    });
}

TEST_F(EveryDay, GpsWeekAndWeekday) {
    for_each_day([](const Day& d) {
        SCOPED_TRACE(label(d.year, d.month, d.day));
        int week = 0, sow = 0;
        gpstime(d.year, d.yrday, &week, &sow);
        // Truncated toward zero, also for the five days before time zero.
        EXPECT_EQ(week, d.since_gps0 / 7);
        EXPECT_EQ(sow, (d.since_gps0 % 7) * SECONDS_PER_DAY);
        if (d.since_gps0 >= 0) {
            EXPECT_EQ(sow / SECONDS_PER_DAY, d.wday);
        }
    });
}

TEST_F(EveryDay, ShiftFromStartOf1980) {
    // Offsets up to 120 years from 1980-01-01, forward, and back from the
    // matching day: both must land on the C library's date.
    for_each_day([](const Day& d) {
        SCOPED_TRACE(label(d.year, d.month, d.day));
        int year = 0, month = 0, day = 0;
        get_date(1980, 1, static_cast<int>(d.index), &year, &month, &day);
        EXPECT_EQ(year, d.year);
        EXPECT_EQ(month, d.month);
        EXPECT_EQ(day, d.day);
        get_date(2099, 365, static_cast<int>(d.index - 43829), &year, &month, &day);
        EXPECT_EQ(year, d.year);
        EXPECT_EQ(month, d.month);
        EXPECT_EQ(day, d.day);
    });
}

TEST_F(EveryDay, CompactAndDayFirstForms) {
    static const char* const LOWER[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    static const char* const UPPER[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // All days printed in one capture: the compact form of each day, then
    // the day-first form of the same day reached from 1980-01-01.
    std::string expected;
    testing::internal::CaptureStdout();
    for_each_day([&](const Day& d) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " %02d%s%02d ", d.year - (d.year > 1999 ? 2000 : 1900),
                      LOWER[d.month - 1], d.day);
        expected += buf;
        date_(d.year, d.month, d.day, 0);
        if (d.index != 0) {
            std::snprintf(buf, sizeof buf, " %02d-%s-%d ", d.day, UPPER[d.month - 1], d.year);
            expected += buf;
            date_(1980, 1, 1, static_cast<int>(d.index));
        }
    });
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Report the first differing place rather than two 900 kB strings.
    if (printed != expected) {
        size_t i = 0;
        while (i < printed.size() && i < expected.size() && printed[i] == expected[i]) ++i;
        ADD_FAILURE() << "first difference at byte " << i << "\nprinted:  " << printed.substr(i, 40)
                      << "\nexpected: " << expected.substr(i, 40);
    }
}

TEST(AnyShift, AgreesWithGmtime) {
    // Offsets spread over the whole int range (a prime step so that every
    // day of the week and month turns up), from 2008-01-01, against the C
    // library's proleptic calendar.
    const time_t start = utc_midnight(2008, 1, 1);
    const long long step = 2147483647LL / 997;
    for (long long offset = INT_MIN; offset <= INT_MAX; offset += step) {
        SCOPED_TRACE(offset);
        const time_t t = start + static_cast<time_t>(offset) * SECONDS_PER_DAY;
        std::tm tm{};
        ASSERT_NE(gmtime_r(&t, &tm), nullptr);
        int year = 0, month = 0, day = 0;
        get_date(2008, 1, static_cast<int>(offset), &year, &month, &day);
        EXPECT_EQ(year, tm.tm_year + 1900);
        EXPECT_EQ(month, tm.tm_mon + 1);
        EXPECT_EQ(day, tm.tm_mday);
        if (HasFailure()) return;
    }
}

}  // namespace
