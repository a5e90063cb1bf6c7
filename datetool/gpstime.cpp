// gpstime: GPS week and seconds of week at the start of a day.
#include <climits>

#include "datetool.h"
#include "calendar_wide.h"

void gpstime(int year, int yrday, int* pweek, int* psow) {
    const long long days = gps_day_count(year, yrday);
    // Quotient and remainder truncated toward zero, as C division gives them.
    const long long week = days / 7;
    *pweek = week > INT_MAX ? INT_MAX : week < INT_MIN ? INT_MIN : static_cast<int>(week);
    *psow = static_cast<int>(days % 7) * 86400;
}
