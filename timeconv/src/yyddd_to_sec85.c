/*
 * yyddd_to_sec85: seconds since 1985-01-01 00:00:00 of a yyddd date value (timeconv.h).
 */
#include "timeconv.h"

double yyddd_to_sec85(double yyddd) {
    int year, month, day, hour, minute;
    double second;
    double j85 = gregorian_to_julian(1985, 1, 1, 0, 0, 0.0);

    /* The encoding of yyddd belongs to the linked yyddd_to_gregorian. */
    yyddd_to_gregorian(&year, &month, &day, &hour, &minute, &second, yyddd);
    return (gregorian_to_julian(year, month, day, hour, minute, second) - j85) * 86400.0;
}
