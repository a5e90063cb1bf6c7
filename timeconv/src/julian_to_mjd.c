/*
 * julian_to_mjd: Modified Julian Date from Julian date (timeconv.h).
 */
#include "timeconv.h"

double julian_to_mjd(double jd)
{
    return jd - 2400000.5;
}
