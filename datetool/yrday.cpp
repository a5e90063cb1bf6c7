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
// The calendar arithmetic runs in 64 bits, so any int argument gives the
// correct date without overflow.
// Output and status: see yrday_run.h. An argument it cannot use ends the run
// with one message on standard error and exit status 1.
#include "textio.h"
#include "yrday_run.h"

int main(int argc, char **argv)
{
    return textio::run_program("yrday", [&] { return yrday_run(argc, argv); });
}
