#!/usr/bin/env python3
"""Makes the kelvor example inputs from published plate rotations.

Site velocities are the rigid rotation of three plates (Eurasia, North
America, Pacific) of the ITRF2020 plate motion model, Table S1 of
  Altamimi, Z., Metivier, L., Rebischung, P., Collilieux, X., Chanard, K.,
  Barneoud, J. (2023). ITRF2020 plate motion model. Geophys. Res. Lett.
  50(24), e2023GL106373. doi:10.1029/2023GL106373
evaluated on a sphere of radius 6371008 m, plus Gaussian noise of the stated
sigma (fixed seed, so the files are reproducible). Two more sites, on the
Australian and Nubian plates, are in the velocity file but not in the
fixed-site list: kelvor predicts them but does not use them in the fit.
Site names are made up; the positions are only roughly those of places on
each plate.

Writes, in this folder:
  example.vel          velocity file (lon lat ve vn se sn rho name)
  example.fix          fixed-site list (name plate)
  mode2/eurasia.pole   the published Eurasia pole (lat lon rate), for mode 2
  true_poles.txt       the poles of the fixed plates, to compare with enupole.out
Run:  python3 make_example.py
"""
import math
import os
import random

R = 6371008.0  # earth radius (m)
D2R = math.pi / 180.0

# Cartesian rotation vectors (deg/Myr), ITRF2020-PMM Table S1.
POLES = {
    "EU": (-0.0237, -0.1442, 0.2091),
    "NA": (0.0126, -0.1849, -0.0272),
    "PA": (-0.1122, 0.2836, -0.5984),
    "AU": (0.4132, 0.3265, 0.3398),
    "NB": (0.0250, -0.1625, 0.1991),
}

# name, plate, longitude, latitude (deg); fixed: used in the fit.
SITES = [
    ("EU01", "EU", 13.07, 52.38, True), ("EU02", "EU", -3.95, 40.43, True),
    ("EU03", "EU", 12.88, 49.14, True), ("EU04", "EU", 11.93, 57.40, True),
    ("EU05", "EU", 41.57, 43.79, True), ("EU06", "EU", 104.32, 52.22, True),
    ("EU07", "EU", 83.00, 54.80, True), ("EU08", "EU", 20.97, 67.86, True),
    ("EU09", "EU", 15.49, 47.07, True), ("EU10", "EU", 24.40, 60.20, True),
    ("NA01", "NA", -77.00, 39.00, True), ("NA02", "NA", -105.00, 40.00, True),
    ("NA03", "NA", -90.00, 45.00, True), ("NA04", "NA", -80.20, 26.00, True),
    ("NA05", "NA", -95.00, 30.00, True), ("NA06", "NA", -75.00, 45.00, True),
    ("NA07", "NA", -100.00, 55.00, True), ("NA08", "NA", -115.00, 60.00, True),
    ("NA09", "NA", -70.00, 42.00, True), ("NA10", "NA", -60.00, 53.00, True),
    ("PA01", "PA", -155.50, 19.80, True), ("PA02", "PA", 167.70, 8.70, True),
    ("PA03", "PA", -149.60, -17.60, True), ("PA04", "PA", -176.60, -43.90, True),
    ("PA05", "PA", -177.40, 28.20, True), ("PA06", "PA", -140.00, -9.00, True),
    ("PA07", "PA", -130.10, -25.10, True), ("PA08", "PA", -170.70, -14.30, True),
    ("PA09", "PA", -159.80, -21.20, True), ("PA10", "PA", 172.90, 1.40, True),
    ("AU01", "AU", 149.00, -35.30, False), ("NB01", "NB", 18.40, -33.90, False),
]


def velocity(w_degmyr, lon, lat):
    """East and north velocity (mm/yr) of a site on a plate rotating with w."""
    w = [c * D2R * 1e-6 for c in w_degmyr]  # rad/yr
    lam, phi = lon * D2R, lat * D2R
    r = (R * math.cos(phi) * math.cos(lam), R * math.cos(phi) * math.sin(lam),
         R * math.sin(phi))
    v = (w[1] * r[2] - w[2] * r[1], w[2] * r[0] - w[0] * r[2],
         w[0] * r[1] - w[1] * r[0])
    ve = -math.sin(lam) * v[0] + math.cos(lam) * v[1]
    vn = (-math.sin(phi) * math.cos(lam) * v[0] - math.sin(phi) * math.sin(lam) * v[1]
          + math.cos(phi) * v[2])
    return 1000.0 * ve, 1000.0 * vn


def pole(w):
    """Latitude, longitude (deg) and rate (deg/Myr) of a rotation vector."""
    rate = math.sqrt(sum(c * c for c in w))
    return (math.degrees(math.asin(w[2] / rate)), math.degrees(math.atan2(w[1], w[0])),
            rate)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rnd = random.Random(2023)
    with open(os.path.join(here, "example.vel"), "w") as vel, \
         open(os.path.join(here, "example.fix"), "w") as fix:
        for name, plate, lon, lat, fixed in SITES:
            ve, vn = velocity(POLES[plate], lon, lat)
            se = round(rnd.uniform(0.2, 0.5), 2)
            sn = round(rnd.uniform(0.2, 0.5), 2)
            rho = round(rnd.uniform(-0.2, 0.2), 3)
            # Correlated noise with the stated sigmas and correlation.
            g1, g2 = rnd.gauss(0.0, 1.0), rnd.gauss(0.0, 1.0)
            ne = se * g1
            nn = sn * (rho * g1 + math.sqrt(1.0 - rho * rho) * g2)
            vel.write("%9.3f %8.3f %8.2f %8.2f %5.2f %5.2f %6.3f %s\n"
                      % (lon, lat, ve + ne, vn + nn, se, sn, rho, name))
            if fixed:
                fix.write("%s %s\n" % (name, plate))
    with open(os.path.join(here, "mode2", "eurasia.pole"), "w") as f:
        f.write("%.3f %.3f %.4f\n" % pole(POLES["EU"]))
    with open(os.path.join(here, "true_poles.txt"), "w") as f:
        f.write("# poles used to make example.vel (ITRF2020-PMM): lat lon (deg) rate (deg/Myr)\n")
        for plate in ("EU", "NA", "PA"):
            f.write("%10.3f%10.3f%8.4f  %s\n" % (pole(POLES[plate]) + (plate,)))


if __name__ == "__main__":
    main()
