// yrday_plus: one move of a day-of-year count into the neighbouring year.
#include <climits>

#include "datetool.h"
#include "calendar_wide.h"

void yrday_plus(int year, int count, int* pyear, int* pyrday) {
    *pyear = year;
    *pyrday = count;
    if (count > year_length(year)) {
        if (year == INT_MAX) return;  // no following year in range: leave the count as it is
        *pyear = year + 1;
        *pyrday = count - year_length(year);
    } else if (count <= 0) {
        if (year == INT_MIN) return;  // no preceding year in range
        *pyear = year - 1;
        *pyrday = count + year_length(year - 1);  // count >= INT_MIN, sum fits
    }
}
