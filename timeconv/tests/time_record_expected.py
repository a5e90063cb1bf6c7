#!/usr/bin/env python3
"""Expected time_record fields for the table in time_from_yrday_gregorian_test.cpp.

Independent of the library: dates come from a proleptic Gregorian day count
(the era/day-of-era method, not the Fliegel-Van Flandern formula), checked
against Python's datetime where its range allows; Julian dates are exact
rationals rounded once to double. Run: python3 time_record_expected.py
"""
import datetime
import math
from fractions import Fraction as F

MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]
DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
        "Saturday"]


def days_from_civil(y, m, d):
    """Days since 1970-01-01 of a proleptic Gregorian date."""
    y -= m <= 2
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


def is_leap(y):
    return (y % 4 == 0 and y % 100 != 0) or y % 400 == 0


def record(year, doy, hour, minute, second):
    leap = is_leap(year)
    # Day count of the instant's 00:00, from 1 January of the year.
    day0 = days_from_civil(year, 1, 1) + (doy - 1)
    if 1 <= year <= 9999:
        assert (datetime.date(year, 1, 1).toordinal() - 719163
                == days_from_civil(year, 1, 1))
    frac = F(hour, 24) + F(minute, 1440) + F(second) / 86400
    # JD of 1970-01-01 00:00 is 2440587.5.
    jd = F(day0) + F(4881175, 2) + frac
    # Month and day as a calendar table lookup would give them.
    cum = [0, 31, 59 + leap, 90 + leap, 120 + leap, 151 + leap, 181 + leap,
           212 + leap, 243 + leap, 273 + leap, 304 + leap, 334 + leap]
    month = 12
    if doy > 0:
        for m in range(1, 12):
            if cum[m] >= doy:
                month = m
                break
    day = doy - cum[month - 1]
    # True weekday of the instant's date: day count 0 (1970-01-01) is Thursday.
    wd = DAYS[(math.floor(jd + F(1, 2)) - 2440588 + 4) % 7]
    g = math.trunc(jd - F(4888489, 2))  # JD of 1980-01-06 00:00 = 2444244.5
    gw = int(g / 7) if g >= 0 else -((-g) // 7)
    gd = g - 7 * gw
    dec = year + F(doy - 1, 365 + leap) + frac / (365 + leap)
    return dict(jd=float(jd), frac=float(frac), mjd=float(jd - F(4800001, 2)),
                cent=float((jd - 2451545) / 36525),
                sec85=float((jd - F(4892133, 2)) * 86400),
                dec=float(dec), month=month, day=day,
                mt=MONTHS[month - 1], ma=MONTHS[month - 1][:3], wd=wd,
                ampm="PM" if frac >= F(1, 2) else "AM",
                era="BC" if year < 0 else "AD", gw=gw, gd=gd)


ROWS = [
    (2000, 1, 12, 0, 0.0), (2008, 60, 6, 30, 15.0), (2007, 365, 23, 59, 59.0),
    (2001, 366, 0, 0, 0.0), (2004, 0, 0, 0, 0.0), (1979, 365, 0, 0, 0.0),
    (-1, 100, 0, 0, 0.0), (0, 100, 0, 0, 0.0), (2008, 5, 0, 0, 0.0),
    (2021, 244, 18, 0, 0.0), (1985, 1, 0, 0, 0.0), (1980, 6, 0, 0, 0.0),
    (1980, 5, 12, 0, 0.0), (2000, -30, 0, 0, 0.0), (2000, 1, 36, 0, 0.0),
    (-4713, 326, 12, 0, 0.0), (-4713, 325, 12, 0, 0.0), (-4800, 61, 0, 0, 0.0),
]

for r in ROWS:
    e = record(*r)
    print("{{{0}, {1}, {2}, {3}, {4!r},".format(*r))
    print("  {jd!r}, {frac!r}, {mjd!r}, {cent!r}, {sec85!r}, {dec!r},".format(**e))
    print('  "{mt}", "{ma}", "{wd}", "{ampm}", "{era}", {month}, {day}, {gw}, {gd}}},'
          .format(**e))
