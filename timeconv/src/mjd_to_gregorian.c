/*
 * mjd_to_gregorian: Gregorian date and time of a Modified Julian Date (timeconv.h).
 */
#include "timeconv.h"
#include "constants.h"

void mjd_to_gregorian(int* year, int* month, int* day, int* hour, int* minute, double* second,
                      double mjd) {
    julian_to_gregorian(year, month, day, hour, minute, second, mjd + MJD_ZERO_JD);
}
