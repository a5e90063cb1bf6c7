/*
 * timeconv.h: time-scale conversions between calendar date and time, Julian
 * date (JD), Modified Julian Date (MJD) and sec85, seconds since
 * 1985-01-01 00:00:00, plus a full record of calendar text and time forms
 * for a year and day of year.
 *
 * Conventions shared by every function:
 *   - A date and time is always the six values year, month, day, hour,
 *     minute (int) and second (double), in that order. The year is written
 *     in full (1985, not 85); year 0 is 1 BC, -1 is 2 BC. The calendar is the
 *     Gregorian one extended to all years.
 *   - Day, hour, minute and second are not held to their usual ranges: each
 *     enters the Julian date linearly, so hour 24 of one day is 00:00 of the
 *     next and day 0 is the last day of the month before.
 *   - JD in days; a date's 00:00 ends in .5 (2000-01-01 12:00 is 2451545.0).
 *     MJD = JD - 2400000.5 in days (MJD 0 is 1858-11-17 00:00).
 *   - sec85 counts 86400 seconds to every day (no leap seconds); its epoch
 *     1985-01-01 00:00:00 is JD 2446066.5. A sec85 value carries the
 *     resolution of a JD held in a double, about 40 microseconds today.
 *   - No function tests its arguments or reports an error; not-a-number and
 *     infinite values propagate into the floating-point results.
 *   - Nothing is allocated, no state is kept: every function is reentrant.
 *
 * Linking: cc prog.c -I<prefix>/include -L<prefix>/lib -ltimeconv -lm
 * The library calls two routines that the linking program supplies,
 * julian_to_gregorian and yyddd_to_gregorian (declared at the end of this
 * header). A program that has no versions of its own links the companion
 * library, which provides both, after this one:
 *   cc prog.c -I<prefix>/include -L<prefix>/lib -ltimeconv -ltimeconv_support -lm
 */
#ifndef TIMECONV_H
#define TIMECONV_H

/*
 * TIMECONV_VERSION: the version of the geodesy toolbox release this header
 * belongs to (the same for every program and library of the toolbox).
 */
#define TIMECONV_VERSION "1.0.0"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * time_record: every form of one instant that time_from_yrday_gregorian
 * derives, returned by value. The text fields are always terminated within
 * their sizes.
 */
typedef struct time_record {
    double second;          /* copy of the seconds argument (s) */
    double julian_date;     /* Julian date of the instant (days) */
    double day_fraction;    /* hour/24 + minute/1440 + second/86400 (days) */
    double mjd;             /* Modified Julian Date, julian_date - 2400000.5 (days) */
    double centuries_j2000; /* (julian_date - 2451545.0) / 36525.0 (Julian centuries) */
    double sec85;           /* seconds since 1985-01-01 00:00:00 (s) */
    double decimal_year;    /* year plus the elapsed part of the year (years) */
    char month_text[10];    /* full month name, "January" to "December" */
    char month_abbrev[4];   /* three-letter month name, "Jan" to "Dec" */
    char weekday_text[10];  /* "Sunday" to "Saturday" */
    char am_pm[3];          /* "AM" or "PM" */
    char era[3];            /* "AD" or "BC" */
    int year;               /* copy of the year argument */
    int month;              /* month derived from the day of year, 1 to 12 */
    int day;                /* day of month derived from the day of year */
    int hour;               /* copy of the hour argument */
    int minute;             /* copy of the minute argument */
    int day_of_year;        /* copy of the day-of-year argument */
    int gps_week;           /* whole weeks since 1980-01-06 00:00 */
    int gps_day;            /* day within that week, 0 for Sunday */
} time_record;

/*
 * gregorian_to_julian: Julian date of a Gregorian calendar date and time.
 * Given:
 *   year      int      year written in full, -4800 to about 1460000
 *   month     int      month (1 to 12)
 *   day       int      day of month (any value, linear)
 *   hour      int      hour (any value, linear)
 *   minute    int      minute (any value, linear)
 *   second    double   second (s, any value, linear)
 * Returned:
 *   (value)   double   Julian date (days)
 * Ownership: allocates nothing.
 * Notes:
 *   1) The day number N is computed in 32-bit int arithmetic with divisions
 *      truncated toward zero: with a = (month - 14) / 12,
 *        N = (1461 * (year + 4800 + a)) / 4
 *          + (367 * (month - 2 - 12 * a)) / 12
 *          - (3 * ((year + 4900 + a) / 100)) / 4 + day,
 *      and the result is (hour/24.0 + minute/1440.0) + second/86400.0
 *      + (N - 32075.5), summed in that order.
 *   2) The formula holds for every date from 1 March of year -4800 on;
 *      earlier dates give wrong results, and years beyond about 1460000
 *      overflow int. Month outside 1 to 12 gives wrong results. Nothing is
 *      checked.
 * Reference: Fliegel, H. F. & Van Flandern, T. C., "A Machine Algorithm for
 *   Processing Calendar Dates", Communications of the ACM 11 (10), 657, 1968.
 */
