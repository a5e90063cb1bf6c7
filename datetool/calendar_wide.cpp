// 64-bit calendar core shared by the public functions and the program.
#include "calendar_wide.h"

#include "datetool.h"

namespace {

// Days in 400 Gregorian years: the calendar repeats with this period.
const long long DAYS_PER_400_YEARS = 146097;

// Leap years from year 1 to year y inclusive, counted with floor division so
// that differences of this count are exact for negative years too.
long long leap_years_through(long long y) {
    auto floor_div = [](long long a, long long b) {
        long long q = a / b;
        if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
        return q;
    };
    return floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400);
}

}  // namespace

int leap_flag(long long year) {
    // Remainders truncated toward zero; divisibility does not depend on sign.
    return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 1 : 0;
}

int year_length(long long year) {
    return 365 + leap_flag(year);
}

long long day_o_year_wide(int year, int month, int day) {
    const int leap = leap_flag(year);
    // Months before month: none for a month of 1 or less, and months above
    // 12 stop at December, since the table has no further columns.
    const int last = month <= 1 ? 0 : (month > 12 ? 12 : month - 1);
    long long yrday = day;
    for (int i = 1; i <= last; ++i) yrday += daytab[leap][i];
    return yrday;
}

void yrday_normalize(long long year, long long count, long long* pyear, int* pyrday) {
    // Whole 400-year cycles first, so that any count needs at most 400 of
    // the single-year moves below; this leaves count in 1..146097.
    long long cycles = (count - 1) / DAYS_PER_400_YEARS;
    if ((count - 1) % DAYS_PER_400_YEARS < 0) --cycles;
    year += 400 * cycles;
    count -= DAYS_PER_400_YEARS * cycles;
    while (count > year_length(year)) {
        count -= year_length(year);
        ++year;
    }
    *pyear = year;
    *pyrday = static_cast<int>(count);
}

void month_day_wide(long long year, long long yrday, int* pmonth, long long* pday) {
    const int leap = leap_flag(year);
    int i = 1;
    // Stop at December so that a day beyond the year's end reads no column
    // past the table.
    while (i < 12 && yrday > daytab[leap][i]) {
        yrday -= daytab[leap][i];
        ++i;
    }
    *pmonth = i;
    *pday = yrday;
}

long long gps_day_count(long long year, long long yrday) {
    // Day 6 of 1980 is day 0: whole years from 1980 to the given year, the
    // leap days among them, then the day within the year.
    return 365 * (year - 1980) + (leap_years_through(year - 1) - leap_years_through(1979)) + yrday -
           6;
}
