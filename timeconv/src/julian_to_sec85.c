/*
 * julian_to_sec85: seconds since 1985-01-01 00:00:00 from Julian date (timeconv.h).
 */
#include "timeconv.h"

double julian_to_sec85(double jd) {
    /* The epoch is computed, not stored, so that it always agrees with the
       day-number formula. */
    double j85 = gregorian_to_julian(1985, 1, 1, 0, 0, 0.0);

    return (jd - j85) * 86400.0;
}
