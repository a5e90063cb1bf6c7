/*
 * mjd_to_julian: Julian date from Modified Julian Date (timeconv.h).
 */
#include "timeconv.h"

double mjd_to_julian(double mjd)
{
    return mjd + 2400000.5;
}
