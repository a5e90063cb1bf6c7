/*
 * mjd_to_julian: Julian date from Modified Julian Date (timeconv.h).
 */
#include "timeconv.h"
#include "constants.h"

double mjd_to_julian(double mjd) {
    return mjd + MJD_ZERO_JD;
}
