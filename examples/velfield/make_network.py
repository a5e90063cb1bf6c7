#!/usr/bin/env python3
"""Writes the synthetic GNSS network of the velfield example, with its truth.

Thirty-six permanent stations on two plates that rotate rigidly with the
North America (NA) and Pacific (PA) rotations of the ITRF2020 plate motion
model (Altamimi et al. 2023, Geophys. Res. Lett. 50, e2023GL106373, Table S1;
the same poles as examples/kelvor), evaluated on a sphere of radius
6371008 m. Each station has 8 to 11 years of daily positions (north, east,
up, mm) made of

  the plate's velocity (and a vertical rate of its own)
  + annual and semi-annual terms
  + white noise + flicker noise (power-law index -1) of its own
  + a common-mode signal shared by every station on every day
  + offsets: an antenna change at five stations; one earthquake, whose
    coseismic offset falls off with distance, followed near it by a
    logarithmic post-seismic transient A log(1 + dt/tau), tau 20 days
  + a few outliers,

with single days and longer outages missing. Power-law noise is
sigma * dt^(-kappa/4) * (h * w), w unit white noise, h_0 = 1,
h_k = h_{k-1} (k - 1 - kappa/2) / k, dt the sampling interval in years (as
examples/noisefit/make_series.py), summed here by FFT. The common-mode
signal is white plus flicker noise with its least-squares trend over the
whole network period removed; over one station's shorter span it still
shows a small trend, which truth.csv lists (cm_ve, cm_vn, cm_vu) beside
the plate velocity.

Writes, in this folder:
  series/XXXX.neu     one file per station in the combination neu form
                      (decimal year, year, day of year from 000, N E U and
                      their sigmas in mm, a "# Reference position:" header in
                      degrees, minutes and seconds)
  steps.txt           the step list in the published daily-solution form
                      (type 1 antenna changes, type 2 the earthquake at every
                      station within its threshold distance; a repeated date
                      and lines of stations outside the network as real lists
                      have them)
  offsets.txt         the earthquake's logarithmic transient, per station
  network.fix         kelvor's fixed-site list: every station and its plate
  kelvor.drv          kelvor (mode 0) on velfield/velocities.vel and network.fix
  true_poles.txt      the two plates' poles
  truth.csv           per station: position, span, true velocities, noise,
                      the common mode's trend over the station's epochs
  events.csv          per station and event: the true offsets and transients
  common_mode.txt     the common-mode signal, "MJD north east up" (mm)

The random numbers come from Python's Mersenne Twister with a fixed seed:
every run writes the same bytes. Standard library only.
Run:  python3 make_network.py
"""
import cmath
import math
import os
import random

SEED = 20190419
R = 6371008.0                       # earth radius (m)
D2R = math.pi / 180.0
YEAR_DAYS = 365.25
DT_YEARS = 1 / YEAR_DAYS            # daily sampling

# Cartesian rotation vectors (deg/Myr), ITRF2020-PMM Table S1.
POLES = {"NA": (0.0126, -0.1849, -0.0272), "PA": (-0.1122, 0.2836, -0.5984)}

NETWORK_FIRST = 54466               # 2008-01-01 (MJD)
NETWORK_LAST = 60675                # 2024-12-31
STATIONS_PER_PLATE = 18
# Where each plate's stations are placed at random: lon, lat ranges (deg).
AREAS = {"NA": ((-112.0, -80.0), (32.0, 50.0)), "PA": ((-160.0, -118.0), (14.0, 34.0))}

