/*
 * support_calendar.h: day-number arithmetic shared by the members of
 * libtimeconv_support. Static inline, so each member carries its own copy
 * and a program may replace either member alone. Not installed.
 *
 * 64-bit integers and floor division throughout, so that the intermediate
 * products cannot overflow and negative day numbers land in the right day.
 */
#ifndef TIMECONV_SUPPORT_SUPPORT_CALENDAR_H
#define TIMECONV_SUPPORT_SUPPORT_CALENDAR_H

/* Largest magnitude of a day count taken as exact: beyond 2^52 a double no
   longer holds half days. */
#define SUPPORT_DAY_LIMIT 4503599627370496.0

/* Quotient of a by b > 0, rounded toward minus infinity. */
static inline long long support_floor_div(long long a, long long b) {
    long long q = a / b;

    if ((a % b) != 0 && a < 0) q--;
    return q;
}

/* Largest integer not above x, for |x| < SUPPORT_DAY_LIMIT. */
static inline long long support_floor(double x) {
    long long t = (long long)x;

    if ((double)t > x) t--;
    return t;
}

/* Julian day number of a Gregorian date, the day-number formula of
   gregorian_to_julian (Fliegel & Van Flandern) without its 32-bit limits. */
static inline long long support_day_number(long long year, long long month, long long day) {
    long long a = (month - 14) / 12;

    return support_floor_div(1461 * (year + 4800 + a), 4) +
           support_floor_div(367 * (month - 2 - 12 * a), 12) -
           support_floor_div(3 * support_floor_div(year + 4900 + a, 100), 4) + day - 32075;
}

/* Gregorian date of a Julian day number: the inverse of support_day_number
   (Fliegel & Van Flandern, 1968). */
static inline void support_calendar(long long jdn, int* year, int* month, int* day) {
    long long l, n, i, j;

    /* 400-year cycles, then years of the cycle, then March-based months. */
    l = jdn + 68569;
    n = support_floor_div(4 * l, 146097);
    l = l - support_floor_div(146097 * n + 3, 4);
    i = support_floor_div(4000 * (l + 1), 1461001);
    l = l - support_floor_div(1461 * i, 4) + 31;
    j = support_floor_div(80 * l, 2447);
    *day = (int)(l - support_floor_div(2447 * j, 80));
    l = support_floor_div(j, 11);
    *month = (int)(j + 2 - 12 * l);
    *year = (int)(100 * (n - 49) + i + l);
}

/* Splits a fraction of a day, 0 <= fraction < 1, into hour (0 to 23),
   minute (0 to 59) and second (0 <= second < 60). The largest fraction below
   1, 1 - 2^-53, times 86400 rounds to a double below 86400, so the hour never
   reaches 24. */
static inline void support_time_of_day(double fraction, int* hour, int* minute, double* second) {
    double s = fraction * 86400.0;
    /* Whole seconds by integer arithmetic, so that hour and minute never
       carry a rounding error; the remainder s - whole minutes is exact. */
    long long whole = (long long)s;

    *hour = (int)(whole / 3600);
    *minute = (int)((whole % 3600) / 60);
    *second = s - (double)(whole - whole % 60);
}

#endif /* TIMECONV_SUPPORT_SUPPORT_CALENDAR_H */
