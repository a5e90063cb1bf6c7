/*
 * mjd_to_sec85: seconds since 1985-01-01 00:00:00 from Modified Julian Date (timeconv.h).
 */
#include "timeconv.h"
#include "constants.h"

double mjd_to_sec85(double mjd) {
    double j85 = gregorian_to_julian(1985, 1, 1, 0, 0, 0.0);

    return ((mjd + MJD_ZERO_JD) - j85) * 86400.0;
}
