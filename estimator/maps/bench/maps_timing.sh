#!/usr/bin/env bash
# Wall time of kelvor-maps (three PNG maps) on the shipped example (32
# sites, 3 plates), on the 518 sites of the ITRF2020 plate motion model when
# ../shared/data/itrf2020-pmm is there, on the 2576 crowded sites of the
# Zheng et al. (2017) field when ../shared/data/zheng2017 is there (its
# sites north of 50 N outside 85-112 E fixed to Eurasia; drawn thinned), and
# on a run of 2750 sites, all fixed, on 16 plates (velocities from one random rotation per plate plus
# noise). Runs the built programs in a temporary folder; kelvor itself is
# not timed.
# Usage: estimator/maps/bench/maps_timing.sh [build/release/bin]
# The shared data are looked for in ../shared/data beside the source tree,
# or in the folder TOOLBOX_DATA names.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
bin=$(realpath "${1:-$root/build/release/bin}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

time_maps() {  # folder, label
    local dir=$1 label=$2
    (cd "$dir" && "$bin/kelvor-maps" >/dev/null)  # warm-up, and a check that it works
    echo "== $label: $(grep -cv '^ *#' "$dir/$(sed -n 2p "$dir/kelvor.drv")") sites"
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

data=${TOOLBOX_DATA:-$root/../shared/data}
itrf="$data/itrf2020-pmm"
if [ -d "$itrf" ]; then
    mkdir "$work/itrf"
    cp "$itrf/itrf2020_pmm_noorb.vel" "$itrf/itrf2020_pmm.fix" "$work/itrf/"
    printf '0 0\nitrf2020_pmm_noorb.vel\nnone\nitrf2020_pmm.fix\n' > "$work/itrf/kelvor.drv"
    (cd "$work/itrf" && "$bin/kelvor" >/dev/null)
    time_maps "$work/itrf" "ITRF2020-PMM"
else
    echo "maps_timing: ITRF2020-PMM skipped: no $itrf" >&2
fi

zheng="$data/zheng2017"
if [ -d "$zheng" ]; then
    mkdir "$work/zheng"
    cp "$zheng/zheng2017_india_eurasia.vel" "$work/zheng/zheng.vel"
    awk '!/^#/ && $2 > 50 && ($1 < 85 || $1 > 112) && $8 != "TALA" {print $8, "EU"}' \
        "$work/zheng/zheng.vel" | sort -u > "$work/zheng/zheng.fix"
    printf '0 0\nzheng.vel\nnone\nzheng.fix\n' > "$work/zheng/kelvor.drv"
    (cd "$work/zheng" && "$bin/kelvor" >/dev/null)
    time_maps "$work/zheng" "Zheng et al. (2017)"
fi

"$root/estimator/bench/make_case.sh" "$work/big" 2750 16
(cd "$work/big" && "$bin/kelvor" >/dev/null)
time_maps "$work/big" "2750 sites, 16 plates"
