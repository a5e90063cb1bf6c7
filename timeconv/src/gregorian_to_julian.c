/*
 * gregorian_to_julian: Julian date of a Gregorian date and time (timeconv.h).
 *
 * Fliegel-Van Flandern day number in 32-bit int arithmetic. C99 integer
 * division truncates toward zero, which the formula relies on: a is -1 for
 * January and February (counted as months 13 and 14 of the year before) and
 * 0 otherwise, and every quotient is taken of a non-negative number from
 * 1 March -4800 on.
 */
#include "timeconv.h"

double gregorian_to_julian(int year, int month, int day, int hour, int minute, double second) {
    int a, n;

    /* March-based year: January and February belong to the year before. */
    a = (month - 14) / 12;

    /* Day number: years of 365.25 days, months of the March-based year,
       the century correction (hundreds counted first), the day. */
    n = (1461 * (year + 4800 + a)) / 4 + (367 * (month - 2 - 12 * a)) / 12 -
        (3 * ((year + 4900 + a) / 100)) / 4 + day;

    /* n - 32075 is the Julian day number (JD at noon); the date's 00:00 is
       half a day earlier. The fraction of the day is summed first so that it
       keeps its precision before meeting the large day count. */
    return (hour / 24.0 + minute / 1440.0) + second / 86400.0 + (n - 32075.5);
}
