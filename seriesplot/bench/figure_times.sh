#!/usr/bin/env bash
# Time of the figures, from the top of a built tree:
#
#   seriesplot/bench/figure_times.sh [BUILD_DIR [RUNS]]
#
# 1. One component: noisefit on USUD east (../shared/data/gnss-series, with
#    the Tohoku offset and a logarithmic transient; the shipped synthetic
#    series when the real one is missing), without and with --plot (PNG).
#    The difference is the time of one figure.
# 2. A network: velfield on the shipped network (examples/velfield, 36
#    stations), without and with --plots (a PNG of the three components per
#    station), at every core. The difference is what --plots adds.
#
# hyperfine runs each command RUNS times (default 5) after one warm-up.
# The machine's load at the start and at the end is printed: the figures
# are GMT processes, which other work on the machine slows as much as the
# fits.
set -euo pipefail

build=${1:-build/release}
runs=${2:-5}
bin=$(cd "$build/bin" && pwd)
src=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v hyperfine >/dev/null || { echo "figure_times.sh: hyperfine is needed" >&2; exit 1; }

echo "cores: $(nproc); load at start: $(cut -d' ' -f1-3 /proc/loadavg)"

usud=$src/../shared/data/gnss-series/USUD.icd.final_igs08.pos.neu
if [[ -f $usud ]]; then
    args=(--component east --postseismic 2011-03-11,log,50 --outliers 5 "$usud")
else
    echo "(USUD not found: the shipped synthetic series instead)"
    args=(--offset 2014-06-15 "$src/examples/noisefit/synthetic.txt")
fi
fit="$bin/noisefit ${args[*]}"
hyperfine -N --warmup 1 --runs "$runs" --export-markdown "$work/one.md" \
    -n "noisefit" "$fit" -n "noisefit --plot" "$bin/noisefit --plot $work/fit.png ${args[*]}"

ex=$src/examples/velfield
net="--steps $ex/steps.txt --offsets $ex/offsets.txt -o $work/out $(ls "$ex"/series/*.neu | tr '\n' ' ')"
hyperfine -N --warmup 1 --runs "$runs" --export-markdown "$work/net.md" \
    -n "velfield" "$bin/velfield $net" -n "velfield --plots" "$bin/velfield --plots $net"
echo
cat "$work/one.md" "$work/net.md"
echo "figures written: $(ls "$work/out/plots" | wc -l); load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
