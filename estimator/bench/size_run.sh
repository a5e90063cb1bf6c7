#!/usr/bin/env bash
# Wall time, peak memory and time per written record of estimating runs of
# kelvor at three sizes, measured side by side in one run:
#   2750 sites, all fixed, on 16 plates      (the old capacity)
#   25000 sites, all fixed, on 50 plates     (1.25 million records a site file)
#   100000 sites, all fixed, on 16 plates    (1.6 million records a site file)
# Velocities come from one random rotation per plate plus noise. Each size
# is run REPS times (default 5), the sizes taking turns; the table shows the
# fastest and the median wall time, the largest peak resident memory, and
# the time per record written to the five result files (site records and
# pole records) from the fastest run, the one least disturbed by other work
# on a shared machine. Runs in a temporary folder.
# Usage: estimator/bench/size_run.sh [path/to/kelvor] [reps]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kelvor=$(realpath -m "${1:-$here/../../build/release/bin/kelvor}")
reps=${2:-5}
[ -x "$kelvor" ] || { echo "size_run: no program at $kelvor (build first: scripts/example.sh)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "size_run: needs /usr/bin/time for the peak memory (Debian package time; scripts/setup.sh installs it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sizes=("2750 16" "25000 50" "100000 16")
for s in "${sizes[@]}"; do
    set -- $s
    "$here/make_case.sh" "$work/$1x$2" "$1" "$2"
done

echo "kelvor: $kelvor"
echo "machine: $(nproc) cores, $(uname -r); $reps runs of each size, sizes taking turns"
for r in $(seq "$reps"); do
    for s in "${sizes[@]}"; do
        set -- $s
        d="$work/$1x$2"
        # Wall time from the shell's microsecond clock (time -v rounds it
        # to 0.01 s), peak memory from time -v.
        t0=$EPOCHREALTIME
        (cd "$d" && /usr/bin/time -v "$kelvor" > console.txt 2> time.txt) ||
            { cat "$d/time.txt"; echo "size_run: the run of $1 x $2 failed (exit status above)" >&2; exit 1; }
        t1=$EPOCHREALTIME
        wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
        rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$d/time.txt")
        echo "$wall $rss" >> "$d/runs.txt"
    done
done

printf '\n%-16s %10s %10s %10s %9s %10s %7s %s\n' "sites x plates" "records" "min s" "median s" \
    "peak MB" "us/record" "ratio" "chi2/dof"
base=""
for s in "${sizes[@]}"; do
    set -- $s
    d="$work/$1x$2"
    # Records written to the five result files: three site files, and two
    # POLE + ROT + COVAR per plate and per ordered pair of plates.
    records=$(cat "$d"/velcalc.out "$d"/rescalc.out "$d"/addcalc.out "$d"/enupole.out \
                  "$d"/xyzpole.out | wc -l)
    read -r min med rss < <(sort -n "$d/runs.txt" | awk '
        { w[NR] = $1; if ($2 > m) m = $2 }
        END { print w[1], (NR % 2 ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2), m }')
    per=$(awk -v t="$min" -v n="$records" 'BEGIN { printf "%.3f", 1e6 * t / n }')
    [ -z "$base" ] && base=$per
    ratio=$(awk -v a="$per" -v b="$base" 'BEGIN { printf "%.2f", a / b }')
    chi=$(awk '/CHI\^2\/dof/ {print $3; exit}' "$d/console.txt")
    printf '%-16s %10d %10.3f %10.3f %9.1f %10s %7s %s\n' "$1 x $2" "$records" "$min" "$med" \
        "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$per" "$ratio" "$chi"
done
echo "(us/record from the fastest run; ratio: time per record against the first size)"
