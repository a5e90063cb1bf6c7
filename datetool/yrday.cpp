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
// The single argument --help (or -h) prints a longer usage text and
// --version the program name and version, both with exit status 0: neither
// is a date.
// The calendar arithmetic runs in 64 bits, so any int argument gives the
// correct date without overflow.
// Output and status: see yrday_run.h. An argument it cannot use ends the run
// with one message on standard error and exit status 1.
#include "command_line.h"
#include "textio.h"
#include "yrday_run.h"

#include <string>
#include <vector>

namespace {

const char HELP[] =
    " Usage : year month day tp_window pv_window \n"
    " Usage : year month day \n"
    " Usage : year yrday \n"
    " Usage : yymmmdd \n"
    " Usage : --help | -h | --version \n"
    "\n"
    "yymmmdd (one argument, such as 08jan05): year as written, month number, day.\n"
    "year yrday: the calendar date of a day of year (carried into the\n"
    "  neighbouring year when outside the year).\n"
    "year month day: compact date, day of year, GPS week, day of week (0 is\n"
    "  Sunday) and the seconds from J2000.0 to 00:00 of the day.\n"
    "year month day tp_window pv_window: the dates tp_window days before and\n"
    "  after the date, then pv_window days before and after.\n"
    "See yrday(1).\n";

}  // namespace

int main(int argc, char** argv) {
    // The arguments are dates and numbers read leniently ("-5" is a window,
    // text reads as 0): every one is an operand, and --help, -h and
    // --version are answered only as the sole argument.
    textio::CommandLine command_line("yrday", TOOLBOX_VERSION, HELP);
    command_line.operands_only();
    return command_line.run(argc, argv,
                            [&](const std::vector<std::string>&) { return yrday_run(argc, argv); });
}
