#!/usr/bin/env python3
"""Writes the example series of noisefit, synthetic.txt, with known parameters.

A daily position component over eight years (2010-01-01 to 2017-12-31) in
the plain format "MJD value sigma" (mm), about one epoch in ten missing
(single days at random and a 45-day outage), made of

  intercept + trend + annual and semi-annual sinusoids + one offset
  + white noise + flicker noise (power-law index -1).

The power-law noise is sigma_pl * dt^(-kappa/4) * (h * w): unit white noise w
summed with the fractional-summation coefficients h_0 = 1,
h_k = h_{k-1} (k - 1 - kappa/2) / k, dt the sampling interval in years, so
that its amplitude sigma_pl is in mm/yr^(-kappa/4). The random numbers come
from Python's Mersenne Twister with a fixed seed, so the file is the same on
every run. Standard library only.

Usage: python3 make_series.py [OUTPUT]   (default: synthetic.txt beside it)
"""
import math
import os
import random
import sys

SEED = 20100101
FIRST_MJD = 55197.5          # 2010-01-01, noon
DAYS = 2922                  # eight years of days
YEAR_DAYS = 365.25

INTERCEPT_MM = 5.0           # at the first epoch
TREND_MM_PER_YR = 3.0
# (period in days, amplitude in mm, phase in degrees): A cos(2 pi (t - t0) / P - phase),
# t0 the first epoch
SINUSOIDS = [(365.25, 2.5, 40.0), (182.625, 0.8, 120.0)]
OFFSET_MJD = 56823.5         # 2014-06-15
OFFSET_MM = 6.0
WHITE_MM = 1.5
KAPPA = -1.0
POWERLAW_MM = 5.0            # mm/yr^(-kappa/4) = mm/yr^0.25
FORMAL_SIGMA_MM = 1.2        # formal sigma written in the file
MISSING_FRACTION = 0.085     # single days dropped at random
OUTAGE = (1500, 1545)        # grid days of the outage


def power_law_noise(w, kappa, amplitude, dt_years):
    n = len(w)
    h = [1.0] * n
    for k in range(1, n):
        h[k] = h[k - 1] * (k - 1 - kappa / 2) / k
    scale = amplitude * dt_years ** (-kappa / 4)
    return [scale * sum(h[k] * w[i - k] for k in range(i + 1)) for i in range(n)]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "synthetic.txt")
    rng = random.Random(SEED)
    white = [rng.gauss(0, WHITE_MM) for _ in range(DAYS)]
    coloured = power_law_noise([rng.gauss(0, 1) for _ in range(DAYS)], KAPPA,
                               POWERLAW_MM, 1 / YEAR_DAYS)
    keep = [rng.random() >= MISSING_FRACTION and not OUTAGE[0] <= i < OUTAGE[1]
            for i in range(DAYS)]
    lines = [
        "# Synthetic daily position component made by make_series.py (seed %d)." % SEED,
        "# Columns: MJD, value (mm), formal sigma (mm).",
        "# intercept %.1f mm at MJD %.1f; trend %.1f mm/yr" % (INTERCEPT_MM, FIRST_MJD, TREND_MM_PER_YR),
    ]
    for p, a, ph in SINUSOIDS:
        lines.append("# period %g d: amplitude %.1f mm, phase %.1f deg at MJD %.1f"
                     % (p, a, ph, FIRST_MJD))
    lines.append("# offset %.1f mm at MJD %.1f (2014-06-15)" % (OFFSET_MM, OFFSET_MJD))
    lines.append("# noise: white %.1f mm + power law %.1f mm/yr^%g, index %.1f"
                 % (WHITE_MM, POWERLAW_MM, -KAPPA / 4, KAPPA))
    for i in range(DAYS):
        if not keep[i]:
            continue
        t = FIRST_MJD + i
        y = INTERCEPT_MM + TREND_MM_PER_YR * (t - FIRST_MJD) / YEAR_DAYS
        for p, a, ph in SINUSOIDS:
            y += a * math.cos(2 * math.pi * (t - FIRST_MJD) / p - math.radians(ph))
        if t >= OFFSET_MJD:
            y += OFFSET_MM
        y += white[i] + coloured[i]
        lines.append("%.1f %.2f %.2f" % (t, y, FORMAL_SIGMA_MM))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
