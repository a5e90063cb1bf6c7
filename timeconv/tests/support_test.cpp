// The companion library's julian_to_gregorian and yyddd_to_gregorian:
// against ERFA, round trips with gregorian_to_julian, the yyddd encoding.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <erfa.h>
#include <gtest/gtest.h>

#include "timeconv.h"

namespace {

struct DateTime {
    int year, month, day, hour, minute;
    double second;
};

DateTime from_jd(double jd) {
    DateTime t{};
    julian_to_gregorian(&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, jd);
    return t;
}

double to_jd(const DateTime& t) {
    return gregorian_to_julian(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// One unit in the last place of x.
double ulp(double x) {
    return std::nextafter(std::fabs(x), std::numeric_limits<double>::infinity()) - std::fabs(x);
}

void expect_normalised(const DateTime& t) {
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    EXPECT_GE(t.hour, 0);
    EXPECT_LE(t.hour, 23);
    EXPECT_GE(t.minute, 0);
    EXPECT_LE(t.minute, 59);
    EXPECT_GE(t.second, 0.0);
    EXPECT_LT(t.second, 60.0);
}

// Random JDs from 1600 to 2400 against ERFA's JD-to-calendar routine: same
// date, same fraction of the day; and gregorian_to_julian of the outputs
// gives the JD back within one unit in its last place.
TEST(JulianToGregorian, AgreesWithErfaAndInvertsGregorianToJulian) {
    std::mt19937_64 rng(1985);                              // fixed seed
    const double jd_1600 = 2305447.5, jd_2400 = 2597641.5;  // ERFA eraCal2jd
    for (int i = 0; i < 20000; i++) {
        const double u = static_cast<double>(rng() >> 11) * 0x1.0p-53;  // [0, 1)
        const double jd = jd_1600 + u * (jd_2400 - jd_1600);
        int iy, im, id;
        double fd;
        ASSERT_EQ(eraJd2cal(jd, 0.0, &iy, &im, &id, &fd), 0);
        const DateTime t = from_jd(jd);
        const double fraction = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
        const bool ok = t.year == iy && t.month == im && t.day == id &&
                        std::fabs(fraction - fd) < 1e-9 && std::fabs(to_jd(t) - jd) <= ulp(jd);
        if (!ok) {
            ADD_FAILURE() << "JD " << jd << " gives " << t.year << "-" << t.month << "-" << t.day
                          << " " << t.hour << ":" << t.minute << ":" << t.second << ", ERFA " << iy
                          << "-" << im << "-" << id << " + " << fd;
            return;
        }
        expect_normalised(t);
    }
}

// Calendar -> JD -> calendar on random whole-minute instants with
// millisecond seconds: the same date and time come back.
TEST(JulianToGregorian, CalendarRoundTrip) {
    std::mt19937_64 rng(2400);  // fixed seed
    auto pick = [&rng](int lo, int hi) {
        return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
    };
    for (int i = 0; i < 20000; i++) {
        const DateTime in{pick(1600, 2400), pick(1, 12), pick(1, 28),
                          pick(0, 23),      pick(0, 59), pick(0, 59999) / 1000.0};
        const DateTime out = from_jd(to_jd(in));
        // 1e-4 s: the resolution of a JD, 40 microseconds near 2000.
        const bool ok = out.year == in.year && out.month == in.month && out.day == in.day &&
                        out.hour == in.hour && out.minute == in.minute &&
                        std::fabs(out.second - in.second) < 1e-4;
        if (!ok) {
            ADD_FAILURE() << in.year << "-" << in.month << "-" << in.day << " " << in.hour << ":"
                          << in.minute << ":" << in.second << " comes back as " << out.year << "-"
                          << out.month << "-" << out.day << " " << out.hour << ":" << out.minute
                          << ":" << out.second;
            return;
        }
    }
}

TEST(JulianToGregorian, AnchorsAndLimits) {
    struct Case {
        const char* label;
        double jd;
        DateTime want;
    };
    const Case cases[] = {
        {"J2000.0", 2451545.0, {2000, 1, 1, 12, 0, 0.0}},
        {"MJD origin", 2400000.5, {1858, 11, 17, 0, 0, 0.0}},
        {"JD origin", 0.0, {-4713, 11, 24, 12, 0, 0.0}},
        {"negative JD", -2.0, {-4713, 11, 22, 12, 0, 0.0}},
        {"earliest date of the formula", -32044.5, {-4800, 3, 1, 0, 0, 0.0}},
        {"leap day 2000", 2451604.25, {2000, 2, 29, 18, 0, 0.0}},
        {"18:00 exactly", 2451545.25, {2000, 1, 1, 18, 0, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const DateTime t = from_jd(c.jd);
        EXPECT_EQ(t.year, c.want.year);
        EXPECT_EQ(t.month, c.want.month);
        EXPECT_EQ(t.day, c.want.day);
        EXPECT_EQ(t.hour, c.want.hour);
        EXPECT_EQ(t.minute, c.want.minute);
        EXPECT_NEAR(t.second, c.want.second, 1e-4);
        EXPECT_NEAR(to_jd(t), c.jd, ulp(c.jd));
    }
}

// The last representable JD before a midnight: the time must stay a valid
// time of day, never hour 24. Near 2000 it is 23:59:59.99996; near JD 0 the
// sum JD + 0.5 rounds up to the midnight itself.
TEST(JulianToGregorian, JustBeforeMidnight) {
    const double midnights[] = {2451545.5, 0.5};  // 2000-01-02, -4713-11-25
    for (double midnight : midnights) {
        SCOPED_TRACE(midnight);
        const double jd = std::nextafter(midnight, 0.0);
        const DateTime t = from_jd(jd);
        expect_normalised(t);
        EXPECT_NEAR(to_jd(t), jd, ulp(jd));
    }
}

TEST(JulianToGregorian, NotANumberAndHugeGiveNoDate) {
    const double bad[] = {std::nan(""), INFINITY, -INFINITY, 1e300};
    for (double jd : bad) {
        SCOPED_TRACE(jd);
        const DateTime t = from_jd(jd);
        EXPECT_EQ(t.year, 0);
        EXPECT_EQ(t.month, 0);
        EXPECT_TRUE(std::isnan(t.second));
        EXPECT_TRUE(std::isnan(to_jd(t)));
    }
}

// yyddd.fff: yy*1000 + ddd + fraction of the day, yy below 50 in the 2000s.
TEST(YydddToGregorian, Encoding) {
    struct Case {
        const char* label;
        double yyddd;
        DateTime want;
    };
    const Case cases[] = {
        {"sec85 epoch", 85001.0, {1985, 1, 1, 0, 0, 0.0}},
        {"noon", 85001.5, {1985, 1, 1, 12, 0, 0.0}},
        {"quarter past six", 85001.0 + 22500.0 / 86400.0, {1985, 1, 1, 6, 15, 0.0}},
        {"2008-01-05", 8005.0, {2008, 1, 5, 0, 0, 0.0}},
        {"leap day 2008", 8060.0, {2008, 2, 29, 0, 0, 0.0}},
        {"day 366 of leap 2000", 366.0, {2000, 12, 31, 0, 0, 0.0}},
        {"day 366 of common 2001 runs on", 1366.0, {2002, 1, 1, 0, 0, 0.0}},
        {"day 0 is the day before 1 January", 85000.0, {1984, 12, 31, 0, 0, 0.0}},
        {"pivot: 49 is 2049", 49365.0, {2049, 12, 31, 0, 0, 0.0}},
        {"pivot: 50 is 1950", 50001.0, {1950, 1, 1, 0, 0, 0.0}},
        {"99 is 1999", 99365.75, {1999, 12, 31, 18, 0, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DateTime t{};
        yyddd_to_gregorian(&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, c.yyddd);
        EXPECT_EQ(t.year, c.want.year);
        EXPECT_EQ(t.month, c.want.month);
        EXPECT_EQ(t.day, c.want.day);
        EXPECT_EQ(t.hour, c.want.hour);
        EXPECT_EQ(t.minute, c.want.minute);
        // yyddd near 1e5 days holds 1.5e-11 days, 1.3 microseconds.
        EXPECT_NEAR(t.second, c.want.second, 1e-5);
        expect_normalised(t);
    }
}

TEST(YydddToGregorian, NotANumberGivesNoDate) {
    DateTime t{1, 1, 1, 1, 1, 1.0};
    yyddd_to_gregorian(&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, std::nan(""));
    EXPECT_EQ(t.year, 0);
    EXPECT_TRUE(std::isnan(t.second));
}

}  // namespace
