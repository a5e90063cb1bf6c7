#!/usr/bin/env bash
# Wall time and peak memory of a full-capacity estimating run of kelvor:
# 2750 sites, all fixed, on 16 plates (velocities from one random rotation
# per plate plus noise). Runs the built program in a temporary directory.
# Usage: estimator/bench/capacity_run.sh [path/to/kelvor]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kelvor=$(realpath -m "${1:-$here/../../build/release/bin/kelvor}")
[ -x "$kelvor" ] || { echo "capacity_run: no program at $kelvor (build first: scripts/example.sh)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "capacity_run: needs /usr/bin/time for the peak memory (Debian package time; scripts/setup.sh installs it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

awk -v n=2750 -v np=16 'BEGIN {
    srand(20240601); pi = atan2(0, -1); d2r = pi / 180; k = 6371008.0 * 1000
    for (p = 0; p < np; ++p) for (c = 0; c < 3; ++c) w[p, c] = 5e-9 * (2 * rand() - 1)
    for (i = 0; i < n; ++i) {
        p = i % np
        lon = -180 + 360 * rand(); lat = 180 / pi * atan2(2 * rand() - 1, 1)
        l = lon * d2r; f = lat * d2r
        x = cos(f) * cos(l); y = cos(f) * sin(l); z = sin(f)
        # omega x r (unit sphere), times k: east and north components
        vx = k * (w[p, 1] * z - w[p, 2] * y); vy = k * (w[p, 2] * x - w[p, 0] * z)
        vz = k * (w[p, 0] * y - w[p, 1] * x)
        ve = -sin(l) * vx + cos(l) * vy
        vn = -sin(f) * cos(l) * vx - sin(f) * sin(l) * vy + cos(f) * vz
        se = 0.2 + rand(); sn = 0.2 + rand()
        printf "%10.4f %10.4f %9.3f %9.3f %6.3f %6.3f %6.3f S%03X\n", lon, lat,
               ve + se * (rand() - 0.5), vn + sn * (rand() - 0.5), se, sn, 0.4 * rand() - 0.2, i > "vel.dat"
        printf "S%03X P%X\n", i, p > "fix.dat"
    }
}'
printf '0 0\nvel.dat\nnone\nfix.dat\n' > kelvor.drv

echo "kelvor: $kelvor"
echo "sites: $(wc -l < vel.dat), fixed-site list: $(wc -l < fix.dat)"
/usr/bin/time -v "$kelvor" > console.txt 2> time.txt ||
    { cat time.txt; echo "capacity_run: the run failed (exit status above)" >&2; exit 1; }
grep -E "Elapsed|Maximum resident" time.txt
grep -E "found [0-9]+ plates|CHI\^2/dof" console.txt | head -2
if command -v hyperfine >/dev/null; then
    hyperfine --warmup 3 --runs 20 --style basic "$kelvor >/dev/null" 2>&1 | grep -E "Time|Range"
fi
