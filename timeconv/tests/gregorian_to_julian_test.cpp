// gregorian_to_julian: worked examples, linearity of the date and time
// fields, and a cross-check against ERFA on random instants.
#include <cmath>
#include <cstdint>
#include <random>

#include <erfa.h>
#include <gtest/gtest.h>

#include "timeconv.h"

namespace {

// One unit in the last place of a JD near 2.4 million days is 4.7e-10 days.
constexpr double JD_TOL_DAYS = 1e-9;

// One worked example: the six calendar fields, the Julian date they must give, and where that
// expected value comes from.
struct CalendarCase {
    const char* label;
    int year, month, day, hour, minute;
    double second;
    double jd;  // expected Julian date (days)
    // Reference for the expected JD, added to the failure trace so a wrong row names its origin.
    const char* source;
};

TEST(GregorianToJulian, WorkedExamplesAndAnchors) {
    // The rows cover the century rule on both sides (2100 is not leap, so 28 February to 1 March
    // is one day; 2000 is leap) and run back to -4800-03-01, JD -32044.5.
    const CalendarCase cases[] = {
        {"J2000.0", 2000, 1, 1, 12, 0, 0.0, 2451545.0, "definition of J2000.0"},
        {"MJD origin", 1858, 11, 17, 0, 0, 0.0, 2400000.5, "MJD 0 = 1858-11-17"},
        {"first Gregorian day", 1582, 10, 15, 0, 0, 0.0, 2299160.5, "ERFA eraCal2jd"},
        {"2050-06-01", 2050, 6, 1, 0, 0, 0.0, 2469958.5, "ERFA eraCal2jd"},
        {"2100-02-28", 2100, 2, 28, 0, 0, 0.0, 2488127.5, "ERFA eraCal2jd"},
        {"2100-03-01, 2100 not leap", 2100, 3, 1, 0, 0, 0.0, 2488128.5, "ERFA eraCal2jd"},
        {"2000-02-29, 2000 leap", 2000, 2, 29, 0, 0, 0.0, 2451603.5, "ERFA eraCal2jd"},
        {"2000-03-01", 2000, 3, 1, 0, 0, 0.0, 2451604.5, "ERFA eraCal2jd"},
        {"sec85 epoch", 1985, 1, 1, 0, 0, 0.0, 2446066.5, "MJD 46066 = 1985-01-01"},
        {"GPS epoch", 1980, 1, 6, 0, 0, 0.0, 2444244.5, "GPS week 0 starts 1980-01-06"},
        {"JD origin", -4713, 11, 24, 12, 0, 0.0, 0.0, "JD 0 = -4713-11-24 12:00 Gregorian"},
        {"earliest valid date", -4800, 3, 1, 0, 0, 0.0, -32044.5, "ERFA eraCal2jd"},
        {"time of day summed", 2008, 2, 29, 6, 30, 15.0, 2454525.5 + 23415.0 / 86400.0,
         "2008-02-29 = MJD 54525; 06:30:15 = 23415 s"},
        {"last second of 2007", 2007, 12, 31, 23, 59, 59.0, 2454466.5 - 1.0 / 86400.0,
         "2008-01-01 = MJD 54466"},
    };
    for (const auto& c : cases) {
        // Label and source joined, e.g. "J2000.0 [definition of J2000.0]", so a failure names
        // both.
        SCOPED_TRACE(std::string(c.label) + " [" + c.source + "]");
        EXPECT_NEAR(gregorian_to_julian(c.year, c.month, c.day, c.hour, c.minute, c.second), c.jd,
                    JD_TOL_DAYS);
    }
}

// Day, hour, minute and second outside their usual ranges enter linearly:
// each pair denotes the same instant.
TEST(GregorianToJulian, FieldsOutsideTheirRangesAreLinear) {
    // Each side holds year, month, day, hour and minute in a, b and its seconds in as, bs; both
    // must denote one instant.
    struct Pair {
        const char* label;
        int a[5];
        double as;
        int b[5];
        double bs;
    };
    const Pair pairs[] = {
        {"hour 24 is next day 00:00", {2000, 1, 1, 24, 0}, 0.0, {2000, 1, 2, 0, 0}, 0.0},
        {"day 0 is last day of month before (leap)",
         {2000, 3, 0, 0, 0},
         0.0,
         {2000, 2, 29, 0, 0},
         0.0},
        {"day 0 of March, common year", {2001, 3, 0, 0, 0}, 0.0, {2001, 2, 28, 0, 0}, 0.0},
        {"day 32 of December", {2001, 12, 32, 0, 0}, 0.0, {2002, 1, 1, 0, 0}, 0.0},
        {"minute 60", {2010, 5, 5, 10, 60}, 0.0, {2010, 5, 5, 11, 0}, 0.0},
        {"second 86400", {2010, 5, 5, 0, 0}, 86400.0, {2010, 5, 6, 0, 0}, 0.0},
        {"negative hour", {2010, 5, 5, -6, 0}, 0.0, {2010, 5, 4, 18, 0}, 0.0},
        {"negative second", {2010, 5, 5, 0, 0}, -30.0, {2010, 5, 4, 23, 59}, 30.0},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.label);
        // Compares two computed JDs with each other, not with a fixed value, so only the linear
        // handling of out-of-range fields is checked: second 86400 on 2010-05-05 must equal
        // 2010-05-06 00:00.
        EXPECT_NEAR(gregorian_to_julian(p.a[0], p.a[1], p.a[2], p.a[3], p.a[4], p.as),
                    gregorian_to_julian(p.b[0], p.b[1], p.b[2], p.b[3], p.b[4], p.bs), JD_TOL_DAYS);
    }
}

