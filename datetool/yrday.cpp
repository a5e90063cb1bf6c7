// yrday: date conversions for GPS work, one date per run.
//
//   yrday yymmmdd                          year, month and day of a compact date
//   yrday year yrday                       calendar date of a day of year
//   yrday year month day                   compact date, day of year, GPS week,
//                                          day of week, seconds since J2000.0
//   yrday year month day tp_window pv_window
//                                          the dates tp_window and pv_window
//                                          days before and after the date
//
// Any other number of arguments prints the usage text and exits with status 1.
// The single argument --help prints a longer usage text and --version the
// program name and version, both with exit status 0: neither is a date.
// The calendar arithmetic runs in 64 bits, so any int argument gives the
// correct date without overflow.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arguments.h"
#include "calendar_wide.h"
#include "datetool.h"
#include "options.h"

namespace {

const char PROGRAM[] = "yrday";

// Seconds from GPS time zero, 1980-01-06 00:00, to J2000.0, 2000-01-01 12:00:
// 7300 days and 43200 seconds.
const double GPS_TO_J2000_S = 630763200.0;
const long long SECONDS_PER_WEEK = 604800;
const long long SECONDS_PER_DAY = 86400;

// Flushes standard output and returns the exit status: the given one, or 1
// with a message when the output could not be written.
int finish(int status)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int err = errno;
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", PROGRAM,
                     err != 0 ? std::strerror(err) : "write error");
        return 1;
    }
    return status;
}

[[noreturn]] void fail_number(int index, const char *text)
{
    std::fprintf(stderr, "%s: argument %d: expected an integer from -2147483648 to 2147483647, found \"%s\"\n",
                 PROGRAM, index, text);
    std::exit(1);
}

// The integer value of argument `index`, read as atoi reads it (text that is
// not a number gives 0); a number beyond the range of int ends the run.
int number_arg(char **argv, int index)
{
    int value = 0;
    if (!read_int(argv[index], &value))
        fail_number(index, argv[index]);
    return value;
}

// Month argument: 1 to 12, or 0, which text that is not a number reads as and
// which counts no month before the day (the date is then taken in January).
int month_arg(char **argv, int index)
{
    const int month = number_arg(argv, index);
    if (month < 0 || month > 12) {
        std::fprintf(stderr, "%s: argument %d: expected a month from 1 to 12, found \"%s\"\n", PROGRAM,
                     index, argv[index]);
        std::exit(1);
    }
    return month;
}

const char HELP[] =
    " Usage : year month day tp_window pv_window \n"
    " Usage : year month day \n"
    " Usage : year yrday \n"
    " Usage : yymmmdd \n"
    " Usage : --help | --version \n"
    "\n"
    "yymmmdd (one argument, such as 08jan05): year as written, month number, day.\n"
    "year yrday: the calendar date of a day of year (carried into the\n"
    "  neighbouring year when outside the year).\n"
    "year month day: compact date, day of year, GPS week, day of week (0 is\n"
    "  Sunday) and the seconds from J2000.0 to 00:00 of the day.\n"
    "year month day tp_window pv_window: the dates tp_window days before and\n"
    "  after the date, then pv_window days before and after.\n"
    "See yrday(1).\n";

int usage()
{
    std::printf(" Usage : year month day tp_window pv_window \n");
    std::printf(" Usage : year month day \n");
    std::printf(" Usage : year yrday \n");
    std::printf(" Usage : yymmmdd \n");
    std::printf(" Give 'em a try \n");
    return finish(1);
}

// yymmmdd: the year as written, the month number and the day.
int compact_date(char **argv)
{
    int year = 0;
    int month = 0;
    int day = 0;
    if (!scan_compact_date(argv[1], &year, &month, &day)) {
        std::fprintf(stderr,
                     "%s: argument 1: expected a compact date yymmmdd (year, lower-case three-letter "
                     "month, day) such as 08jan05, found \"%s\"\n",
                     PROGRAM, argv[1]);
        std::exit(1);
    }
    std::printf("%2d %2.2d %2.2d\n", year, month, day);
    return finish(0);
}

// year yrday: the calendar date, the day of year carried into whichever year
// it falls in.
int day_of_year(char **argv)
{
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
    return finish(0);
}

// year month day: compact date, day of year, GPS week, day of week and the
// seconds from J2000.0 to the start of the day.
int calendar_date(char **argv)
{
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
    return finish(0);
}

// year month day tp_window pv_window: the dates before and after by each
// window, on one line.
int date_windows(char **argv)
{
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
    return finish(0);
}

}  // namespace

int main(int argc, char **argv)
{
    const int status = textio::handle_standard_options(argc, argv, PROGRAM, HELP, TOOLBOX_VERSION,
                                                       textio::Arguments::OWN);
    if (status >= 0)
        return status;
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
