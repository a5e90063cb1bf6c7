#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (in build/fuzz), makes their seed corpora from
# the shipped examples, and runs the targets side by side for a fixed
# time each. Fails when any target reports a finding (crash, sanitizer
# report, leak, timeout, failed check); the input that caused it is kept in
# build/fuzz/findings.
# Usage: scripts/fuzz.sh [seconds per target, default 40]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-40}
root=$PWD
build=build/fuzz
targets=(reader kelvor duosig yrday noisefit maps)

san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link $san" \
      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $san" \
      -DCMAKE_EXE_LINKER_FLAGS="$san" \
      -DBUILD_TESTING=OFF -DTOOLBOX_BENCHMARKS=OFF -DTOOLBOX_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target fuzz_targets >/dev/null

# Seed corpora from the shipped examples.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{reader,kelvor,duosig,yrday,noisefit,maps} "$build"/corpus/{reader,kelvor,duosig,yrday,noisefit,maps} \
         "$build"/findings
ex=examples/kelvor
{ printf '\000'; cat "$ex/example.vel"; } >"$seeds/reader/velocities"
{ printf '\003'; cat "$ex/example.fix"; } >"$seeds/reader/fixed_sites"
{ printf '\202'; cat "$ex/kelvor.drv"; } >"$seeds/reader/driver"
{ printf '\001'; awk '{print $1, $3}' "$ex/example.vel"; } >"$seeds/reader/residuals"
{ printf '0 0\nv\np\nf\n\377'; cat "$ex/example.vel"; printf '\377'; cat "$ex/example.fix"; } \
  >"$seeds/kelvor/mode0"
{ printf '2 0\nv\np\nf\n\377'; cat "$ex/example.vel"; printf '\377\377'; cat "$ex/mode2/eurasia.pole"; } \
  >"$seeds/kelvor/mode2"
{ printf '1 1\nv\np\nf\n\377'; head -5 "$ex/example.vel"; printf '\377\377'
  printf '  -0.97  -4.35  4.32  EU ROT\n  0.000100 0.000020 -0.000010 0.000200 0.000030 0.000150 EU COVAR\n'; } \
  >"$seeds/kelvor/mode1"
{ awk '{print $1, $3}' "$ex/example.vel"; printf '\377'; awk 'NR % 2 {print $1, $4}' "$ex/example.vel"; } \
  >"$seeds/duosig/velocities"
printf '2005.0014  1.52\n2005.0041 -0.87\n2005.0068  2.10\n\3772005.0014  1.10\n2005.0068 1.75\n' \
  >"$seeds/duosig/residuals"
printf '08jan05' >"$seeds/yrday/compact"
printf '2008\00060' >"$seeds/yrday/day_of_year"
printf '2008\0001\0005' >"$seeds/yrday/calendar"
printf '2008\0001\0005\0003\00010' >"$seeds/yrday/windows"
# kelvor-maps: the velocity file and the three result files it reads, of a
# mode-2 run of the example, where the release build's kelvor is there.
kelvor=build/release/bin/kelvor
if [ -x "$kelvor" ]; then
  run=$build/seed-run
  rm -rf "$run"
  mkdir -p "$run"
  cp "$ex/example.vel" "$run/v"
  cp "$ex/mode2/eurasia.pole" "$run/p"
  printf '2 0\nv\np\nnone\n' >"$run/kelvor.drv"
  (cd "$run" && "$root/$kelvor" >/dev/null)
  { cat "$run/v"; printf '\377'; cat "$run/velcalc.out"; printf '\377'; cat "$run/rescalc.out"
    printf '\377'; cat "$run/enupole.out"; } >"$seeds/maps/mode2"
fi
# noisefit: the first 300 lines of the shipped plain series, and the heads
# of the real tenv3, pos and neu series where ../shared/data is beside the
# clone (the first byte picks the format: 1 tenv3, 2 pos, 3 neu).
{ printf '\000'; head -n 300 examples/noisefit/synthetic.txt; } >"$seeds/noisefit/plain"
series=../shared/data/gnss-series
if [ -d "$series" ]; then
  { printf '\001'; head -n 80 "$series/LHAS.tenv3"; } >"$seeds/noisefit/tenv3"
  { printf '\002'; head -n 120 "$series/P156.pbo.final_igs08.pos"; } >"$seeds/noisefit/pos"
  { printf '\003'; head -n 80 "$series/USUD.icd.final_igs08.pos.neu"; } >"$seeds/noisefit/neu"
fi
# The combination neu form (mm, days from 000, a DMS reference position),
# and lines of velfield's step list, offsets and site list.
resid=../shared/data/wnam-resid
if [ -d "$resid" ]; then
  { printf '\003'; head -n 60 "$resid/ab49CleanResid.neu"; } >"$seeds/noisefit/combination"
fi
{ printf '\000'; printf 'USUD 11MAR11 2 1097.5 292.2 9.1 ev\nP156 07JUN27 1 antenna\n'
  printf 'USUD 2011-03-11 log 20\nLHAS -268.9 29.66 3624.7\n'; } >"$seeds/noisefit/side"

# The targets side by side, each on one core.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
pids=()
for t in "${targets[@]}"; do
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$root/$build/findings/$t-" \
      "$root/$build/corpus/$t" "$root/$seeds/$t" >"$build/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz_$t.log")
    echo "fuzz_$t: no finding in ${seconds} s, ${runs:-?} executions"
  else
    echo "fuzz_$t: FINDING (log: $build/fuzz_$t.log)"
    grep -E 'ERROR|SUMMARY|fuzz check failed|runtime error' "$build/fuzz_$t.log" | head -5 || true
    status=1
  fi
done
exit $status
