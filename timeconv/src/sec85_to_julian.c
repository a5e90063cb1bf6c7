/*
 * sec85_to_julian: Julian date of the day boundary of a whole-second sec85 (timeconv.h).
 */
#include "timeconv.h"

double sec85_to_julian(int sec85) {
    double j85 = gregorian_to_julian(1985, 1, 1, 0, 0, 0.0);

    /* Whole days only: the int quotient truncates toward zero, so a negative
       count goes to the day boundary nearer the epoch. */
    return j85 + (double)(sec85 / 86400);
}
