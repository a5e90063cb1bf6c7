// day_o_year: day of year of a calendar date.
#include <climits>

#include "datetool.h"
#include "calendar_wide.h"

int day_o_year(int year, int month, int day) {
    const long long yrday = day_o_year_wide(year, month, day);
    return yrday > INT_MAX ? INT_MAX : static_cast<int>(yrday);
}
