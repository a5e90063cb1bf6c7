/*
 * julian_to_mjd: Modified Julian Date from Julian date (timeconv.h).
 */
#include "timeconv.h"
#include "constants.h"

double julian_to_mjd(double jd) {
    return jd - MJD_ZERO_JD;
}