double gregorian_to_julian(int year, int month, int day, int hour, int minute, double second);

/*
 * gregorian_to_mjd: Modified Julian Date of a Gregorian calendar date and time.
 * Given:
 *   year, month, day, hour, minute  int     as for gregorian_to_julian
 *   second    double   second (s)
 * Returned:
 *   (value)   double   MJD (days), gregorian_to_julian(...) - 2400000.5
 * Ownership: allocates nothing.
 * Notes:
 *   1) Ranges and behaviour outside them as for gregorian_to_julian.
 */
double gregorian_to_mjd(int year, int month, int day, int hour, int minute, double second);

/*
 * gregorian_to_sec85: seconds since 1985-01-01 00:00:00 of a Gregorian date
 *   and time.
 * Given:
 *   year, month, day, hour, minute  int     as for gregorian_to_julian
 *   second    double   second (s)
 * Returned:
 *   (value)   double   sec85 (s), julian_to_sec85(gregorian_to_julian(...))
 * Ownership: allocates nothing.
 * Notes:
 *   1) The result carries the resolution of the intermediate JD (about
 *      40 microseconds today), not that of the second argument.
 *   2) Ranges and behaviour outside them as for gregorian_to_julian.
 */
double gregorian_to_sec85(int year, int month, int day, int hour, int minute, double second);

/*
 * julian_to_mjd: Modified Julian Date from Julian date.
 * Given:
 *   jd        double   Julian date (days), any value
 * Returned:
 *   (value)   double   MJD (days), jd - 2400000.5
 * Ownership: allocates nothing.
 */
double julian_to_mjd(double jd);

/*
 * mjd_to_julian: Julian date from Modified Julian Date.
 * Given:
 *   mjd       double   MJD (days), any value
 * Returned:
 *   (value)   double   Julian date (days), mjd + 2400000.5
 * Ownership: allocates nothing.
 */
double mjd_to_julian(double mjd);

/*
 * julian_to_sec85: seconds since 1985-01-01 00:00:00 from Julian date.
 * Given:
 *   jd        double   Julian date (days), any value
 * Returned:
 *   (value)   double   sec85 (s), (jd - J85) * 86400
 * Ownership: allocates nothing.
 * Notes:
 *   1) J85 = gregorian_to_julian(1985, 1, 1, 0, 0, 0.0) = 2446066.5.
 */
double julian_to_sec85(double jd);

/*
 * mjd_to_sec85: seconds since 1985-01-01 00:00:00 from Modified Julian Date.
 * Given:
 *   mjd       double   MJD (days), any value
 * Returned:
 *   (value)   double   sec85 (s), ((mjd + 2400000.5) - J85) * 86400
 * Ownership: allocates nothing.
 * Notes:
 *   1) J85 = gregorian_to_julian(1985, 1, 1, 0, 0, 0.0) = 2446066.5.
 */
double mjd_to_sec85(double mjd);

/*
 * sec85_to_julian: Julian date of the day boundary of a whole-second sec85.
 * Given:
 *   sec85     int      whole seconds since 1985-01-01 00:00:00 (s), any int
 * Returned:
 *   (value)   double   JD (days) of a 00:00, J85 + (sec85 / 86400)
 * Ownership: allocates nothing.
 * Notes:
 *   1) Only whole days are kept: the division is an integer division
 *      truncated toward zero. For sec85 >= 0 the result is 00:00 of the day
 *      holding the instant; for negative sec85 it is the day boundary nearer
 *      the epoch (-1 gives 1985-01-01 00:00, -86401 gives 1984-12-31 00:00).
 */
double sec85_to_julian(int sec85);

