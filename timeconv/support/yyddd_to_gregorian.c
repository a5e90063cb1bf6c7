/*
 * yyddd_to_gregorian: Gregorian date and time of a yyddd.fff date value, the
 * companion library's version of the routine libtimeconv calls (timeconv.h).
 *
 * The value is yy * 1000 + ddd + fraction of the day. The integer part and
 * the fraction separate exactly; the day number of 1 January of the year
 * plus ddd - 1 gives the date, so a ddd past the end of the year runs on
 * into the next one.
 */
#include <math.h>

#include "timeconv.h"
#include "support_calendar.h"

/* Two-digit years below this are 20yy, the others 19yy. */
#define YY_CENTURY_PIVOT 50

void yyddd_to_gregorian(int* year, int* month, int* day, int* hour, int* minute, double* second,
                        double yyddd) {
    long long whole, yy, ddd, full_year, jdn;

    if (!(yyddd > -SUPPORT_DAY_LIMIT && yyddd < SUPPORT_DAY_LIMIT)) {
        *year = *month = *day = *hour = *minute = 0;
        *second = NAN;
        return;
    }

    /* Split yyddd.fff into yy, ddd and the fraction of the day. */
    whole = support_floor(yyddd);
    yy = whole / 1000;
    ddd = whole % 1000;
    full_year = yy < YY_CENTURY_PIVOT ? 2000 + yy : 1900 + yy;

    jdn = support_day_number(full_year, 1, 1) + ddd - 1;
    support_time_of_day(yyddd - (double)whole, hour, minute, second);
    support_calendar(jdn, year, month, day);
}