# Noise of each station, drawn per component from these ranges:
WHITE_MM = {"h": (0.9, 1.6), "u": (3.0, 4.5)}            # white, mm
FLICKER_MM = {"h": (2.0, 3.5), "u": (7.0, 11.0)}         # flicker, mm/yr^0.25
FORMAL_MM = {"h": (1.0, 1.5), "u": (3.5, 4.5)}           # sigma written in the file
ANNUAL_MM = {"h": (0.5, 2.0), "u": (2.0, 6.0)}
SEMIANNUAL_MM = {"h": (0.1, 0.8), "u": (0.5, 2.0)}
VERTICAL_RATE = 1.5                 # vertical velocities within +/- this (mm/yr)
# The common mode: white (mm) and flicker (mm/yr^0.25) per component n, e, u.
CM_WHITE_MM = (1.0, 1.0, 3.0)
CM_FLICKER_MM = (1.0, 1.0, 3.0)

MISSING_FRACTION = 0.05             # single days dropped at random
OUTAGES = (0, 2)                    # outages per station, each 10 to 120 days
OUTLIERS = (0, 3)                   # outliers per station
ANTENNA_CHANGES = 5

# The earthquake: near four stations placed around it on the PA plate.
QUAKE = {"mjd": 57584, "lon": -121.0, "lat": 33.0, "mag": 6.9, "name": "synthetic_M6.9"}
QUAKE_NEAR_KM = (40.0, 80.0, 120.0, 170.0)
COSEISMIC_MM = 40.0                 # horizontal, at the epicentre, radial
COSEISMIC_KM = 60.0                 # e-folding distance
COSEISMIC_UP = -0.3                 # up / horizontal
TRANSIENT_SHARE = 0.4               # transient amplitude / coseismic
TRANSIENT_TAU_DAYS = 20.0
TRANSIENT_KM = 250.0                # transients listed within this distance

FFT_SIZE = 16384                    # at least twice the longest series


def fft(a, inverse=False):
    """In-place iterative radix-2 FFT of a list of complex numbers."""
    n = len(a)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    sign = 1 if inverse else -1
    length = 2
    while length <= n:
        w_step = cmath.exp(sign * 2j * math.pi / length)
        half = length // 2
        twiddles = [1.0 + 0j] * half
        for k in range(1, half):
            twiddles[k] = twiddles[k - 1] * w_step
        for start in range(0, n, length):
            for k in range(half):
                u = a[start + k]
                v = a[start + k + half] * twiddles[k]
                a[start + k] = u + v
                a[start + k + half] = u - v
        length <<= 1
    if inverse:
        for i in range(n):
            a[i] /= n
    return a


