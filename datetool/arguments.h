/*
 * arguments.h: reading the numbers and compact dates of yrday's
 * command-line arguments without undefined behaviour (atoi and the %d
 * conversion of sscanf leave an out-of-range number undefined). Internal;
 * not installed.
 */
#ifndef DATETOOL_ARGUMENTS_H
#define DATETOOL_ARGUMENTS_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * take_int (read_int.cpp): read white space, an optional sign and the
 * digits that follow from *p, advancing *p past them. Returns 1 when at
 * least one digit was read and the value fits in int, storing it in
 * *pvalue; returns 0 otherwise (*p is then left past whatever was read).
 */
int take_int(const char** p, int* pvalue);

/*
 * read_int (read_int.cpp): read a decimal integer as atoi does: leading
 * white space, an optional sign, then digits up to the first other
 * character; text that does not begin with a number reads as 0. Returns 1
 * and stores the value when it fits in int, returns 0 (and stores nothing)
 * when it does not.
 */
int read_int(const char* text, int* pvalue);

/*
 * scan_compact_date (scan_compact_date.cpp): scan a compact date such as
 * 08jan05: an integer (year as written), exactly the next three characters,
 * then an integer (day), as the scan format "%d%3c%d" reads them; the three letters are looked up
 * in "janfebmaraprmayjunjulaugsepoctnovdec" (first match, case-sensitive; the month is the one in
 * which the match starts). Returns 1 and stores year, month and day on success; returns 0 when the
 * text does not have that form, a number does not fit in int, or the letters are not found.
 */
int scan_compact_date(const char* text, int* pyear, int* pmonth, int* pday);

#ifdef __cplusplus
}
#endif

#endif /* DATETOOL_ARGUMENTS_H */
