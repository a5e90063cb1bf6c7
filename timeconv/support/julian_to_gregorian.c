/*
 * julian_to_gregorian: Gregorian date and time of a Julian date, the
 * companion library's version of the routine libtimeconv calls (timeconv.h).
 *
 * JD + 0.5 splits exactly into the Julian day number (its floor) and the
 * fraction of the day since 00:00: adding one half to a double below 2^52 in
 * magnitude is exact, and so is taking off its integer part.
 */
#include <math.h>

#include "timeconv.h"
#include "calendar.h"

void julian_to_gregorian(int *year, int *month, int *day, int *hour,
                         int *minute, double *second, double jd)
{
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
    jdn += support_time_of_day(shifted - (double)jdn, hour, minute, second);
    support_calendar(jdn, year, month, day);
}
