#!/usr/bin/env python3
"""Independent expected values for the yrday end-to-end tests.

Dates are counted with the era-based civil-day algorithm (days from
1970-01-01 in the proleptic Gregorian calendar, Python integers of unbounded
size, floor division), checked first against datetime.date over years
1..9999. Run: python3 expected_values.py  -- and paste the printed lines.
"""
import datetime

MONTHS_LOWER = "jan feb mar apr may jun jul aug sep oct nov dec".split()


def days_from_civil(y, m, d):
    y -= m <= 2
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


def civil_from_days(z):
    z += 719468
    era = z // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    y = yoe + era * 400
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    d = doy - (153 * mp + 2) // 5 + 1
    m = mp + 3 if mp < 10 else mp - 9
    return y + (m <= 2), m, d


def check():
    epoch = datetime.date(1970, 1, 1).toordinal()
    for ordinal in range(1, datetime.date(9999, 12, 31).toordinal() + 1, 7):
        dt = datetime.date.fromordinal(ordinal)
        z = ordinal - epoch
        assert days_from_civil(dt.year, dt.month, dt.day) == z
        assert civil_from_days(z) == (dt.year, dt.month, dt.day)


def trunc_divmod(a, b):
    q = abs(a) // abs(b) * (1 if (a >= 0) == (b >= 0) else -1)
    return q, a - q * b


GPS0 = days_from_civil(1980, 1, 6)


def day_of_year(year, yrday):
    """yrday 2-argument mode: the date of day `yrday` of `year`."""
    y, m, d = civil_from_days(days_from_civil(year, 1, 1) + yrday - 1)
    return " %d %02d %02d\\n " % (y, m, d)


def calendar(year, month, day):
    """yrday 3-argument mode (month 1..12, day any)."""
    z = days_from_civil(year, month, 1) + day - 1
    y, m, d = civil_from_days(z)
    base = 2000 if year > 1999 else 1900
    compact = " %02d%s%02d " % (y - base, MONTHS_LOWER[m - 1], d)
    yrday = z - days_from_civil(year, 1, 1) + 1
    week, rem = trunc_divmod(z - GPS0, 7)
    doy = ("%03d" % yrday) if yrday >= 0 else ("00%d" % yrday if yrday <= 9 else "%d" % yrday)
    seconds = (z - GPS0) * 86400 - 630763200
    return compact + " %s %d %d " % (doy, week, rem) + " %15.2f\\n" % seconds


def shifted(year, month, day, offset):
    y, m, d = civil_from_days(days_from_civil(year, month, day) + offset)
    if offset != 0:
        return " %02d-%s-%d " % (d, MONTHS_LOWER[m - 1].upper(), y)
    base = 2000 if year > 1999 else 1900
    return " %02d%s%02d " % (y - base, MONTHS_LOWER[m - 1], d)


def windows(year, month, day, tp, pv):
    return "".join(shifted(year, month, day, o) for o in (-tp, tp, -pv, pv)) + " \\n"


if __name__ == "__main__":
    check()
    for args in [(2008, 1000000), (2008, -1000000), (2008, 2147483647), (2008, -2147483648),
                 (2147483647, 366), (-2147483648, 0)]:
        print(args, '"%s"' % day_of_year(*args))
    for args in [(2050, 6, 15), (2100, 3, 1), (1979, 12, 31), (2008, 12, 2147483647),
                 (2147483647, 12, 31), (-2147483648, 1, -2147483648)]:
        print(args, '"%s"' % calendar(*args))
    for args in [(2008, 1, 5, 1000, 100000), (2008, 1, 5, -2147483648, 2147483647)]:
        print(args, '"%s"' % windows(*args))
    # Library checks: get_date(2008, 1, offset).
    for off in [2147483647, -2147483648]:
        print("get_date(2008, 1, %d) =" % off, civil_from_days(days_from_civil(2008, 1, 1) + off))