/*
 * sec85_to_mjd: Modified Julian Date of the day boundary of a whole-second
 *   sec85.
 * Given:
 *   sec85     int      whole seconds since 1985-01-01 00:00:00 (s), any int
 * Returned:
 *   (value)   double   MJD (days) of a 00:00, J85 + (sec85 / 86400) - 2400000.5
 * Ownership: allocates nothing.
 * Notes:
 *   1) The division is truncated toward zero, as in sec85_to_julian.
 */
double sec85_to_mjd(int sec85);

/*
 * sec85_to_gregorian: Gregorian date and time of a sec85 instant.
 * Given:
 *   sec85     double   seconds since 1985-01-01 00:00:00 (s)
 * Returned:
 *   year, month, day, hour, minute   int *    as written by julian_to_gregorian
 *   second    double * second (s), as written by julian_to_gregorian
 * Ownership: allocates nothing; the six pointers belong to the caller.
 * Notes:
 *   1) Computes JD = J85 + sec85 / 86400.0 (the fraction of the day kept)
 *      and calls julian_to_gregorian(year, month, day, hour, minute,
 *      second, JD), handing it the six pointers unchanged; writes nothing
 *      itself. What is written is therefore up to the julian_to_gregorian
 *      that the program links.
 */
void sec85_to_gregorian(int* year, int* month, int* day, int* hour, int* minute, double* second,
                        double sec85);

/*
 * mjd_to_gregorian: Gregorian date and time of a Modified Julian Date.
 * Given:
 *   mjd       double   MJD (days)
 * Returned:
 *   year, month, day, hour, minute   int *    as written by julian_to_gregorian
 *   second    double * second (s), as written by julian_to_gregorian
 * Ownership: allocates nothing; the six pointers belong to the caller.
 * Notes:
 *   1) Computes JD = mjd + 2400000.5 and calls julian_to_gregorian with the
 *      six pointers unchanged and that JD; writes nothing itself.
 */
void mjd_to_gregorian(int* year, int* month, int* day, int* hour, int* minute, double* second,
                      double mjd);

/*
 * yyddd_to_sec85: seconds since 1985-01-01 00:00:00 of a yyddd date value.
 * Given:
 *   yyddd     double   date value in the encoding of the linked
 *                      yyddd_to_gregorian (the companion library's: yyddd.fff,
 *                      see yyddd_to_gregorian below)
 * Returned:
 *   (value)   double   sec85 (s)
 * Ownership: allocates nothing.
 * Notes:
 *   1) Calls yyddd_to_gregorian(&year, &month, &day, &hour, &minute,
 *      &second, yyddd) on six local values and returns
 *      (gregorian_to_julian(those six) - J85) * 86400.
 */
double yyddd_to_sec85(double yyddd);

/*
 * time_from_yrday_gregorian: every calendar text and time form of a year,
 *   day of year and time of day.
 * Given:
 *   year         int      year written in full, -4800 to about 1460000
 *   day_of_year  int      day of year (1 for 1 January; any value, see note 2)
 *   hour         int      hour (any value, linear)
 *   minute       int      minute (any value, linear)
 *   second       double   second (s, any value, linear)
 * Returned:
 *   (value)      time_record   all fields filled, see the record above
 * Ownership: allocates nothing; the record is returned by value.
 * Notes:
 *   1) Leap year: (year % 4 == 0 && year % 100 != 0) || year % 400 == 0.
 *      Month: 12 when day_of_year <= 0, else the first month whose end is
 *      at or past day_of_year, 12 when there is none. day = day_of_year minus
 *      the days of the year before that month.
 *   2) A day of year outside the year is not rejected: it yields month 12
 *      and a day outside 1 to 31 (day of year 0 gives December -335 or
 *      -334, day 366 of a common year December 32), while julian_date and
 *      every field derived from it denote the instant that many days after
 *      the start of the year.
 *   3) julian_date = gregorian_to_julian(year, month, day, hour, minute,
 *      second); mjd, sec85 and centuries_j2000 follow from it.
 *      decimal_year = year + (day_of_year - 1) / (365 + leap)
 *      + day_fraction / (365 + leap), in floating point.
 *   4) am_pm is "PM" when day_fraction >= 0.5, otherwise "AM" (also when
 *      day_fraction is not a number); era is "BC" for year < 0, otherwise
 *      "AD" (year 0 included).
 *   5) Weekday: w = floor(julian_date + 1.5), the Julian day number of the
 *      date plus 1, and weekday_text names day w mod 7 (0 = Sunday), the
 *      remainder taken in 0 to 6 for negative w too, so that dates before
 *      -4713-11-23 00:00 (Julian date below -1.5) get their true weekday and
 *      no table is read outside its bounds. (Truncating julian_date + 1.5
 *      toward zero instead would name -4713-11-22, a Saturday, "Sunday".)
 *   6) GPS: g = julian_date - 2444244.5 (JD of 1980-01-06 00:00) truncated
 *      toward zero; gps_week = g / 7 and gps_day = g % 7, both truncated
 *      toward zero. Before 1980-01-06 both are therefore 0 or negative: the
 *      instants after 1980-01-05 00:00 give week 0, day 0, 1980-01-05 00:00
 *      itself day -1, and 1979-12-31 00:00 week 0, day -6.
 *   7) When julian_date is not a number, or so large that the day counts of
 *      notes 5 and 6 do not fit an int, weekday_text is empty and gps_week
 *      and gps_day are 0.
 */
