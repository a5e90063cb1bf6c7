/*
 * gregorian_to_sec85: seconds since 1985-01-01 00:00:00 of a Gregorian date and time (timeconv.h).
 */
#include "timeconv.h"

double gregorian_to_sec85(int year, int month, int day, int hour, int minute, double second) {
    return julian_to_sec85(gregorian_to_julian(year, month, day, hour, minute, second));
}
