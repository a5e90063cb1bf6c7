/*
 * yrday_run.h: the command line of the date tool yrday.
 */
#ifndef DATETOOL_YRDAY_RUN_H
#define DATETOOL_YRDAY_RUN_H

/*
 * yrday_run: converts the date given by the arguments and prints it.
 * Given:
 *   argc, argv  int, char**  the arguments of main(); the mode follows from
 *                            their number (1, 2, 3 or 5 after the name)
 * Returned:
 *   (value)     int          0 after a conversion, 1 after the usage text
 * Notes:
 *   1) Writes to standard output with printf; the caller flushes it.
 *   2) Throws textio::Error ("argument <n>: expected ..., found ...") for
 *      a compact date it cannot read, a month below 0 or above 12 and a
 *      number beyond the range of int; it never ends the process itself.
 */
int yrday_run(int argc, char** argv);

#endif /* DATETOOL_YRDAY_RUN_H */
