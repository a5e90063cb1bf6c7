// The routines a linking program supplies: this test program defines its own
// julian_to_gregorian and yyddd_to_gregorian, links libtimeconv alone, and
// checks what the library hands them and what it does with their results.
#include <gtest/gtest.h>

#include "timeconv.h"

namespace {

// What the last call of the program's julian_to_gregorian received.
struct JulianCall {
    int calls = 0;
    int *year, *month, *day, *hour, *minute;
    double* second;
    double jd;
} julian_call;

// What the last call of the program's yyddd_to_gregorian received.
struct YydddCall {
    int calls = 0;
    double yyddd;
} yyddd_call;

}  // namespace

// Records its arguments and writes nothing, so that any value the caller
// finds changed was written by the library itself.
extern "C" void julian_to_gregorian(int* year, int* month, int* day, int* hour, int* minute,
                                    double* second, double jd) {
    julian_call.calls++;
    julian_call.year = year;
    julian_call.month = month;
    julian_call.day = day;
    julian_call.hour = hour;
    julian_call.minute = minute;
    julian_call.second = second;
    julian_call.jd = jd;
}

// An encoding of this program's own: whole days since 1985-01-01, to tell
// its use from the companion library's yy*1000 + ddd.
extern "C" void yyddd_to_gregorian(int* year, int* month, int* day, int* hour, int* minute,
                                   double* second, double yyddd) {
    yyddd_call.calls++;
    yyddd_call.yyddd = yyddd;
    *year = 1985;
    *month = 1;
    *day = 1 + static_cast<int>(yyddd);
    *hour = 6;
    *minute = 0;
    *second = 30.0;
}

namespace {

struct Sentinels {
    int year = -11, month = -12, day = -13, hour = -14, minute = -15;
    double second = -16.5;
};

void expect_pointers_and_untouched(const Sentinels& s) {
    EXPECT_EQ(julian_call.year, &s.year);
    EXPECT_EQ(julian_call.month, &s.month);
    EXPECT_EQ(julian_call.day, &s.day);
    EXPECT_EQ(julian_call.hour, &s.hour);
    EXPECT_EQ(julian_call.minute, &s.minute);
    EXPECT_EQ(julian_call.second, &s.second);
    const Sentinels fresh;
    EXPECT_EQ(s.year, fresh.year);
    EXPECT_EQ(s.month, fresh.month);
    EXPECT_EQ(s.day, fresh.day);
    EXPECT_EQ(s.hour, fresh.hour);
    EXPECT_EQ(s.minute, fresh.minute);
    EXPECT_EQ(s.second, fresh.second);
}

// sec85_to_gregorian passes J85 + sec85 / 86400.0 (fraction kept) and the
// caller's six pointers unchanged, and writes nothing itself.
TEST(SuppliedRoutines, Sec85ToGregorianHandsOverJdAndPointers) {
    struct Case {
        const char* label;
        double sec85;  // s
        double jd;     // days, 2446066.5 + sec85 / 86400
    };
    const Case cases[] = {
        {"epoch", 0.0, 2446066.5},
        {"noon", 43200.0, 2446067.0},
        {"negative, fraction kept", -21600.0, 2446066.25},
        {"not truncated to whole days", 86399.0, 2446066.5 + 86399.0 / 86400.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Sentinels s;
        const int before = julian_call.calls;
        sec85_to_gregorian(&s.year, &s.month, &s.day, &s.hour, &s.minute, &s.second, c.sec85);
        EXPECT_EQ(julian_call.calls, before + 1);
        EXPECT_NEAR(julian_call.jd, c.jd, 1e-9);
        expect_pointers_and_untouched(s);
    }
}

TEST(SuppliedRoutines, MjdToGregorianHandsOverJdAndPointers) {
    const double mjds[] = {0.0, 46066.0, 51544.5, -100.25};
    for (double mjd : mjds) {
        SCOPED_TRACE(mjd);
        Sentinels s;
        const int before = julian_call.calls;
        mjd_to_gregorian(&s.year, &s.month, &s.day, &s.hour, &s.minute, &s.second, mjd);
        EXPECT_EQ(julian_call.calls, before + 1);
        EXPECT_EQ(julian_call.jd, mjd + 2400000.5);
        expect_pointers_and_untouched(s);
    }
}

// yyddd_to_sec85 hands its argument unchanged to the program's
// yyddd_to_gregorian and feeds the six results to gregorian_to_julian.
TEST(SuppliedRoutines, YydddToSec85UsesTheProgramsEncoding) {
    struct Case {
        double value;
        double sec85;  // s: value days + 06:00:30 after 1985-01-01 00:00
    };
    const Case cases[] = {
        {0.0, 21630.0},
        {1.0, 86400.0 + 21630.0},
        {-1.0, -86400.0 + 21630.0},
        {85001.0, 85001.0 * 86400.0 + 21630.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const int before = yyddd_call.calls;
        EXPECT_NEAR(yyddd_to_sec85(c.value), c.sec85, 1e-4);
        EXPECT_EQ(yyddd_call.calls, before + 1);
        EXPECT_EQ(yyddd_call.yyddd, c.value);
    }
}

}  // namespace
