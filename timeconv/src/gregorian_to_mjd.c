/*
 * gregorian_to_mjd: Modified Julian Date of a Gregorian date and time (timeconv.h).
 */
#include "timeconv.h"
#include "constants.h"

double gregorian_to_mjd(int year, int month, int day, int hour, int minute, double second) {
    return gregorian_to_julian(year, month, day, hour, minute, second) - MJD_ZERO_JD;
}