TEST(GregorianToJulian, NotANumberPropagates) {
    // A NaN second gives a NaN JD and an infinite second an infinite one, so the seconds field is
    // not clamped.
    EXPECT_TRUE(std::isnan(gregorian_to_julian(2000, 1, 1, 0, 0, std::nan(""))));
    EXPECT_TRUE(std::isinf(gregorian_to_julian(2000, 1, 1, 0, 0, INFINITY)));
}

// Random instants from 1600 to 2400 against ERFA's calendar-to-JD routine
// plus the fraction of the day.
TEST(GregorianToJulian, AgreesWithErfaFrom1600To2400) {
    std::mt19937_64 rng(20240517);  // fixed seed: the same instants every run
    // Returns a value in lo..hi inclusive; hi - lo + 1 is how many values there are, so pick(1,
    // 12) gives 1 to 12.
    auto pick = [&rng](int lo, int hi) {
        return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
    };
    static const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int i = 0; i < 20000; i++) {
        const int year = pick(1600, 2400);
        const int month = pick(1, 12);
        // Gregorian rule: 1900 and 2100 are common years, 2000 is leap.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // Only days that exist in the chosen month are drawn, so eraCal2jd has no cause to reject
        // a date; February of a leap year gets 29.
        const int day = pick(1, month_days[month - 1] + (month == 2 && leap ? 1 : 0));
        const int hour = pick(0, 23);
        const int minute = pick(0, 59);
        // Whole microseconds from 0 to 59.999999 s.
        const double second = pick(0, 59999999) / 1e6;

        double djm0 = 0.0, djm = 0.0;
        // eraCal2jd returns 0 on success; the test stops on any other status. The JD at 0h is the
        // sum of its two outputs.
        ASSERT_EQ(eraCal2jd(year, month, day, &djm0, &djm), 0);
        // Time of day as a fraction of 86400 s, e.g. 06:30:15 is 23415 / 86400.
        const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
        const double expected = (djm0 + djm) + fraction;
        const double jd = gregorian_to_julian(year, month, day, hour, minute, second);
        if (std::fabs(jd - expected) > JD_TOL_DAYS) {
            ADD_FAILURE() << year << "-" << month << "-" << day << " " << hour << ":" << minute
                          << ":" << second << " gives " << jd << ", ERFA " << expected;
            // Stops at the first mismatch, so one bad formula reports one instant instead of up to
            // 20000.
            return;
        }
    }
}

}  // namespace
