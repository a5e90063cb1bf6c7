/*
 * calendar_wide.h: internal 64-bit calendar helpers of the date tool.
 *
 * The public functions of datetool.h take and return int. Shifting a date by
 * an arbitrary int number of days, or counting GPS days for an arbitrary int
 * year, can leave the range of int, so the arithmetic is carried out here in
 * long long, which holds every intermediate value these inputs can produce.
 * Not installed; used by the public functions and by the program yrday.
 * Each function lives in calendar_wide.cpp but date_wide, in date_wide.cpp.
 */
#ifndef DATETOOL_CALENDAR_WIDE_H
#define DATETOOL_CALENDAR_WIDE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Leap flag of a year: 1 for a leap year, 0 for a common year. */
int leap_flag(long long year);

/* Length of a year (days): 365 or 366. */
int year_length(long long year);

/*
 * Day of year of a calendar date (days), without overflow: the day plus the
 * lengths of the months before the given month, months of 1 or less adding
 * nothing and months above 12 adding the whole year.
 */
long long day_o_year_wide(int year, int month, int day);

/*
 * Move a day-of-year count (days) into its year, through as many years as it
 * needs: on return 1 <= *pyrday <= year_length(*pyear) and the date is the
 * same day as day `count` of `year`.
 */
void yrday_normalize(long long year, long long count, long long* pyear, int* pyrday);

/*
 * Month (1 to 12) and day of month of a day of year. Never reads past
 * December: a day of year beyond the year's end gives month 12 with a day
 * beyond 31; 31 or less gives month 1 with the day of year unchanged.
 */
void month_day_wide(long long year, long long yrday, int* pmonth, long long* pday);

/*
 * Days from Sunday 1980-01-06 to day `yrday` of `year` (days), counted
 * exactly in the extended Gregorian calendar; negative for earlier days.
 */
long long gps_day_count(long long year, long long yrday);

/*
 * Print the date `offset` days from year-month-day in the form of date_
 * (datetool.h); the offset may be any 64-bit value whose magnitude stays
 * within 2^40 days.
 */
void date_wide(int year, int month, int day, long long offset);

#ifdef __cplusplus
}
#endif

#endif /* DATETOOL_CALENDAR_WIDE_H */