time_record time_from_yrday_gregorian(int year, int day_of_year, int hour, int minute,
                                      double second);

/*
 * Routines that the library calls and does not contain.
 *
 * julian_to_gregorian: Supplied by the caller (or by libtimeconv_support).
 *   Gregorian date and time of a Julian date: the inverse of
 *   gregorian_to_julian.
 * Given:
 *   jd        double   Julian date (days)
 * Returned:
 *   year, month, day, hour, minute   int *    date and time, in the order of
 *                                             gregorian_to_julian's arguments
 *   second    double * second (s)
 * Ownership: allocates nothing; the six pointers belong to the caller.
 * Notes:
 *   1) Called by sec85_to_gregorian and mjd_to_gregorian, which hand it
 *      their caller's six pointers and read nothing back.
 *   2) Contract: gregorian_to_julian applied to the six outputs gives back
 *      jd within the resolution of a double.
 *   3) libtimeconv_support's version: month 1 to 12, day of month, hour 0
 *      to 23, minute 0 to 59, second in [0, 60). It inverts
 *      gregorian_to_julian over that function's range (from -4800-03-01
 *      00:00, JD -32044.5, on); earlier dates follow the same calendar while
 *      the year fits an int (|jd| below about 7.8e11 days; beyond that the
 *      year wraps around and is meaningless). For a jd that is not a number
 *      or 2^52 or more in magnitude, year, month, day, hour and minute are 0
 *      and second is not a number.
 */
void julian_to_gregorian(int* year, int* month, int* day, int* hour, int* minute, double* second,
                         double jd);

/*
 * yyddd_to_gregorian: Supplied by the caller (or by libtimeconv_support).
 *   Gregorian date and time of a yyddd date value.
 * Given:
 *   yyddd     double   date value; libtimeconv_support's encoding is
 *                      yy * 1000 + ddd + f: yy the two-digit year (0 to 99),
 *                      ddd the day of year (1 to 366) and f the fraction of
 *                      the day (0 <= f < 1); for example 85001.5 is
 *                      1985-01-01 12:00 and 8005.0 is 2008-01-05 00:00
 * Returned:
 *   year, month, day, hour, minute   int *    date and time, in the order of
 *                                             gregorian_to_julian's arguments
 *   second    double * second (s)
 * Ownership: allocates nothing; the six pointers belong to the caller.
 * Notes:
 *   1) Called by yyddd_to_sec85 with its argument unchanged; the six outputs
 *      go straight into gregorian_to_julian.
 *   2) libtimeconv_support's century pivot: yy 50 to 99 is 1950 to 1999,
 *      yy 0 to 49 is 2000 to 2049.
 *   3) libtimeconv_support's outputs are a normalised date: a ddd past the
 *      end of the year (or 0) gives the date that many days after (before)
 *      the start of the year, month 1 to 12, hour 0 to 23, minute 0 to 59,
 *      second in [0, 60). A negative yyddd, or one of 100000 or more (a year
 *      part of more than two digits), is not rejected and gives a
 *      meaningless date; one that is not a number or 2^52 or more in
 *      magnitude gives 0 for the five int outputs and a second that is not a
 *      number, which propagates through yyddd_to_sec85.
 *   4) The value carries about 1.5e-11 days (1.3 microseconds) of
 *      resolution.
 */
void yyddd_to_gregorian(int* year, int* month, int* day, int* hour, int* minute, double* second,
                        double yyddd);

#ifdef __cplusplus
}
#endif

#endif /* TIMECONV_H */
