#!/usr/bin/env bash
# noisefit_speed.sh: the whole noisefit process (power law with free index,
# the default) on a synthetic series of 7,300 daily epochs, before and after,
# side by side with hyperfine. "Before" is a git revision (default main),
# extracted and built in a scratch folder; "after" is the noisefit of a
# build folder (default build/release of this tree).
#
# Usage: noisemod/bench/noisefit_speed.sh [BUILD_DIR] [BEFORE_REV]
# The series comes from examples/noisefit/make_series.py stretched to
# 7,300 days (about 20 s of Python); everything lives in a scratch folder
# removed at exit.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$src/build/release}" && pwd)
before=${2:-main}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$src/examples/noisefit" "$work/series.txt" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import make_series
make_series.DAYS = 7300  # twenty years of days
sys.argv = ["make_series.py", sys.argv[2]]
make_series.main()
PY
echo "series: $(grep -vc '^#' "$work/series.txt") epochs over 7300 days"

mkdir -p "$work/before"
git -C "$src" archive "$before" | tar -x -C "$work/before"
cmake -S "$work/before" -B "$work/before-build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DTOOLBOX_BENCHMARKS=OFF >/dev/null
cmake --build "$work/before-build" --target noisefit -j4 >/dev/null
old=$(find "$work/before-build" -name noisefit -type f -perm -u+x | head -1)

hyperfine --warmup 3 --runs 40 -N --export-json "$work/times.json" \
    -n "before ($before)" "$old $work/series.txt" \
    -n "after ($build)" "$build/bin/noisefit $work/series.txt"
# Medians, the figure to compare on a shared machine.
python3 - "$work/times.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("median %7.1f ms  min %7.1f ms  %s" % (r["median"] * 1e3, r["min"] * 1e3, r["command"]))
PY
