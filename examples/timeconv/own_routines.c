/*
 * own_routines.c: a program that supplies its own julian_to_gregorian and
 * yyddd_to_gregorian, here with a four-digit-year encoding yyyyddd, and
 * links libtimeconv. Its definitions are the ones used, with or without
 * libtimeconv_support on the link line.
 *
 *   cc own_routines.c -I<prefix>/include -L<prefix>/lib -ltimeconv -lm
 */
#include <stdio.h>

#include "timeconv.h"

/* Whole days only: the date of the JD's 00:00 is left to the caller, who
   gets the day count since 1985-01-01 in the day field. */
void julian_to_gregorian(int* year, int* month, int* day, int* hour, int* minute, double* second,
                         double jd) {
    *year = 1985;
    *month = 1;
    *day = 1 + (int)(jd - 2446066.5);
    *hour = 0;
    *minute = 0;
    *second = 0.0;
}

/* yyyyddd: four-digit year times 1000 plus day of year. */
void yyddd_to_gregorian(int* year, int* month, int* day, int* hour, int* minute, double* second,
                        double yyyyddd) {
    int whole = (int)yyyyddd;

    *year = whole / 1000;
    *month = 1;
    *day = whole % 1000;
    *hour = 0;
    *minute = 0;
    *second = 0.0;
}

int main(void) {
    int year, month, day, hour, minute;
    double second;

    printf("sec85 of 1985001: %.1f\n", yyddd_to_sec85(1985001.0));
    printf("sec85 of 2008005: %.1f\n", yyddd_to_sec85(2008005.0));
    mjd_to_gregorian(&year, &month, &day, &hour, &minute, &second, 46076.0);
    printf("MJD 46076: %d-%d-%d\n", year, month, day);
    return 0;
}
