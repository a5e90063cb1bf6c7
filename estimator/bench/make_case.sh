#!/usr/bin/env bash
# Writes a generated mode-0 kelvor run into a folder: a velocity file of
# <sites> sites on the unit sphere, all fixed, spread over <plates> plates
# (site i on plate i mod plates), each plate moving with one random rotation
# plus noise; the fixed-site list and the driver. Fixed seed: the same
# arguments give the same files. Used by the benchmarks.
# Usage: estimator/bench/make_case.sh <folder> <sites> <plates>
set -euo pipefail
[ $# -eq 3 ] || { echo "make_case: usage: make_case.sh <folder> <sites> <plates>" >&2; exit 1; }

make_case() {
    mkdir -p "$1"
    awk -v n="$2" -v np="$3" -v dir="$1" 'BEGIN {
        srand(20240601); pi = atan2(0, -1); d2r = pi / 180; k = 6371008.0 * 1000
        digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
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
            # 4-character names in base 36, 2-character plate codes
            name = ""; v = i
            for (d = 0; d < 4; ++d) { name = substr(digits, v % 36 + 1, 1) name; v = int(v / 36) }
            code = "P" substr(digits, p % 36 + 1, 1)
            if (p >= 36) code = "Q" substr(digits, p % 36 + 1, 1)
            printf "%10.4f %10.4f %9.3f %9.3f %6.3f %6.3f %6.3f %s\n", lon, lat,
                   ve + se * (rand() - 0.5), vn + sn * (rand() - 0.5), se, sn,
                   0.4 * rand() - 0.2, name > (dir "/vel.dat")
            printf "%s %s\n", name, code > (dir "/fix.dat")
        }
    }'
    printf '0 0\nvel.dat\nnone\nfix.dat\n' > "$1/kelvor.drv"
}

make_case "$@"
