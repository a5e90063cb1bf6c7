#!/usr/bin/env bash
# Builds the toolbox twice and runs the whole test suite on each build:
#   build/release   optimised, as installed
#   build/sanitize  with AddressSanitizer and UndefinedBehaviorSanitizer,
#                   stopping at the first report
# and in between builds and installs the programs and libraries without the
# tests (build/notests); then runs the fuzz targets for 40 s each under the
# same sanitizers
# (scripts/fuzz.sh, build/fuzz), failing on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== release build"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== build without the test packages, installed from a fresh build folder"
# Programs and libraries with only the compiler, CMake, LAPACK and BLAS:
# GoogleTest and Google Benchmark are made unfindable, ERFA and the LAPACK C
# header are looked up only by the tests. The folder starts empty, so the
# install proves that it needs nothing built beforehand but `all`.
rm -rf build/notests
cmake -S . -B build/notests -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
      --no-warn-unused-cli >/dev/null
cmake --build build/notests -j "$jobs" >/dev/null
cmake --install build/notests --prefix build/notests/prefix >/dev/null
for f in bin/kelvor bin/yrday bin/duosig include/timeconv.h include/timeseries.h \
         share/man/man1/kelvor.1 lib/cmake/geodesy_toolbox/geodesy_toolboxConfig.cmake; do
  [ -f "build/notests/prefix/$f" ] || { echo "not installed from build/notests: $f" >&2; exit 1; }
done
build/notests/prefix/bin/kelvor --version

echo "== sanitizer build"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLBOX_SANITIZE=ON \
      -DTOOLBOX_BENCHMARKS=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

echo "== fuzz targets"
scripts/fuzz.sh 40
