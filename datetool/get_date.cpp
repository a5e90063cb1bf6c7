// get_date: calendar date a number of days from a day of year.
#include <climits>

#include "datetool.h"
#include "calendar_wide.h"

void get_date(int year, int yrday, int offset, int* pyear, int* pmonth, int* pday) {
    long long shifted_year = 0;
    int shifted_yrday = 0;
    yrday_normalize(year, static_cast<long long>(yrday) + offset, &shifted_year, &shifted_yrday);
    long long day = 0;
    month_day_wide(shifted_year, shifted_yrday, pmonth, &day);
    *pday = static_cast<int>(day);
    *pyear = shifted_year > INT_MAX   ? INT_MAX
             : shifted_year < INT_MIN ? INT_MIN
                                      : static_cast<int>(shifted_year);
}
