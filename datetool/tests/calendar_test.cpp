// Calendar functions of the date tool: hand-countable anchors, the leap-year
// rule, the month tables, and arguments outside the usual ranges.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "arguments.h"
#include "calendar_wide.h"
#include "datetool.h"

namespace {

TEST(DayOYear, AnchorsAndLeapRule) {
    struct Case {
        const char* label;
        int year, month, day;
        int expected;
    };
    // Expected values counted by hand from the month lengths.
    const Case cases[] = {
        {"2008-03-01, leap year", 2008, 3, 1, 61},
        {"2007-03-01, common year", 2007, 3, 1, 60},
        {"2007-12-31", 2007, 12, 31, 365},
        {"2000-12-31: 2000 is leap (divisible by 400)", 2000, 12, 31, 366},
        {"1900-12-31: 1900 is common (divisible by 100)", 1900, 12, 31, 365},
        {"2100-12-31: 2100 is common", 2100, 12, 31, 365},
        {"2004-12-31: 2004 is leap", 2004, 12, 31, 366},
        {"year 0 is leap", 0, 12, 31, 366},
        {"year -400 is leap", -400, 12, 31, 366},
        {"year -100 is common", -100, 12, 31, 365},
        {"year -4 is leap", -4, 3, 1, 61},
        {"day 0 of March 2007", 2007, 3, 0, 59},
        {"day 40 of January", 2007, 1, 40, 40},
        {"month 0 adds no month", 2008, 0, 5, 5},
        {"negative month adds no month", 2008, -3, 5, 5},
        // 2026-12-17: the smallest month overflowed int when the months
        // before it were counted.
        {"month INT_MIN adds no month", 2008, INT_MIN, 5, 5},
        {"negative day", 2008, 2, -10, 21},
        // 2026-12-17: months above 12 once read past the end of the month
        // table; they now add the whole year and read no further.
        {"month 13: whole year", 2007, 13, 1, 366},
        {"month 14 stops at December", 2007, 14, 1, 366},
        {"huge month, leap year", 2008, INT_MAX, 1, 367},
        // 2026-12-17: a day within 366 of INT_MAX overflowed int.
        {"day near INT_MAX saturates", 2008, 12, INT_MAX, INT_MAX},
        {"day INT_MIN in January", 2008, 1, INT_MIN, INT_MIN},
        {"day INT_MIN in December", 2008, 12, INT_MIN, INT_MIN + 335},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(day_o_year(c.year, c.month, c.day), c.expected);
    }
}

TEST(MonthDay, AnchorsAndOutOfYear) {
    struct Case {
        const char* label;
        int year, yrday;
        int month, day;
    };
    const Case cases[] = {
        {"day 60 of leap 2008 is Feb 29", 2008, 60, 2, 29},
        {"day 60 of common 2007 is Mar 1", 2007, 60, 3, 1},
        {"day 366 of 2008 is Dec 31", 2008, 366, 12, 31},
        {"day 365 of 2007 is Dec 31", 2007, 365, 12, 31},
        {"day 1", 2007, 1, 1, 1},
        {"day 31", 2007, 31, 1, 31},
        {"day 32 is Feb 1", 2007, 32, 2, 1},
        {"day 0 stays in month 1", 2007, 0, 1, 0},
        {"negative day stays in month 1", 2007, -3, 1, -3},
        {"year 2000 day 60", 2000, 60, 2, 29},
        {"year 1900 day 60", 1900, 60, 3, 1},
        // 2026-12-17: a day of year past the year's end once read past the
        // month table; it now stays in December.
        {"day 400 of 2007 stays in December", 2007, 400, 12, 66},
        {"day INT_MAX of 2008", 2008, INT_MAX, 12, INT_MAX - 335},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int month = -99, day = -99;
        month_day(c.year, c.yrday, &month, &day);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
}

TEST(YrdayPlus, SingleMoveIntoNeighbouringYear) {
    struct Case {
        const char* label;
        int year, count;
        int out_year, out_yrday;
    };
    const Case cases[] = {
        {"past end of leap year", 2008, 367, 2009, 1},
        {"past end of common year", 2007, 366, 2008, 1},
        {"last day of leap year unchanged", 2008, 366, 2008, 366},
        {"inside year unchanged", 2008, 100, 2008, 100},
        {"0 in leap year: previous year is common", 2008, 0, 2007, 365},
        {"0 after a leap year", 2009, 0, 2008, 366},
        {"0 in common year", 2007, 0, 2006, 365},
        {"negative count", 2007, -5, 2006, 360},
        {"one move only: still past the end", 2008, 800, 2009, 434},
        {"one move only: still before the start", 2008, -800, 2007, -435},
        {"INT_MAX count: one move", 2008, INT_MAX, 2009, INT_MAX - 366},
        {"INT_MIN count: one move", 2008, INT_MIN, 2007, INT_MIN + 365},
        // 2026-12-17: the year +1 / -1 of these overflowed int.
        {"no year after INT_MAX", INT_MAX, 400, INT_MAX, 400},
        {"no year before INT_MIN", INT_MIN, 0, INT_MIN, 0},
        {"INT_MAX year inside", INT_MAX, 365, INT_MAX, 365},
        {"INT_MIN year: count past the end", INT_MIN, 367, INT_MIN + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int year = -99, yrday = -99;
        yrday_plus(c.year, c.count, &year, &yrday);
        EXPECT_EQ(year, c.out_year);
        EXPECT_EQ(yrday, c.out_yrday);
    }
}

TEST(MonthNames, TablesAndFallback) {
    struct Case {
        int month;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {1, "JAN", "jan"},       {2, "FEB", "feb"},  {3, "MAR", "mar"},  {4, "APR", "apr"},
        {5, "MAY", "may"},       {6, "JUN", "jun"},  {7, "JUL", "jul"},  {8, "AUG", "aug"},
        {9, "SEP", "sep"},       {10, "OCT", "oct"}, {11, "NOV", "nov"}, {12, "DEC", "dec"},
        {0, "xxx", "xxx"},       {13, "xxx", "xxx"}, {-1, "xxx", "xxx"}, {INT_MAX, "xxx", "xxx"},
        {INT_MIN, "xxx", "xxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("month " + std::to_string(c.month));
        EXPECT_STREQ(month_name(c.month), c.upper);
        EXPECT_STREQ(lmonth_name(c.month), c.lower);
    }
}

TEST(Gpstime, WeekAndSecondsOfWeek) {
    struct Case {
        const char* label;
        int year, yrday;
        int week, sow;
    };
    const Case cases[] = {
        {"1980-01-06: GPS time zero, Sunday", 1980, 6, 0, 0},
        {"1980-01-12: Saturday of week 0", 1980, 12, 0, 6 * 86400},
        {"1980-01-13: week 1", 1980, 13, 1, 0},
        {"1981-01-01: Thursday of week 51", 1981, 1, 51, 4 * 86400},
        {"2008-01-05: Saturday of week 1460", 2008, 5, 1460, 6 * 86400},
        {"2000-01-01: Saturday of week 1042", 2000, 1, 1042, 6 * 86400},
        // Before time zero the quotient and remainder truncate toward zero.
        {"1980-01-01: 5 days before, truncated", 1980, 1, 0, -5 * 86400},
        {"1979-12-30: 7 days before", 1979, 364, -1, 0},
        // Exact count beyond 2099: 2100 has no Feb 29, so 2100-03-01 is a
        // Monday (Python datetime: date(2100,3,1).isoweekday() == 1) and
        // lies 43884 days after 1980-01-06 (43884 = 6269 * 7 + 1).
        {"2100-03-01: Monday of week 6269", 2100, 60, 6269, 86400},
        // 2026-12-17: 365 * year overflowed int for large years; the week
        // beyond int now saturates. Remainders from expected_values.py:
        // days from 1980-01-06 to INT_MAX-01-01 = 7 * 112050224679 + 2, to
        // INT_MIN-01-01 = 7 * -112050431355 - 5.
        {"INT_MAX year saturates week", INT_MAX, 1, INT_MAX, 2 * 86400},
        {"INT_MIN year saturates week", INT_MIN, 1, INT_MIN, -5 * 86400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int week = -99, sow = -99;
        gpstime(c.year, c.yrday, &week, &sow);
        EXPECT_EQ(week, c.week);
        EXPECT_EQ(sow, c.sow);
    }
}

TEST(Date, PrintsEitherFormWithSpacesAround) {
    struct Case {
        const char* label;
        int year, month, day, offset;
        const char* expected;
    };
    // Dates of the large offsets from expected_values.py (era-based civil
    // day count, checked there against Python's datetime).
    const Case cases[] = {
        {"compact form", 2008, 1, 5, 0, " 08jan05 "},
        {"ten days back across a year", 2008, 1, 5, -10, " 26-DEC-2007 "},
        {"one day forward across a century", 1999, 12, 31, 1, " 01-JAN-2000 "},
        {"compact, century base 1900", 1999, 12, 31, 0, " 99dec31 "},
        {"compact, century base 2000", 2000, 1, 1, 0, " 00jan01 "},
        {"compact, year 2100", 2100, 1, 1, 0, " 100jan01 "},
        {"two-digit day", 2008, 1, 5, 10, " 15-JAN-2008 "},
        {"leap day", 2008, 2, 28, 1, " 29-FEB-2008 "},
        {"day beyond month length is carried", 2008, 1, 40, 0, " 08feb09 "},
        {"base from the given year, not the shifted one", 2000, 1, 1, -1, " 31-DEC-1999 "},
        {"compact form keeps base of given year", 1999, 12, 31, 0, " 99dec31 "},
        // 2026-12-17: offsets of more than a year once read past the month
        // table; the shift now runs through as many years as it needs.
        {"1000 days forward", 2008, 1, 5, 1000, " 01-OCT-2010 "},
        {"100000 days back", 2008, 1, 5, -100000, " 22-MAR-1734 "},
        {"INT_MAX days forward", 2008, 1, 5, INT_MAX, " 15-JUL-5881618 "},
        {"INT_MIN days back", 2008, 1, 5, INT_MIN, " 26-JUN--5877603 "},
        {"month 13 is January of next year", 2008, 13, 1, 0, " 09jan01 "},
        {"month 0 counts no month", 2008, 0, 5, 0, " 08jan05 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::internal::CaptureStdout();
        date_(c.year, c.month, c.day, c.offset);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
    }
}

TEST(GetDate, ShiftsAnyDistance) {
    struct Case {
        const char* label;
        int year, yrday, offset;
        int out_year, month, day;
    };
    const Case cases[] = {
        {"one day back across a year", 2008, 1, -1, 2007, 12, 31},
        {"no shift", 2008, 60, 0, 2008, 2, 29},
        {"one day forward into leap day", 2008, 59, 1, 2008, 2, 29},
        {"day of year 0 is the last day of the year before", 2009, 0, 0, 2008, 12, 31},
        // 2026-12-17: shifts of more than a year came back outside the year.
        {"two years forward", 2007, 1, 731, 2009, 1, 1},
        {"two years back", 2008, 1, -731, 2005, 12, 31},
        // From expected_values.py.
        {"INT_MAX days", 2008, 1, INT_MAX, 5881618, 7, 11},
        {"INT_MIN days", 2008, 1, INT_MIN, -5877603, 6, 22},
        // Day 765 of year INT_MAX (common): 400 days into the leap year
        // after it, i.e. day 34 of the year after that: Feb 3; the year
        // itself lies beyond int and saturates.
        {"year beyond int saturates", INT_MAX, 365, 400, INT_MAX, 2, 3},
        {"year below int saturates", INT_MIN, 1, -1, INT_MIN, 12, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int year = -99, month = -99, day = -99;
        get_date(c.year, c.yrday, c.offset, &year, &month, &day);
        EXPECT_EQ(year, c.out_year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
}

TEST(ReadInt, ReadsLikeAtoiAndRefusesOverflow) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"12", true, 12},
        {"  -7", true, -7},
        {"+5", true, 5},
        {"\t42", true, 42},
        {"12abc", true, 12},
        {"0x10", true, 0},
        {"007", true, 7},
        {"abc", true, 0},
        {"", true, 0},
        {"-", true, 0},
        {"- 5", true, 0},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        int value = -99;
        EXPECT_EQ(read_int(c.text, &value) != 0, c.ok);
        if (c.ok)
            EXPECT_EQ(value, c.value);
        else
            EXPECT_EQ(value, -99);  // nothing stored
    }
}

TEST(ScanCompactDate, FormAndMonthLookup) {
    struct Case {
        const char* text;
        bool ok;
        int year, month, day;
    };
    const Case cases[] = {
        {"08jan05", true, 8, 1, 5},
        {"08feb29", true, 8, 2, 29},
        {"2008dec31", true, 2008, 12, 31},
        {"99sep30", true, 99, 9, 30},
        {"-1jan05", true, -1, 1, 5},
        {" 08jan05", true, 8, 1, 5},
        {"08jan 5", true, 8, 1, 5},
        {"08jan05xyz", true, 8, 1, 5},
        // Letters straddling two abbreviations give the month where the
        // match starts.
        {"08anf05", true, 8, 1, 5},
        {"08ebm05", true, 8, 2, 5},
        {"08ecj05", false, 0, 0, 0},
        {"08JAN05", false, 0, 0, 0},
        {"08Jan05", false, 0, 0, 0},
        {"08xyz05", false, 0, 0, 0},
        {"08 jan05", false, 0, 0, 0},
        {"jan05", false, 0, 0, 0},
        {"08jan", false, 0, 0, 0},
        {"08ja", false, 0, 0, 0},
        {"08", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"99999999999jan05", false, 0, 0, 0},
        {"08jan99999999999", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        int year = -99, month = -99, day = -99;
        EXPECT_EQ(scan_compact_date(c.text, &year, &month, &day) != 0, c.ok);
        if (c.ok) {
            EXPECT_EQ(year, c.year);
            EXPECT_EQ(month, c.month);
            EXPECT_EQ(day, c.day);
        } else {
            EXPECT_EQ(year, -99);
        }
    }
}

}  // namespace
