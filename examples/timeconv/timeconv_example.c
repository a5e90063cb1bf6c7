/*
 * timeconv_example.c: converting instants between calendar date, Julian
 * date, MJD and sec85 with libtimeconv, using the companion library's
 * julian_to_gregorian and yyddd_to_gregorian.
 *
 *   cc timeconv_example.c -I<prefix>/include -L<prefix>/lib \
 *      -ltimeconv -ltimeconv_support -lm -o timeconv_example
 */
#include <stdio.h>

#include "timeconv.h"

int main(void) {
    int year, month, day, hour, minute;
    double second;
    time_record r;

    printf("JD of 2000-01-01 12:00: %.1f\n", gregorian_to_julian(2000, 1, 1, 12, 0, 0.0));
    printf("MJD of 1985-01-01 00:00: %.1f\n", gregorian_to_mjd(1985, 1, 1, 0, 0, 0.0));
    printf("sec85 of 1985-01-02 00:00:30: %.3f\n", gregorian_to_sec85(1985, 1, 2, 0, 0, 30.0));

    sec85_to_gregorian(&year, &month, &day, &hour, &minute, &second, 1.0e9);
    printf("sec85 1000000000 is %04d-%02d-%02d %02d:%02d:%06.3f\n", year, month, day, hour, minute,
           second);

    printf("sec85 of yyddd 08005.5: %.1f\n", yyddd_to_sec85(8005.5));

    r = time_from_yrday_gregorian(2008, 5, 12, 0, 0.0);
    printf("2008 day 5, 12:00: %s %d %s (%s) %d %s, %s; GPS week %d day %d; MJD %.2f\n",
           r.weekday_text, r.day, r.month_text, r.month_abbrev, r.year, r.era, r.am_pm, r.gps_week,
           r.gps_day, r.mjd);
    return 0;
}
