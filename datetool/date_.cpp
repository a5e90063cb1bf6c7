// date_: print the date a number of days from a calendar date.
#include "datetool.h"
#include "calendar_wide.h"

void date_(int year, int month, int day, int offset) {
    date_wide(year, month, day, offset);
}
