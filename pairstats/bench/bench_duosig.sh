#!/usr/bin/env bash
# Wall time and peak memory of duosig on two residual files of 200,000 pairs
# each with 100,000 common epochs (the second file in reverse time order).
#
# Usage: pairstats/bench/bench_duosig.sh [path/to/duosig]
#   default program: build/release/bin/duosig (build it first)
# Uses hyperfine for the wall time when it is installed, and /usr/bin/time -v
# for the peak memory (maximum resident set size).
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
prog="$(realpath -m "${1:-$root/build/release/bin/duosig}")"
[ -x "$prog" ] || { echo "bench_duosig: no program at $prog (build first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench_duosig: needs /usr/bin/time for the peak memory (Debian package time; scripts/setup.sh installs it)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Epochs in half days: the first file 0 .. 99999.5, the second 50000 ..
# 149999.5 written backwards; residuals in mm, 4 decimals.
awk 'BEGIN { srand(1); for (i = 0; i < 200000; i++)
               printf "%.1f %.4f\n", i * 0.5, 10 * (rand() - 0.5) }' > first.res
awk 'BEGIN { srand(2); for (i = 299999; i >= 100000; i--)
               printf "%.1f %.4f\n", i * 0.5, 10 * (rand() - 0.5) }' > second.res
printf 'first.res\nsecond.res\n' > names.txt

echo "== output"
"$prog" < names.txt || { echo "bench_duosig: duosig failed (status $?)" >&2; exit 1; }

if command -v hyperfine > /dev/null; then
  echo "== wall time (hyperfine)"
  hyperfine --warmup 2 --runs 10 "'$prog' < names.txt > /dev/null"
fi

echo "== /usr/bin/time -v"
/usr/bin/time -v "$prog" < names.txt 2>"$work/time.txt" >/dev/null ||
  { cat "$work/time.txt" >&2; echo "bench_duosig: the timed run failed" >&2; exit 1; }
grep -E 'Elapsed \(wall clock\)|Maximum resident set size' "$work/time.txt" ||
  { echo "bench_duosig: /usr/bin/time -v reported no wall time or peak memory" >&2; exit 1; }
