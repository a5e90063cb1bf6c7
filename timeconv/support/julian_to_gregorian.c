/*
 * julian_to_gregorian: Gregorian date and time of a Julian date, the
 * companion library's version of the routine libtimeconv calls (timeconv.h).
 *
 * JD + 0.5 splits into the Julian day number (its floor) and the fraction
 * of the day since 00:00. Adding one half rounds at most in the last place
 * of the sum (when it crosses a power of two); taking off the integer part
 * is exact, so the fraction is below 1.
 */
#include <math.h>

#include "timeconv.h"
#include "support_calendar.h"

void julian_to_gregorian(int* year, int* month, int* day, int* hour, int* minute, double* second,
                         double jd) {
    double shifted = jd + 0.5;
    long long jdn;

    /* Not a number, infinite or too large to split: no date, and a second
       that is not a number so that it propagates. */
    if (!(shifted > -SUPPORT_DAY_LIMIT && shifted < SUPPORT_DAY_LIMIT)) {
        *year = *month = *day = *hour = *minute = 0;
        *second = NAN;
        return;
    }

    jdn = support_floor(shifted);
    support_time_of_day(shifted - (double)jdn, hour, minute, second);
    support_calendar(jdn, year, month, day);
}
