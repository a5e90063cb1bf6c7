/*
 * constants.h: constants shared by the members of libtimeconv. Not
 * installed.
 */
#ifndef TIMECONV_CONSTANTS_H
#define TIMECONV_CONSTANTS_H

/* Julian date of MJD 0, 1858-11-17 00:00 (days): MJD = JD - MJD_ZERO_JD. */
#define MJD_ZERO_JD 2400000.5

#endif /* TIMECONV_CONSTANTS_H */
