// time_from_yrday_gregorian: every field of the record for a table of
// dates, the record's layout, and the not-a-number case.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "timeconv.h"

namespace {

// Field order and types are part of the interface: C callers may rely on them.
static_assert(std::is_same<decltype(time_record::second), double>::value, "second");
static_assert(std::is_same<decltype(time_record::month_text), char[10]>::value, "month_text");
static_assert(std::is_same<decltype(time_record::month_abbrev), char[4]>::value, "month_abbrev");
static_assert(std::is_same<decltype(time_record::weekday_text), char[10]>::value, "weekday");
static_assert(std::is_same<decltype(time_record::am_pm), char[3]>::value, "am_pm");
static_assert(std::is_same<decltype(time_record::era), char[3]>::value, "era");
static_assert(std::is_same<decltype(time_record::gps_day), int>::value, "gps_day");
static_assert(offsetof(time_record, second) < offsetof(time_record, julian_date) &&
                  offsetof(time_record, julian_date) < offsetof(time_record, day_fraction) &&
                  offsetof(time_record, day_fraction) < offsetof(time_record, mjd) &&
                  offsetof(time_record, mjd) < offsetof(time_record, centuries_j2000) &&
                  offsetof(time_record, centuries_j2000) < offsetof(time_record, sec85) &&
                  offsetof(time_record, sec85) < offsetof(time_record, decimal_year) &&
                  offsetof(time_record, decimal_year) < offsetof(time_record, month_text) &&
                  offsetof(time_record, month_text) < offsetof(time_record, month_abbrev) &&
                  offsetof(time_record, month_abbrev) < offsetof(time_record, weekday_text) &&
                  offsetof(time_record, weekday_text) < offsetof(time_record, am_pm) &&
                  offsetof(time_record, am_pm) < offsetof(time_record, era) &&
                  offsetof(time_record, era) < offsetof(time_record, year) &&
                  offsetof(time_record, year) < offsetof(time_record, month) &&
                  offsetof(time_record, month) < offsetof(time_record, day) &&
                  offsetof(time_record, day) < offsetof(time_record, hour) &&
                  offsetof(time_record, hour) < offsetof(time_record, minute) &&
                  offsetof(time_record, minute) < offsetof(time_record, day_of_year) &&
                  offsetof(time_record, day_of_year) < offsetof(time_record, gps_week) &&
                  offsetof(time_record, gps_week) < offsetof(time_record, gps_day),
              "time_record fields in declaration order");

constexpr double JD_TOL_DAYS = 1e-9;   // about two units in the last place of a JD
constexpr double SEC85_TOL_S = 2e-4;   // the same in seconds
constexpr double CENTURY_TOL = 1e-13;  // 3e-11 days
constexpr double YEAR_TOL = 1e-12;     // 3e-10 days

struct Row {
    int year, day_of_year, hour, minute;
    double second;
    double julian_date, day_fraction, mjd, centuries_j2000, sec85, decimal_year;
    const char *month_text, *month_abbrev, *weekday_text, *am_pm, *era;
    int month, day, gps_week, gps_day;
};

// Expected values printed by time_record_expected.py (beside this file): a
// proleptic Gregorian day count independent of the library's formula, exact
// rational arithmetic, and Python's datetime where its range allows.
// Rows: the worked examples (J2000.0 noon; 2008 leap day; last second of
// 2007; day 366 of a common year; day 0; 1979-12-31 before the GPS epoch;
// 1 BC and 2 BC), the anchor 2008-01-05 = GPS week 1460 day 6, the longest
// names (September, Wednesday), the sec85 epoch, the GPS epoch and the day
// before it, a negative day of year, hour 36, and three dates near and
// before the origin of the Julian date.
const Row rows[] = {
    {2000,
     1,
     12,
     0,
     0.0,
     2451545.0,
     0.5,
     51544.5,
     0.0,
     473342400.0,
     2000.0013661202186,
     "January",
     "Jan",
     "Saturday",
     "PM",
     "AD",
     1,
     1,
     1042,
     6},
    {2008,
     60,
     6,
     30,
     15.0,
     2454525.7710069446,
     0.27100694444444445,
     54525.271006944444,
     0.08160906247623394,
     730881015.0,
     2008.1619426419247,
     "February",
     "Feb",
     "Friday",
     "AM",
     "AD",
     2,
     29,
     1468,
     5},
    {2007,
     365,
     23,
     59,
     59.0,
     2454466.499988426,
     0.999988425925926,
     54465.99998842592,
     0.07998631042918346,
     725759999.0,
     2007.9999999682902,
     "December",
     "Dec",
     "Monday",
     "PM",
     "AD",
     12,
     31,
     1460,
     1},
    {2001,   366,        0,     0,         0.0,  2452275.5, 0.0, 52275.0, 0.02, 536457600.0,
     2002.0, "December", "Dec", "Tuesday", "AM", "AD",      12,  32,      1147, 2},
    {2004,
     0,
     0,
     0,
     0.0,
     2453004.5,
     0.0,
     53004.0,
     0.039958932238193016,
     599443200.0,
     2003.9972677595629,
     "December",
     "Dec",
     "Wednesday",
     "AM",
     "AD",
     12,
     -335,
     1251,
     3},
    {1979,
     365,
     0,
     0,
     0.0,
     2444238.5,
     0.0,
     44238.0,
     -0.20004106776180697,
     -157939200.0,
     1979.9972602739726,
     "December",
     "Dec",
     "Monday",
     "AM",
     "AD",
     12,
     31,
     0,
     -6},
    {-1,
     100,
     0,
     0,
     0.0,
     1720793.5,
     0.0,
     -679207.0,
     -20.006885694729636,
     -62663587200.0,
     -0.7287671232876712,
     "April",
     "Apr",
     "Saturday",
     "AM",
     "BC",
     4,
     10,
     -103350,
     -1},
    {0,
     100,
     0,
     0,
     0.0,
     1721158.5,
     0.0,
     -678842.0,
     -19.996892539356605,
     -62632051200.0,
     0.27049180327868855,
     "April",
     "Apr",
     "Sunday",
     "AM",
     "AD",
     4,
     9,
     -103298,
     0},
    {2008,
     5,
     0,
     0,
     0.0,
     2454470.5,
     0.0,
     54470.0,
     0.08009582477754962,
     726105600.0,
     2008.0109289617487,
     "January",
     "Jan",
     "Saturday",
     "AM",
     "AD",
     1,
     5,
     1460,
     6},
    {2021,
     244,
     18,
     0,
     0.0,
     2459459.25,
     0.75,
     59458.75,
     0.21668035592060234,
     1157133600.0,
     2021.6678082191781,
     "September",
     "Sep",
     "Wednesday",
     "PM",
     "AD",
     9,
     1,
     2173,
     3},
    {1985, 1,      0,         0,     0.0,       2446066.5, 0.0,  46066.0, -0.14999315537303218,
     0.0,  1985.0, "January", "Jan", "Tuesday", "AM",      "AD", 1,       1,
     260,  2},
    {1980,
     6,
     0,
     0,
     0.0,
     2444244.5,
     0.0,
     44244.0,
     -0.19987679671457906,
     -157420800.0,
     1980.0136612021859,
     "January",
     "Jan",
     "Sunday",
     "AM",
     "AD",
     1,
     6,
     0,
     0},
    {1980,
     5,
     12,
     0,
     0.0,
     2444244.0,
     0.5,
     44243.5,
     -0.19989048596851472,
     -157464000.0,
     1980.0122950819673,
     "January",
     "Jan",
     "Saturday",
     "PM",
     "AD",
     1,
     5,
     0,
     0},
    {2000,
     -30,
     0,
     0,
     0.0,
     2451513.5,
     0.0,
     51513.0,
     -0.0008624229979466119,
     470620800.0,
     1999.9153005464482,
     "December",
     "Dec",
     "Wednesday",
     "AM",
     "AD",
     12,
     -365,
     1038,
     3},
    {2000,
     1,
     36,
     0,
     0.0,
     2451546.0,
     1.5,
     51545.5,
     2.7378507871321012e-05,
     473428800.0,
     2000.0040983606557,
     "January",
     "Jan",
     "Sunday",
     "PM",
     "AD",
     1,
     1,
     1043,
     0},
    // 2026-12-17: truncating JD + 1.5 toward zero named this Saturday (JD -2.0)
    // "Sunday"; the weekday now uses floor and the remainder in 0..6.
    {-4713,
     326,
     12,
     0,
     0.0,
     -2.0,
     0.5,
     -2400002.5,
     -67.11969883641342,
     -211340318400.0,
     -4712.108219178082,
     "November",
     "Nov",
     "Saturday",
     "PM",
     "BC",
     11,
     22,
     -349178,
     0},
    // JD -3.0: w is negative; the weekday table is indexed by the remainder in 0..6.
    {-4713,
     325,
     12,
     0,
     0.0,
     -3.0,
     0.5,
     -2400003.5,
     -67.11972621492129,
     -211340404800.0,
     -4712.11095890411,
     "November",
     "Nov",
     "Friday",
     "PM",
     "BC",
     11,
     21,
     -349178,
     -1},
    {-4800,
     61,
     0,
     0,
     0.0,
     -32044.5,
     0.0,
     -2432045.0,
     -67.99697467488022,
     -214108790400.0,
     -4799.836065573771,
     "March",
     "Mar",
     "Wednesday",
     "AM",
     "BC",
     3,
     1,
     -353755,
     -4},
};

void expect_text(const char* field, std::size_t size, const char* want) {
    // Terminated within the field, and equal to the expected text.
    ASSERT_NE(std::memchr(field, '\0', size), nullptr);
    EXPECT_STREQ(field, want);
}

TEST(TimeFromYrdayGregorian, EveryFieldForTheTableOfDates) {
    for (const Row& w : rows) {
        SCOPED_TRACE(std::to_string(w.year) + " day " + std::to_string(w.day_of_year) + " " +
                     std::to_string(w.hour) + ":" + std::to_string(w.minute) + ":" +
                     std::to_string(w.second));
        const time_record r =
            time_from_yrday_gregorian(w.year, w.day_of_year, w.hour, w.minute, w.second);
        EXPECT_EQ(r.second, w.second);
        EXPECT_NEAR(r.julian_date, w.julian_date, JD_TOL_DAYS);
        EXPECT_NEAR(r.day_fraction, w.day_fraction, 1e-15);
        EXPECT_NEAR(r.mjd, w.mjd, JD_TOL_DAYS);
        EXPECT_NEAR(r.centuries_j2000, w.centuries_j2000, CENTURY_TOL);
        EXPECT_NEAR(r.sec85, w.sec85, SEC85_TOL_S);
        EXPECT_NEAR(r.decimal_year, w.decimal_year, YEAR_TOL);
        expect_text(r.month_text, sizeof r.month_text, w.month_text);
        expect_text(r.month_abbrev, sizeof r.month_abbrev, w.month_abbrev);
        expect_text(r.weekday_text, sizeof r.weekday_text, w.weekday_text);
        expect_text(r.am_pm, sizeof r.am_pm, w.am_pm);
        expect_text(r.era, sizeof r.era, w.era);
        EXPECT_EQ(r.year, w.year);
        EXPECT_EQ(r.month, w.month);
        EXPECT_EQ(r.day, w.day);
        EXPECT_EQ(r.hour, w.hour);
        EXPECT_EQ(r.minute, w.minute);
        EXPECT_EQ(r.day_of_year, w.day_of_year);
        EXPECT_EQ(r.gps_week, w.gps_week);
        EXPECT_EQ(r.gps_day, w.gps_day);
    }
}

// Every month boundary of a common and a leap year: the day of year of the
// first of each month (hand-counted from the month lengths) gives day 1 of
// that month, the day before it the last day of the month before.
TEST(TimeFromYrdayGregorian, MonthBoundaries) {
    static const char* const names[12] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    static const int last_day[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                        {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
    const int years[2] = {2023, 2024};
    for (int leap = 0; leap < 2; leap++) {
        int first = 1;
        for (int month = 1; month <= 12; month++) {
            SCOPED_TRACE(std::to_string(years[leap]) + " month " + std::to_string(month));
            const time_record r = time_from_yrday_gregorian(years[leap], first, 0, 0, 0.0);
            EXPECT_EQ(r.month, month);
            EXPECT_EQ(r.day, 1);
            EXPECT_STREQ(r.month_text, names[month - 1]);
            const time_record end = time_from_yrday_gregorian(
                years[leap], first + last_day[leap][month - 1] - 1, 0, 0, 0.0);
            EXPECT_EQ(end.month, month);
            EXPECT_EQ(end.day, last_day[leap][month - 1]);
            first += last_day[leap][month - 1];
        }
    }
}

// A seconds argument that is not a number: the floating-point fields carry
// it, "AM" is chosen, and the weekday and GPS fields that would need an int
// from it are empty and 0 instead of read from outside the weekday table.
TEST(TimeFromYrdayGregorian, NotANumberSecond) {
    const time_record r = time_from_yrday_gregorian(2000, 1, 12, 0, std::nan(""));
    EXPECT_TRUE(std::isnan(r.julian_date));
    EXPECT_TRUE(std::isnan(r.day_fraction));
    EXPECT_TRUE(std::isnan(r.sec85));
    EXPECT_TRUE(std::isnan(r.decimal_year));
    EXPECT_STREQ(r.am_pm, "AM");
    EXPECT_STREQ(r.weekday_text, "");
    EXPECT_EQ(r.gps_week, 0);
    EXPECT_EQ(r.gps_day, 0);
    EXPECT_EQ(r.month, 1);
    EXPECT_EQ(r.day, 1);
    EXPECT_STREQ(r.month_text, "January");
    EXPECT_STREQ(r.era, "AD");
}

}  // namespace
