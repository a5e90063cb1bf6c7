/*
 * time_from_yrday_gregorian: every calendar text and time form of a year,
 * day of year and time of day (timeconv.h).
 *
 * The month and day come from the table of days before each month; the
 * Julian date from gregorian_to_julian, which is linear in the day of month,
 * so a day of year outside the year still gives the right instant. Day
 * counts are converted to int only after a range test, since converting a
 * double that does not fit (or is not a number) is undefined in C.
 */
#include <math.h>
#include <stddef.h>

#include "timeconv.h"
#include "constants.h"

/* Days of the year before the first of each month, [leap flag][month - 1]. */
static const int mth[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                               {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

/* Month names, [month - 1]. */
static const char* const months[12] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

/* Three-letter month names, [month - 1]. */
static const char* const short_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/* Weekday names, [0 = Sunday .. 6 = Saturday]. */
static const char* const days[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};

/* Julian date of the GPS epoch, 1980-01-06 00:00 (days). */
#define GPS_EPOCH_JD 2444244.5
/* Julian date of J2000.0, 2000-01-01 12:00 (days). */
#define J2000_JD 2451545.0
/* Days in a Julian century. */
#define DAYS_PER_JULIAN_CENTURY 36525.0

/* Copies src into a field of the given size, always terminated. */
static void copy_text(char* field, size_t size, const char* src) {
    size_t i;

    for (i = 0; i + 1 < size && src[i] != '\0'; i++) field[i] = src[i];
    field[i] = '\0';
}

time_record time_from_yrday_gregorian(int year, int day_of_year, int hour, int minute,
                                      double second) {
    time_record r;
    int leap, month, m;
    double j85, w, g;

    /* Leap flag selects the row of mth; remainders truncate toward zero,
       which gives the same answer as the mathematical ones here. */
    leap = ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 1 : 0;

    /* Month: the first month whose end (the start of the next) is at or past
       the day of year; December for days at or before 0 and past the year. */
    month = 12;
    if (day_of_year > 0) {
        for (m = 1; m <= 11; m++) {
            if (mth[leap][m] >= day_of_year) {
                month = m;
                break;
            }
        }
    }

    r.second = second;
    r.year = year;
    r.hour = hour;
    r.minute = minute;
    r.day_of_year = day_of_year;
    r.month = month;
    r.day = day_of_year - mth[leap][month - 1];

    r.day_fraction = (hour / 24.0 + minute / 1440.0) + second / 86400.0;
    r.julian_date = gregorian_to_julian(year, month, r.day, hour, minute, second);
    r.mjd = r.julian_date - MJD_ZERO_JD;
    j85 = gregorian_to_julian(1985, 1, 1, 0, 0, 0.0);
    r.sec85 = (r.julian_date - j85) * 86400.0;
    r.centuries_j2000 = (r.julian_date - J2000_JD) / DAYS_PER_JULIAN_CENTURY;
    r.decimal_year =
        year + (day_of_year - 1) / (double)(365 + leap) + r.day_fraction / (double)(365 + leap);

    /* A not-a-number fraction compares false and so gives "AM". */
    copy_text(r.am_pm, sizeof r.am_pm, r.day_fraction >= 0.5 ? "PM" : "AM");
    copy_text(r.era, sizeof r.era, year < 0 ? "BC" : "AD");
    copy_text(r.month_text, sizeof r.month_text, months[month - 1]);
    copy_text(r.month_abbrev, sizeof r.month_abbrev, short_months[month - 1]);

    /* Weekday: floor(JD + 1.5) is the Julian day number plus 1, and its
       remainder by 7 counts from Sunday. floor, not truncation, and the
       remainder brought into 0..6, so that days before JD -1.5 keep their
       true weekday and the index stays inside days. */
    w = floor(r.julian_date + 1.5);
    if (w >= -2147483648.0 && w <= 2147483647.0) {
        int wd = (int)w % 7;
        if (wd < 0) wd += 7;
        copy_text(r.weekday_text, sizeof r.weekday_text, days[wd]);
    } else {
        r.weekday_text[0] = '\0';
    }

    /* GPS week and day: the day count since the GPS epoch, quotient and
       remainder all truncated toward zero (so before the epoch both are 0 or
       negative). */
    g = r.julian_date - GPS_EPOCH_JD;
    if (g > -2147483649.0 && g < 2147483648.0) {
        int days_since = (int)g;
        r.gps_week = days_since / 7;
        r.gps_day = days_since % 7;
    } else {
        r.gps_week = 0;
        r.gps_day = 0;
    }

    return r;
}