class Flicker:
    """Unit flicker noise (index -1) by FFT convolution, two series at a time."""

    def __init__(self):
        h = [0.0] * FFT_SIZE
        h[0] = 1.0
        for k in range(1, FFT_SIZE // 2):
            h[k] = h[k - 1] * (k - 1 + 0.5) / k
        self.h_hat = fft([complex(x, 0) for x in h])
        self.scale = DT_YEARS ** 0.25

    def pair(self, w1, w2):
        """The flicker noise of unit amplitude (mm/yr^0.25) from white w1, w2."""
        a = [0j] * FFT_SIZE
        for i, (x, y) in enumerate(zip(w1, w2)):
            a[i] = complex(x, y)
        fft(a)
        for i in range(FFT_SIZE):
            a[i] *= self.h_hat[i]
        fft(a, inverse=True)
        return ([self.scale * a[i].real for i in range(len(w1))],
                [self.scale * a[i].imag for i in range(len(w2))])


def velocity(w_degmyr, lon, lat):
    """East and north velocity (mm/yr) of a site on a plate rotating with w."""
    w = [c * D2R * 1e-6 for c in w_degmyr]
    lam, phi = lon * D2R, lat * D2R
    r = (R * math.cos(phi) * math.cos(lam), R * math.cos(phi) * math.sin(lam),
         R * math.sin(phi))
    v = (w[1] * r[2] - w[2] * r[1], w[2] * r[0] - w[0] * r[2], w[0] * r[1] - w[1] * r[0])
    ve = -math.sin(lam) * v[0] + math.cos(lam) * v[1]
    vn = (-math.sin(phi) * math.cos(lam) * v[0] - math.sin(phi) * math.sin(lam) * v[1]
          + math.cos(phi) * v[2])
    return 1000.0 * ve, 1000.0 * vn


def pole(w):
    """Latitude, longitude (deg) and rate (deg/Myr) of a rotation vector."""
    rate = math.sqrt(sum(c * c for c in w))
    return math.degrees(math.asin(w[2] / rate)), math.degrees(math.atan2(w[1], w[0])), rate


def distance_km(lon1, lat1, lon2, lat2):
    """Great-circle distance (km) and azimuth (rad, from north) from 1 to 2."""
    p1, p2, dl = lat1 * D2R, lat2 * D2R, (lon2 - lon1) * D2R
    c = math.sin(p1) * math.sin(p2) + math.cos(p1) * math.cos(p2) * math.cos(dl)
    d = math.acos(max(-1.0, min(1.0, c))) * R / 1000
    az = math.atan2(math.sin(dl) * math.cos(p2),
                    math.cos(p1) * math.sin(p2) - math.sin(p1) * math.cos(p2) * math.cos(dl))
    return d, az


def destination(lon, lat, az, d_km):
    """The point d_km from (lon, lat) at azimuth az (rad)."""
    p1, l1, delta = lat * D2R, lon * D2R, d_km * 1000 / R
    p2 = math.asin(math.sin(p1) * math.cos(delta) + math.cos(p1) * math.sin(delta) * math.cos(az))
    l2 = l1 + math.atan2(math.sin(az) * math.sin(delta) * math.cos(p1),
                         math.cos(delta) - math.sin(p1) * math.sin(p2))
    return l2 / D2R, p2 / D2R


def date_of(mjd):
    """(year, month, day) of an MJD (proleptic Gregorian)."""
    z = int(mjd) + 2400001 + 32044
    g = z // 146097
    dg = z % 146097
    c = (dg // 36524 + 1) * 3 // 4
    dc = dg - c * 36524
    b = dc // 1461
    db = dc % 1461
    a = (db // 365 + 1) * 3 // 4
    da = db - a * 365
    y = g * 400 + c * 100 + b * 4 + a
    m = (da * 5 + 308) // 153 - 2
    d = da - (m + 4) * 153 // 5 + 122
    return y - 4800 + (m + 2) // 12, (m + 2) % 12 + 1, d + 1


def mjd_of(year, month, day):
    a = (14 - month) // 12
    y, m = year + 4800 - a, month + 12 * a - 3
    jdn = day + (153 * m + 2) // 5 + 365 * y + y // 4 - y // 100 + y // 400 - 32045
    return jdn - 2400001


MONTHS = "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC".split()


def compact_date(mjd):
    y, m, d = date_of(mjd)
    return "%02d%s%02d" % (y % 100, MONTHS[m - 1], d)


def iso_date(mjd):
    return "%04d-%02d-%02d" % date_of(mjd)


def dms(value, positive, negative):
    letter = positive if value >= 0 else negative
    v = abs(value)
    deg = int(v)
    minutes = int((v - deg) * 60)
    seconds = (v - deg - minutes / 60) * 3600
    return "%s%d %2d %9.6f" % (letter, deg, minutes, seconds)


def detrended(series):
    """The series minus its least-squares line."""
    n = len(series)
    tm = (n - 1) / 2
    sy = sum(series) / n
    sxy = sum((i - tm) * (y - sy) for i, y in enumerate(series))
    sxx = sum((i - tm) ** 2 for i in range(n))
    slope = sxy / sxx
    return [y - sy - slope * (i - tm) for i, y in enumerate(series)]


def trend_per_year(days, values):
    """Least-squares slope (per year) of values at the given days."""
    n = len(days)
    tm = sum(days) / n
    ym = sum(values) / n
    sxy = sum((t - tm) * (y - ym) for t, y in zip(days, values))
    sxx = sum((t - tm) ** 2 for t in days)
    return sxy / sxx * YEAR_DAYS


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(SEED)
    flicker = Flicker()

    # Stations: random places on each plate, four of them around the
    # earthquake, at stated distances.
    stations = []
    for plate in ("NA", "PA"):
        (lon0, lon1), (lat0, lat1) = AREAS[plate]
        for k in range(STATIONS_PER_PLATE):
            name = "%s%02d" % (plate, k + 1)
            if plate == "PA" and k < len(QUAKE_NEAR_KM):
                lon, lat = destination(QUAKE["lon"], QUAKE["lat"], rng.uniform(0, 2 * math.pi),
                                       QUAKE_NEAR_KM[k])
            else:
                lon, lat = rng.uniform(lon0, lon1), rng.uniform(lat0, lat1)
            stations.append({"name": name, "plate": plate, "lon": lon, "lat": lat,
                             "height": rng.uniform(0, 2000)})

    # The common mode over the whole network period.
    days = NETWORK_LAST - NETWORK_FIRST + 1
    cm = []
    for c in range(3):
        w = [rng.gauss(0, 1) for _ in range(days)]
        f, _ = flicker.pair(w, [0.0] * days)
        white = [rng.gauss(0, CM_WHITE_MM[c]) for _ in range(days)]
        cm.append(detrended([CM_FLICKER_MM[c] * x + y for x, y in zip(f, white)]))

    antenna = set(rng.sample([s["name"] for s in stations if s["name"] not in
                              ("PA01", "PA02", "PA03", "PA04")], ANTENNA_CHANGES))
    truth_rows, event_rows, step_lines, offset_lines = [], [], [], []
    threshold_km = 10 ** (QUAKE["mag"] / 2 - 0.79)
    os.makedirs(os.path.join(here, "series"), exist_ok=True)

    for s in stations:
        name, plate = s["name"], s["plate"]
        span_days = int(rng.uniform(8, 11) * YEAR_DAYS)
        first = rng.randint(NETWORK_FIRST, NETWORK_LAST - span_days)
        last = first + span_days - 1
        if name.startswith("PA0") and int(name[2:]) <= len(QUAKE_NEAR_KM):
            # The stations near the earthquake see years before and after it.
            first = min(first, QUAKE["mjd"] - 4 * 365)
            last = first + span_days - 1
            if last < QUAKE["mjd"] + 3 * 365:
                last = QUAKE["mjd"] + 3 * 365
                first = last - span_days + 1
        n = last - first + 1
        ve, vn = velocity(POLES[plate], s["lon"], s["lat"])
        vu = rng.uniform(-VERTICAL_RATE, VERTICAL_RATE)
        vel = (vn, ve, vu)
        kinds = ("h", "h", "u")
        white = [rng.uniform(*WHITE_MM[k]) for k in kinds]
        pl = [rng.uniform(*FLICKER_MM[k]) for k in kinds]
        formal = [round(rng.uniform(*FORMAL_MM[k]), 1) for k in kinds]
        annual = [(rng.uniform(*ANNUAL_MM[k]), rng.uniform(0, 360)) for k in kinds]
        semi = [(rng.uniform(*SEMIANNUAL_MM[k]), rng.uniform(0, 360)) for k in kinds]
        w = [[rng.gauss(0, 1) for _ in range(n)] for _ in range(4)]
        fn, fe = flicker.pair(w[0], w[1])
        fu, _ = flicker.pair(w[2], [0.0] * n)
        coloured = (fn, fe, fu)
        noise = [[rng.gauss(0, white[c]) for _ in range(n)] for c in range(3)]

        # Offsets (mjd, n, e, u) and transients (mjd, n, e, u, tau).
        steps, transients = [], []
        if name in antenna:
            t = rng.randint(first + 300, last - 300)
            size = (rng.choice((-1, 1)) * rng.uniform(2, 8), rng.choice((-1, 1)) * rng.uniform(2, 8),
                    rng.choice((-1, 1)) * rng.uniform(5, 15))
            steps.append((t,) + size)
            event_rows.append("%s,%s,antenna,%.2f,%.2f,%.2f,0,0,0,0" % ((name, iso_date(t)) + size))
            step_lines.append((name, t, "%s  %s  1  TRM29659.00     NONE TRM59800.00     SCIS"
                               % (name, compact_date(t))))
            if len(step_lines) == 1:
                # The receiver changed the same day: a second line, one offset.
                step_lines.append((name, t, "%s  %s  1  receiver TRIMBLE NETR9" % (name, compact_date(t))))
        d_km, az = distance_km(QUAKE["lon"], QUAKE["lat"], s["lon"], s["lat"])
        if d_km <= threshold_km and first < QUAKE["mjd"] <= last:
            h = COSEISMIC_MM * math.exp(-d_km / COSEISMIC_KM)
            size = (h * math.cos(az), h * math.sin(az), COSEISMIC_UP * h)
            steps.append((QUAKE["mjd"],) + size)
            tr = (0.0, 0.0, 0.0)
            if d_km <= TRANSIENT_KM:
                tr = tuple(TRANSIENT_SHARE * x for x in size)
                transients.append((QUAKE["mjd"],) + tr + (TRANSIENT_TAU_DAYS,))
                offset_lines.append("%s %s log %g" % (name, iso_date(QUAKE["mjd"]),
                                                      TRANSIENT_TAU_DAYS))
            event_rows.append("%s,%s,earthquake,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%g"
                              % ((name, iso_date(QUAKE["mjd"])) + size + tr
                                 + (TRANSIENT_TAU_DAYS if d_km <= TRANSIENT_KM else 0,)))
            step_lines.append((name, QUAKE["mjd"], "%s  %s  2  %.3f  %.2f  %.1f  %s"
                               % (name, compact_date(QUAKE["mjd"]), threshold_km, d_km,
                                  QUAKE["mag"], QUAKE["name"])))

        # Which days are kept, and which are outliers.
        keep = [rng.random() >= MISSING_FRACTION for _ in range(n)]
        for _ in range(rng.randint(*OUTAGES)):
            start, length = rng.randint(0, n - 1), rng.randint(10, 120)
            for i in range(start, min(n, start + length)):
                keep[i] = False
        keep[0] = keep[n - 1] = True
        outliers = {}
        for _ in range(rng.randint(*OUTLIERS)):
            i = rng.randint(1, n - 2)
            c = rng.randrange(3)
            outliers[(i, c)] = rng.choice((-1, 1)) * rng.uniform(15, 40) * (3 if c == 2 else 1)

        mid = first + (n - 1) // 2
        lines = [
            "# Synthetic daily positions of %s, %s plate (make_network.py, seed %d)."
            % (name, plate, SEED),
            "# Reference position: %s %s %.5f Datum: sphere"
            % (dms(s["lat"], "N", "S"), dms(s["lon"], "E", "W"), s["height"]),
            "#",
            "# Dec Yr  Yr DayOfYr  N  E  U  N sig  E sig  U sig (mm)",
        ]
        kept_days, cm_kept = [], ([], [], [])
        for i in range(n):
            if not keep[i]:
                continue
            t = first + i
            dt = (t + 0.5 - mid) / YEAR_DAYS
            vals = []
            for c in range(3):
                y = vel[c] * dt
                for (amp, ph), period in ((annual[c], YEAR_DAYS), (semi[c], YEAR_DAYS / 2)):
                    y += amp * math.cos(2 * math.pi * (t + 0.5 - mid) / period - math.radians(ph))
                for st in steps:
                    if t >= st[0]:
                        y += st[1 + c]
                for tr in transients:
                    if t >= tr[0]:
                        y += tr[1 + c] * math.log(1 + (t + 0.5 - tr[0]) / tr[4])
                y += noise[c][i] + pl[c] * coloured[c][i] + cm[c][t - NETWORK_FIRST]
                y += outliers.get((i, c), 0.0)
                vals.append(y)
                cm_kept[c].append(cm[c][t - NETWORK_FIRST])
            kept_days.append(t)
            y0, m0, d0 = date_of(t)
            doy = t - mjd_of(y0, 1, 1)
            ndays = mjd_of(y0 + 1, 1, 1) - mjd_of(y0, 1, 1)
            lines.append("%.4f %d %03d %.2f %.2f %.2f %.1f %.1f %.1f"
                         % (y0 + (doy + 0.5) / ndays, y0, doy, vals[0], vals[1], vals[2],
                            formal[0], formal[1], formal[2]))
        with open(os.path.join(here, "series", name.lower() + ".neu"), "w") as f:
            f.write("\n".join(lines) + "\n")
        cm_trend = [trend_per_year(kept_days, cm_kept[c]) for c in range(3)]
        truth_rows.append(
            "%s,%s,%.6f,%.6f,%.1f,%s,%s,%d,%.3f,%.3f,%.3f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%d,%.3f,%.3f,%.3f"
            % (name, plate, s["lon"], s["lat"], s["height"], iso_date(first), iso_date(last),
               len(kept_days), ve, vn, vu, white[1], white[0], white[2], pl[1], pl[0], pl[2],
               len(outliers), cm_trend[1], cm_trend[0], cm_trend[2]))

    with open(os.path.join(here, "truth.csv"), "w") as f:
        f.write("site,plate,lon,lat,height,first,last,n,ve,vn,vu,white_e,white_n,white_u,"
                "flicker_e,flicker_n,flicker_u,outliers,cm_ve,cm_vn,cm_vu\n")
        f.write("\n".join(truth_rows) + "\n")
    with open(os.path.join(here, "events.csv"), "w") as f:
        f.write("site,date,kind,n,e,u,transient_n,transient_e,transient_u,tau_days\n")
        f.write("\n".join(event_rows) + "\n")
    # The step list as published: sorted by station and date, with lines of
    # stations that are not in the network.
    others = [("AAAA", 55000, "AAAA  09JUN18  1  ASH701945E_M    NONE ASH701945E_M    SCIS"),
              ("ZZZZ", 58000, "ZZZZ  17SEP04  2  457.088  301.22  6.9  another_event")]
    with open(os.path.join(here, "steps.txt"), "w") as f:
        for _, _, line in sorted(step_lines + others, key=lambda x: (x[0], x[1])):
            f.write(line + "\n")
    with open(os.path.join(here, "offsets.txt"), "w") as f:
        f.write("# The earthquake of %s: offset and logarithmic transient, tau in days\n"
                % iso_date(QUAKE["mjd"]))
        f.write("\n".join(offset_lines) + "\n")
    with open(os.path.join(here, "network.fix"), "w") as f:
        for s in stations:
            f.write("%s %s\n" % (s["name"], s["plate"]))
    with open(os.path.join(here, "kelvor.drv"), "w") as f:
        f.write("0 0\nvelfield/velocities.vel\nnone\nnetwork.fix\n")
    with open(os.path.join(here, "true_poles.txt"), "w") as f:
        f.write("# poles used to make the network (ITRF2020-PMM): lat lon (deg) rate (deg/Myr)\n")
        for plate in ("NA", "PA"):
            f.write("%10.3f%10.3f%8.4f  %s\n" % (pole(POLES[plate]) + (plate,)))
    with open(os.path.join(here, "common_mode.txt"), "w") as f:
        f.write("# The common-mode signal of the network (make_network.py): MJD north east up (mm)\n")
        for i in range(days):
            f.write("%d.5 %.2f %.2f %.2f\n" % (NETWORK_FIRST + i, cm[0][i], cm[1][i], cm[2][i]))


if __name__ == "__main__":
    main()
