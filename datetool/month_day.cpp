// month_day: month and day of month of a day of year.
#include "datetool.h"
#include "calendar_wide.h"

void month_day(int year, int yrday, int* pmonth, int* pday) {
    long long day = 0;
    month_day_wide(year, yrday, pmonth, &day);
    // The day of month never exceeds the day of year, so it fits in int.
    *pday = static_cast<int>(day);
}
