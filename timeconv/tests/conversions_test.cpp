// The eleven conversions built on gregorian_to_julian: MJD, sec85 and the
// whole-second sec85 day boundaries, and the date forms obtained through
// the companion julian_to_gregorian and yyddd_to_gregorian.
#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "timeconv.h"

namespace {

constexpr double JD_TOL_DAYS = 1e-9;  // about two units in the last place
constexpr double SEC85_TOL_S = 1e-4;  // JD resolution, 40 microseconds, in seconds

TEST(Conversions, GregorianToMjdAndSec85) {
    struct Case {
        const char* label;
        int year, month, day, hour, minute;
        double second;
        double mjd;    // days
        double sec85;  // s
    };
    // MJD anchors: 1985-01-01 = MJD 46066, 1858-11-17 = MJD 0, 2000-01-01 = MJD 51544.
    const Case cases[] = {
        {"sec85 epoch", 1985, 1, 1, 0, 0, 0.0, 46066.0, 0.0},
        {"one day and 30 s later", 1985, 1, 2, 0, 0, 30.0, 46067.0 + 30.0 / 86400.0, 86430.0},
        {"MJD origin", 1858, 11, 17, 0, 0, 0.0, 0.0, -46066.0 * 86400.0},
        {"J2000.0", 2000, 1, 1, 12, 0, 0.0, 51544.5, (51544.5 - 46066.0) * 86400.0},
        {"one second before the epoch", 1984, 12, 31, 23, 59, 59.0, 46066.0 - 1.0 / 86400.0, -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(gregorian_to_mjd(c.year, c.month, c.day, c.hour, c.minute, c.second), c.mjd,
                    JD_TOL_DAYS);
        EXPECT_NEAR(gregorian_to_sec85(c.year, c.month, c.day, c.hour, c.minute, c.second), c.sec85,
                    SEC85_TOL_S);
    }
}

TEST(Conversions, BetweenJulianMjdAndSec85) {
    struct Case {
        const char* label;
        double (*convert)(double);
        double in, expected, tol;
    };
    const Case cases[] = {
        {"julian_to_mjd of MJD origin", julian_to_mjd, 2400000.5, 0.0, 0.0},
        {"julian_to_mjd of J2000.0", julian_to_mjd, 2451545.0, 51544.5, 0.0},
        {"mjd_to_julian of 0", mjd_to_julian, 0.0, 2400000.5, 0.0},
        {"mjd_to_julian of 1985-01-01", mjd_to_julian, 46066.0, 2446066.5, 0.0},
        {"julian_to_sec85 of the epoch", julian_to_sec85, 2446066.5, 0.0, 0.0},
        {"julian_to_sec85 one day on", julian_to_sec85, 2446067.5, 86400.0, 0.0},
        {"julian_to_sec85 one day before", julian_to_sec85, 2446065.5, -86400.0, 0.0},
        {"mjd_to_sec85 of noon of the epoch", mjd_to_sec85, 46066.5, 43200.0, 0.0},
        {"mjd_to_sec85 of 2008-01-05", mjd_to_sec85, 54470.0, 8404.0 * 86400.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(c.convert(c.in), c.expected, c.tol);
    }
}

TEST(Conversions, MjdJulianRoundTrip) {
    const double values[] = {0.0, 46066.0, 51544.5, 60000.123456789, -12345.678, 1e-6};
    for (double x : values) {
        SCOPED_TRACE(x);
        // Adding and taking off 2400000.5 loses what lies below the JD's last place.
        EXPECT_NEAR(julian_to_mjd(mjd_to_julian(x)), x, JD_TOL_DAYS);
    }
    EXPECT_EQ(julian_to_mjd(mjd_to_julian(46066.0)), 46066.0);
}

// Whole-second sec85 to day boundaries: integer division truncated toward
// zero, so negative counts go to the boundary nearer the epoch.
TEST(Conversions, Sec85ToDayBoundaryTruncatesTowardZero) {
    struct Case {
        const char* label;
        int sec85;
        double jd;  // days
    };
    const Case cases[] = {
        {"epoch", 0, 2446066.5},
        {"last second of day 0", 86399, 2446066.5},
        {"first second of day 1", 86400, 2446067.5},
        {"-1 s goes up to the epoch", -1, 2446066.5},
        {"-86399 s goes up to the epoch", -86399, 2446066.5},
        {"-86400 s is 1984-12-31 00:00", -86400, 2446065.5},
        {"-86401 s goes up to 1984-12-31 00:00", -86401, 2446065.5},
        {"INT_MAX: 24855 whole days", INT_MAX, 2446066.5 + 24855.0},
        {"INT_MIN: -24855 whole days", INT_MIN, 2446066.5 - 24855.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sec85_to_julian(c.sec85), c.jd);
        EXPECT_EQ(sec85_to_mjd(c.sec85), c.jd - 2400000.5);
    }
}

TEST(Conversions, NotANumberPropagates) {
    const double nan = std::nan("");
    EXPECT_TRUE(std::isnan(julian_to_mjd(nan)));
    EXPECT_TRUE(std::isnan(mjd_to_julian(nan)));
    EXPECT_TRUE(std::isnan(julian_to_sec85(nan)));
    EXPECT_TRUE(std::isnan(mjd_to_sec85(nan)));
    EXPECT_TRUE(std::isnan(gregorian_to_mjd(2000, 1, 1, 0, 0, nan)));
    EXPECT_TRUE(std::isnan(gregorian_to_sec85(2000, 1, 1, 0, 0, nan)));
    // Through the companion yyddd_to_gregorian, which returns a second that
    // is not a number for such a value.
    EXPECT_TRUE(std::isnan(yyddd_to_sec85(nan)));
}

struct DateTime {
    int year, month, day, hour, minute;
    double second;
};

void expect_date_time(const DateTime& got, const DateTime& want) {
    EXPECT_EQ(got.year, want.year);
    EXPECT_EQ(got.month, want.month);
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.hour, want.hour);
    EXPECT_EQ(got.minute, want.minute);
    EXPECT_NEAR(got.second, want.second, SEC85_TOL_S);
}

// With the companion julian_to_gregorian linked, the date forms come out as
// calendar dates.
TEST(Conversions, Sec85AndMjdToGregorian) {
    struct Case {
        const char* label;
        double sec85;  // s
        double mjd;    // days, the same instant
        DateTime want;
    };
    const Case cases[] = {
        {"epoch", 0.0, 46066.0, {1985, 1, 1, 0, 0, 0.0}},
        {"one day and 30 s", 86430.0, 46067.0 + 30.0 / 86400.0, {1985, 1, 2, 0, 0, 30.0}},
        {"fraction of a second kept",
         45296.5,
         46066.0 + 45296.5 / 86400.0,
         {1985, 1, 1, 12, 34, 56.5}},
        {"one hour before the epoch", -3600.0, 46066.0 - 1.0 / 24.0, {1984, 12, 31, 23, 0, 0.0}},
        {"J2000.0", (51544.5 - 46066.0) * 86400.0, 51544.5, {2000, 1, 1, 12, 0, 0.0}},
        {"GPS week 1460 day 6", 8404.0 * 86400.0, 54470.0, {2008, 1, 5, 0, 0, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DateTime got{};
        sec85_to_gregorian(&got.year, &got.month, &got.day, &got.hour, &got.minute, &got.second,
                           c.sec85);
        {
            SCOPED_TRACE("sec85_to_gregorian");
            expect_date_time(got, c.want);
        }
        got = DateTime{};
        mjd_to_gregorian(&got.year, &got.month, &got.day, &got.hour, &got.minute, &got.second,
                         c.mjd);
        {
            SCOPED_TRACE("mjd_to_gregorian");
            expect_date_time(got, c.want);
        }
    }
}

// yyddd_to_sec85 through the companion yyddd_to_gregorian: yy*1000 + ddd +
// fraction of the day, yy below 50 in the 2000s. MJDs from the day counts
// 1950-01-01 = 33282, 1985-01-01 = 46066, 2008-01-05 = 54470, 2049-01-01 = 69442.
TEST(Conversions, YydddToSec85) {
    struct Case {
        const char* label;
        double yyddd;
        double sec85;  // s
    };
    const Case cases[] = {
        {"epoch", 85001.0, 0.0},
        {"noon of the epoch", 85001.5, 43200.0},
        {"second day", 85002.0, 86400.0},
        {"last day of 1984 (leap)", 84366.0, -86400.0},
        {"2008-01-05", 8005.0, (54470.0 - 46066.0) * 86400.0},
        {"pivot: 49 is 2049", 49001.0, (69442.0 - 46066.0) * 86400.0},
        {"pivot: 50 is 1950", 50001.0, (33282.0 - 46066.0) * 86400.0},
        {"day 366 of a common year is next 1 January", 85366.0, 365.0 * 86400.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(yyddd_to_sec85(c.yyddd), c.sec85, SEC85_TOL_S);
    }
}

}  // namespace
