/*
 * tables.h: the library's constant month and name tables. Included by every
 * member of libtimeconv, so each carries its own private (static) copy and no
 * member depends on another for them; time_from_yrday_gregorian is the only
 * reader. Not installed.
 */
#ifndef TIMECONV_TABLES_H
#define TIMECONV_TABLES_H

/* Days of the year before the first of each month, [leap flag][month - 1]. */
static const int mth[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

/* Month names, [month - 1]. */
static const char *const months[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

/* Three-letter month names, [month - 1]. */
static const char *const short_months[12] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/* Weekday names, [0 = Sunday .. 6 = Saturday]. */
static const char *const days[7] = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

#endif /* TIMECONV_TABLES_H */
