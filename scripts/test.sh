#!/usr/bin/env bash
# Builds the toolbox twice and runs the whole test suite on each build:
#   build/release   optimised, as installed
#   build/sanitize  with AddressSanitizer and UndefinedBehaviorSanitizer,
#                   stopping at the first report
# then runs the fuzz targets for 40 s each under the same sanitizers
# (scripts/fuzz.sh, build/fuzz), failing on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== release build"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== sanitizer build"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLBOX_SANITIZE=ON \
      -DTOOLBOX_BENCHMARKS=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

echo "== fuzz targets"
scripts/fuzz.sh 40
