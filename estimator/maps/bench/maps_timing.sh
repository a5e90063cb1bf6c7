#!/usr/bin/env bash
# Wall time of kelvor-maps (three PNG maps) on the shipped example (32
# sites, 3 plates), on the 518 sites of the ITRF2020 plate motion model when
# ../shared/data/itrf2020-pmm is there, and on a run of 2750 sites, all
# fixed, on 16 plates (velocities from one random rotation per plate plus
# noise). Runs the built programs in a temporary folder; kelvor itself is
# not timed.
# Usage: estimator/maps/bench/maps_timing.sh [build/release/bin]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
bin=$(realpath "${1:-$root/build/release/bin}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

time_maps() {  # folder, label
    local dir=$1 label=$2
    (cd "$dir" && "$bin/kelvor-maps" >/dev/null)  # warm-up, and a check that it works
    echo "== $label: $(wc -l < "$dir/$(sed -n 2p "$dir/kelvor.drv")") sites"
    if command -v hyperfine >/dev/null; then
        hyperfine --runs 5 --style basic "cd '$dir' && '$bin/kelvor-maps' >/dev/null" 2>&1 |
            grep -E "Time|Range"
    else
        for i in 1 2 3; do
            /usr/bin/time -f "  wall %e s" sh -c "cd '$dir' && '$bin/kelvor-maps' >/dev/null"
        done
    fi
}

mkdir "$work/example"
cp "$root/examples/kelvor/kelvor.drv" "$root/examples/kelvor/example.vel" \
   "$root/examples/kelvor/example.fix" "$work/example/"
(cd "$work/example" && "$bin/kelvor" >/dev/null)
time_maps "$work/example" "shipped example"

itrf="$root/../shared/data/itrf2020-pmm"
if [ -d "$itrf" ]; then
    mkdir "$work/itrf"
    cp "$itrf/itrf2020_pmm_noorb.vel" "$itrf/itrf2020_pmm.fix" "$work/itrf/"
    printf '0 0\nitrf2020_pmm_noorb.vel\nnone\nitrf2020_pmm.fix\n' > "$work/itrf/kelvor.drv"
    (cd "$work/itrf" && "$bin/kelvor" >/dev/null)
    time_maps "$work/itrf" "ITRF2020-PMM"
fi

mkdir "$work/big"
cd "$work/big"
awk -v n=2750 -v np=16 'BEGIN {
    srand(20240601); pi = atan2(0, -1); d2r = pi / 180; k = 6371008.0 * 1000
    for (p = 0; p < np; ++p) for (c = 0; c < 3; ++c) w[p, c] = 5e-9 * (2 * rand() - 1)
    for (i = 0; i < n; ++i) {
        p = i % np
        lon = -180 + 360 * rand(); lat = 180 / pi * atan2(2 * rand() - 1, 1)
        l = lon * d2r; f = lat * d2r
        x = cos(f) * cos(l); y = cos(f) * sin(l); z = sin(f)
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
"$bin/kelvor" >/dev/null
time_maps "$work/big" "2750 sites, 16 plates"
