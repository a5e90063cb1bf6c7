// date_wide: print the date a number of days from a calendar date, for
// offsets beyond the range of int (the work of date_).
#include <cstdio>

#include "calendar_wide.h"
#include "datetool.h"

void date_wide(int year, int month, int day, long long offset) {
    // The century of the compact form comes from the year given, not the
    // shifted one.
    const long long base = year > 1999 ? 2000 : 1900;
    long long shifted_year = 0;
    int yrday = 0;
    yrday_normalize(year, day_o_year_wide(year, month, day) + offset, &shifted_year, &yrday);
    int smonth = 0;
    long long sday = 0;
    month_day_wide(shifted_year, yrday, &smonth, &sday);
    const int mday = static_cast<int>(sday);  // 1 to 31 after normalising

    // Output forms " 0%d-%s-%d ", " %d-%s-%d ", " %02d%s0%d " and
    // " %02d%s%d ", with the year in 64 bits (%lld): the same text for every
    // year an int holds, and the right one for shifted years beyond it.
    if (offset != 0) {
        if (mday <= 9)
            std::printf(" 0%d-%s-%lld ", mday, month_name(smonth), shifted_year);
        else
            std::printf(" %d-%s-%lld ", mday, month_name(smonth), shifted_year);
    } else {
        if (mday <= 9)
            std::printf(" %02lld%s0%d ", shifted_year - base, lmonth_name(smonth), mday);
        else
            std::printf(" %02lld%s%d ", shifted_year - base, lmonth_name(smonth), mday);
    }
}
