#!/usr/bin/env bash
# The velfield benchmarks, from the top of a built tree:
#
#   velfield/bench/run_bench.sh [BUILD_DIR [WORK_DIR [STATIONS]]]
#
# 1. Speed: a synthetic network of STATIONS (default 1,000) stations x 10
#    years of daily positions (make_network: white + flicker noise, gaps,
#    outliers). Fits 100 of them at -j 1, then all at every core, and
#    reports the fits per second (stations, each three components) and the
#    speed-up. Target: 1,000 stations in under 30 s on 8 cores, speed-up at
#    least 0.6 x cores.
# 2. Simulation: over every station of the full run, the share of velocities
#    within 1 and 2 sigma of the truth, per component (a Gaussian estimate
#    with honest sigmas gives 68.3 % and 95.4 %).
#
# The network is written to WORK_DIR (default a temporary folder, removed at
# the end; about 255 MB for 1,000 stations).
set -euo pipefail

build=${1:-build/release}
bin=$(cd "$build/bin" && pwd)
stations=${3:-1000}
if [[ -n "${2:-}" ]]; then
    work=$2
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
cores=$(nproc)
cd "$work"

now() { date +%s.%N; }

echo "network: $stations stations x 10 years daily in $work"
"$bin/velfield_make_network" . "$stations" 10 42
head -100 list.txt >list100.txt

# CPU time (user + system) beside the wall time: on a shared machine the
# wall time and the speed-up depend on what else runs; the load average is
# printed so that a reader can judge.
if [[ -x /usr/bin/time ]]; then
    timed() { /usr/bin/time -f "%U %S" -o cpu.txt "$@"; }
else
    timed() { "$@"; echo "0 0" >cpu.txt; }
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
t0=$(now)
timed "$bin/velfield" --sites sites.txt --list list100.txt -j 1 -o run1 2>/dev/null
t1=$(now)
cpu1=$(awk '{ print $1 + $2 }' cpu.txt)
timed "$bin/velfield" --sites sites.txt --list list.txt -j "$cores" -o runall 2>/dev/null
t2=$(now)
cpuall=$(awk '{ print $1 + $2 }' cpu.txt)
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

awk -v a="$t0" -v b="$t1" -v c="$t2" -v n="$stations" -v cores="$cores" \
    -v cpu1="$cpu1" -v cpuall="$cpuall" 'BEGIN {
    one = 100 / (b - a); all = n / (c - b);
    printf "-j 1:  100 stations in %6.2f s (CPU %6.2f s): %6.2f stations/s (%6.2f component fits/s)\n", b - a, cpu1, one, 3 * one;
    printf "-j %d: %d stations in %6.2f s (CPU %6.2f s): %6.2f stations/s (%6.2f component fits/s)\n", cores, n, c - b, cpuall, all, 3 * all;
    printf "speed-up %.2f on %d cores (%.2f x cores)\n", all / one, cores, all / one / cores;
    if (cpuall > 0) printf "CPU per station: %.3f s at -j 1, %.3f s at -j %d\n", cpu1 / 100, cpuall / n, cores;
}'

# Coverage: truth.txt "SITE ve vn vu" against stations.csv
# (site,lon,lat,height,first,last,n,ve,se,vn,sn,vu,su,...).
awk -F'[ ,]' '
    FNR == NR { ve[$1] = $2; vn[$1] = $3; vu[$1] = $4; next }
    FNR == 1 { next }
    {
        n++
        split(ve[$1] " " vn[$1] " " vu[$1], t, " ")
        for (c = 0; c < 3; c++) {
            z = ($(8 + 2 * c) - t[c + 1]) / $(9 + 2 * c)
            if (z < 0) z = -z
            if (z <= 1) in1[c]++
            if (z <= 2) in2[c]++
        }
    }
    END {
        printf "coverage over %d stations (white + flicker, powerlaw model):\n", n
        printf "  component  within 1 sigma  within 2 sigma\n"
        split("east north up", name, " ")
        for (c = 0; c < 3; c++)
            printf "  %-9s  %11.1f %%  %12.1f %%\n", name[c + 1], 100 * in1[c] / n, 100 * in2[c] / n
        printf "  (Gaussian:       68.3 %%        95.4 %%)\n"
    }' truth.txt runall/stations.csv
