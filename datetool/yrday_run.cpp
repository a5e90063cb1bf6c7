// yrday_run: the command line of yrday, one date per run (see yrday_run.h).
#include "yrday_run.h"

#include <cstdio>
#include <string>

#include "arguments.h"
#include "calendar_wide.h"
#include "datetool.h"
#include "textio.h"

namespace {

// Seconds from GPS time zero, 1980-01-06 00:00, to J2000.0, 2000-01-01 12:00:
// 7300 days and 43200 seconds.
const double GPS_TO_J2000_S = 630763200.0;
const long long SECONDS_PER_WEEK = 604800;
const long long SECONDS_PER_DAY = 86400;

// Refuses argument `index`: "argument <index>: expected <expected>, found
// <the argument, made printable and cut>".
[[noreturn]] void refuse(char** argv, int index, const char* expected) {
    throw textio::Error("argument " + std::to_string(index) + ": " +
                        textio::expected_found(expected, textio::quoted(argv[index])));
}

// The integer value of argument `index`, read as atoi reads it (text that is
// not a number gives 0); a number beyond the range of int is refused.
int number_arg(char** argv, int index) {
    int value = 0;
    if (!read_int(argv[index], &value))
        refuse(argv, index, "an integer from -2147483648 to 2147483647");
    return value;
}

// Month argument: 1 to 12, or 0, which text that is not a number reads as and
// which counts no month before the day (the date is then taken in January).
int month_arg(char** argv, int index) {
    const int month = number_arg(argv, index);
    if (month < 0 || month > 12)
        refuse(argv, index, "a month from 1 to 12 (or 0, which counts no month)");
    return month;
}

int usage() {
    std::printf(" Usage : year month day tp_window pv_window \n");
    std::printf(" Usage : year month day \n");
    std::printf(" Usage : year yrday \n");
    std::printf(" Usage : yymmmdd \n");
    std::printf(" Give 'em a try \n");
    return 1;
}

// yymmmdd: the year as written, the month number and the day.
int compact_date(char** argv) {
    int year = 0;
    int month = 0;
    int day = 0;
    if (!scan_compact_date(argv[1], &year, &month, &day))
        refuse(argv, 1,
               "a compact date yymmmdd (year, lower-case three-letter month, day) such as 08jan05");
    std::printf("%2d %2.2d %2.2d\n", year, month, day);
    return 0;
}

// year yrday: the calendar date, the day of year carried into whichever year
// it falls in.
int day_of_year(char** argv) {
    const int year = number_arg(argv, 1);
    const int count = number_arg(argv, 2);
    long long shifted_year = 0;
    int yrday = 0;
    yrday_normalize(year, count, &shifted_year, &yrday);
    int month = 0;
    long long day = 0;
    month_day_wide(shifted_year, yrday, &month, &day);
    // Output form " %d %2.2d %2.2d\n " with the year in 64 bits; it ends
    // with a newline followed by one blank.
    std::printf(" %lld %2.2d %2.2d\n ", shifted_year, month, static_cast<int>(day));
    return 0;
}

// year month day: compact date, day of year, GPS week, day of week and the
// seconds from J2000.0 to the start of the day.
int calendar_date(char** argv) {
    const int year = number_arg(argv, 1);
    const int month = month_arg(argv, 2);
    const int day = number_arg(argv, 3);

    date_(year, month, day, 0);

    const long long yrday = day_o_year_wide(year, month, day);
    const long long days = gps_day_count(year, yrday);
    const long long week = days / 7;  // truncated toward zero
    const long long sow = (days % 7) * SECONDS_PER_DAY;
    const int dow = static_cast<int>(sow / SECONDS_PER_DAY);
    // Output forms " 00%d %d %d ", " 0%d %d %d " and " %d %d %d ", with day
    // of year and week in 64 bits: the day of year shows at least three
    // digits.
    if (yrday <= 9)
        std::printf(" 00%lld %lld %d ", yrday, week, dow);
    else if (yrday <= 99)
        std::printf(" 0%lld %lld %d ", yrday, week, dow);
    else
        std::printf(" %lld %lld %d ", yrday, week, dow);

    // The week's seconds are summed in 64 bits: in 32 bits the sum runs out
    // on 2048-01-25.
    const double j2000 = static_cast<double>(week * SECONDS_PER_WEEK + sow) - GPS_TO_J2000_S;
    std::printf(" %15.2f\n", j2000);
    return 0;
}

// year month day tp_window pv_window: the dates before and after by each
// window, on one line.
int date_windows(char** argv) {
    const int year = number_arg(argv, 1);
    const int month = month_arg(argv, 2);
    const int day = number_arg(argv, 3);
    // Negated in 64 bits: -(-2147483648) has no int value.
    const long long tp_window = number_arg(argv, 4);
    const long long pv_window = number_arg(argv, 5);

    date_wide(year, month, day, -tp_window);
    date_wide(year, month, day, tp_window);
    date_wide(year, month, day, -pv_window);
    date_wide(year, month, day, pv_window);
    std::printf(" \n");
    return 0;
}

}  // namespace

int yrday_run(int argc, char** argv) {
    switch (argc - 1) {
        case 1:
            return compact_date(argv);
        case 2:
            return day_of_year(argv);
        case 3:
            return calendar_date(argv);
        case 5:
            return date_windows(argv);
        default:
            return usage();
    }
}
