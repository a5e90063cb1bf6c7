/*
 * datetool.h: calendar arithmetic of the date tool yrday, the functions of
 * the internal library datetool, one source file per function.
 *
 * Dates are separate int values: year written in full (2008), month 1 to 12,
 * day of month, and day of year 1 to 365 (366 in a leap year). The calendar
 * is the Gregorian calendar extended to every year, year 0 and negative years
 * included: a year is a leap year when (year % 4 == 0 && year % 100 != 0)
 * || year % 400 == 0. No function keeps state; all tables are read-only.
 */
#ifndef DATETOOL_DATETOOL_H
#define DATETOOL_DATETOOL_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * daytab: lengths of the months (days), indexed [leap flag][month].
 *   Row 0 holds a common year, row 1 a leap year; column 0 is 0 so that the
 *   month number 1 to 12 indexes the table directly.
 * Ownership: belongs to the library; do not change it.
 */
extern const signed char daytab[2][13];

/*
 * day_o_year: day of year of a calendar date.
 * Given:
 *   year      int      year, written in full
 *   month     int      month (1 to 12)
 *   day       int      day of month (days), normally 1 to the month's length
 * Returned:
 *   (value)   int      day of year (days): day plus the lengths of the months
 *                      before the given month
 * Ownership: allocates nothing.
 * Notes:
 *   1) The day is not limited to the month's length: day 0 of March 2007
 *      gives 59, day 40 of January gives 40.
 *   2) Arguments are not checked. A month of 1 or less adds no month; a month
 *      above 12 adds the twelve months of the year (as month 13 would), so no
 *      month beyond December is ever read. A result above INT_MAX (day within
 *      366 of INT_MAX) is returned as INT_MAX.
 */
int day_o_year(int year, int month, int day);

/*
 * month_day: calendar month and day of a day of year.
 * Given:
 *   year      int      year, written in full
 *   yrday     int      day of year (days), 1 to the length of the year
 * Returned:
 *   pmonth    int*     month (1 to 12)
 *   pday      int*     day of month (days)
 * Ownership: allocates nothing.
 * Notes:
 *   1) A day of year of 31 or less, including 0 and negative values, gives
 *      month 1 with the day of year unchanged as day of month.
 *   2) Arguments are not checked. A day of year beyond the end of the year
 *      gives month 12 with a day of month beyond 31.
 */
void month_day(int year, int yrday, int* pmonth, int* pday);

/*
 * yrday_plus: move a day-of-year count that has run past either end of its
 *   year into the neighbouring year, once.
 * Given:
 *   year      int      year, written in full
 *   count     int      day-of-year count (days), any value
 * Returned:
 *   pyear     int*     year of the result
 *   pyrday    int*     day of year in that year (days)
 * Ownership: allocates nothing.
 * Notes:
 *   1) One of these applies, in this order: a count above the year's length
 *      gives year + 1 and count - length; a count of 0 or less gives
 *      year - 1 and count + length of year - 1; otherwise both are unchanged.
 *   2) The move is made once: a count more than one year beyond either end
 *      comes back still outside its year (get_date moves any distance).
 *   3) Arguments are not checked. When the neighbouring year lies outside
 *      the range of int, year and count are returned unchanged.
 */
void yrday_plus(int year, int count, int* pyear, int* pyrday);

/*
 * month_name: upper-case three-letter abbreviation of a month.
 * Given:
 *   month     int      month (1 to 12)
 * Returned:
 *   (value)   const char*  "JAN" to "DEC"; "xxx" for any other number
 * Ownership: the string belongs to the library; do not change or free it.
 */
const char* month_name(int month);

/*
 * lmonth_name: lower-case three-letter abbreviation of a month.
 * Given:
 *   month     int      month (1 to 12)
 * Returned:
 *   (value)   const char*  "jan" to "dec"; "xxx" for any other number
 * Ownership: the string belongs to the library; do not change or free it.
 */
const char* lmonth_name(int month);

/*
 * gpstime: GPS week and seconds of week at the start of a day.
 * Given:
 *   year      int      year, written in full
 *   yrday     int      day of year (days)
 * Returned:
 *   pweek     int*     GPS week (weeks since Sunday 1980-01-06 00:00)
 *   psow      int*     seconds of week (s), a multiple of 86400; divided by
 *                      86400 it is the day of week, 0 for Sunday
 * Ownership: allocates nothing.
 * Notes:
 *   1) The days since 1980-01-06 are counted exactly in the extended
 *      Gregorian calendar for every year; week and seconds are that count
 *      divided by 7 and its remainder times 86400, both truncated toward
 *      zero, so a day before 1980-01-06 gives a negative or zero week and
 *      zero or negative seconds.
 *   2) A day of year outside its year counts on into the neighbouring years.
 *   3) Arguments are not checked. A week beyond the range of int is returned
 *      as INT_MAX or INT_MIN.
 */
void gpstime(int year, int yrday, int* pweek, int* psow);

/*
 * date_: print to standard output the date a number of days from a
 *   calendar date.
 * Given:
 *   year      int      year, written in full
 *   month     int      month (1 to 12)
 *   day       int      day of month (days)
 *   offset    int      days to move, negative for earlier dates (days)
 * Returned:
 *   none; prints one date with one space before and one after, no newline.
 * Ownership: allocates nothing.
 * Notes:
 *   1) A non-zero offset prints day-MON-year, e.g. " 26-DEC-2007 "; an offset
 *      of 0 prints the compact form yymmmdd, e.g. " 08jan05 ", where yy is
 *      the shifted year less 2000 for a given year above 1999 and less 1900
 *      otherwise (so 2100-01-01 prints " 100jan01 ").
 *   2) Offsets of any size give the correct date: the shift is carried
 *      through as many years as it needs, in 64-bit arithmetic.
 *   3) Arguments are not checked; the month is taken as in day_o_year.
 */
void date_(int year, int month, int day, int offset);

/*
 * get_date: calendar date a number of days from a day of year.
 * Given:
 *   year      int      year, written in full
 *   yrday     int      day of year (days)
 *   offset    int      days to move, negative for earlier dates (days)
 * Returned:
 *   pyear     int*     year of the shifted date
 *   pmonth    int*     month of the shifted date (1 to 12)
 *   pday      int*     day of month of the shifted date (days)
 * Ownership: allocates nothing.
 * Notes:
 *   1) Offsets of any size give the correct date, carried through as many
 *      years as needed.
 *   2) Arguments are not checked. A shifted year beyond the range of int is
 *      returned as INT_MAX or INT_MIN (month and day stay correct).
 */
void get_date(int year, int yrday, int offset, int* pyear, int* pmonth, int* pday);

#ifdef __cplusplus
}
#endif

#endif /* DATETOOL_DATETOOL_H */
