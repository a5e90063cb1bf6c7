/*
 * sec85_to_gregorian: Gregorian date and time of a sec85 instant (timeconv.h).
 */
#include "timeconv.h"

void sec85_to_gregorian(int* year, int* month, int* day, int* hour, int* minute, double* second,
                        double sec85) {
    double j85 = gregorian_to_julian(1985, 1, 1, 0, 0, 0.0);

    /* The fraction of the day is kept (floating-point division). */
    julian_to_gregorian(year, month, day, hour, minute, second, j85 + sec85 / 86400.0);
}
