/*
 * sec85_to_mjd: Modified Julian Date of the day boundary of a whole-second sec85 (timeconv.h).
 */
#include "timeconv.h"
#include "constants.h"

double sec85_to_mjd(int sec85) {
    double j85 = gregorian_to_julian(1985, 1, 1, 0, 0, 0.0);

    /* Whole days only, the quotient truncated toward zero. */
    return j85 + (double)(sec85 / 86400) - MJD_ZERO_JD;
}
