#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds a small C program
# against it as a user outside the toolbox would: once with find_package
# (the CMake package geodesy_toolbox) and once with pkg-config. Both must
# link, run and print the known results and the toolbox version.
# A second program, with its own julian_to_gregorian and yyddd_to_gregorian,
# links toolbox::timeconv alone. The three again on the shared targets
# toolbox::<name>_shared, run without LD_LIBRARY_PATH (CMake's run path).
# Arguments: see testsupport/postinstall.sh.
source "$(dirname "$0")/../../testsupport/postinstall.sh"
here=$(cd "$(dirname "$0")" && pwd)

install_into_prefix
require_installed "$libdir/cmake/geodesy_toolbox/geodesy_toolboxConfig.cmake" \
                  "$libdir/cmake/geodesy_toolbox/geodesy_toolboxConfigVersion.cmake" \
                  "$libdir/cmake/geodesy_toolbox/geodesy_toolboxTargets.cmake"

printf '%s\n' "versions $version $version 3.1.1" "gps 1460 6 mjd 54470.50" \
  "date 2008-01-05 12:00:00.000" "whittle -7.158883 1.414214" >"$tmp/expected"
check_output() {  # check_output <how> <program> [expected file]
  "$2" >"$tmp/$1.out" || fail "$1: the program exits with status $?"
  diff -u "${3:-$tmp/expected}" "$tmp/$1.out" || fail "$1: output differs"
}

# find_package: a fresh project that only knows the prefix.
"$cmake" -S "$here/consumer" -B "$tmp/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DEXPECTED_VERSION="$version" -DOWN_ROUTINES_SOURCE="$src/examples/timeconv/own_routines.c" \
  -DNOISE_ANALYSIS_SOURCE="$src/examples/noisemod/noise_analysis.c" \
  -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$tmp/configure.log" 2>&1 ||
  { cat "$tmp/configure.log"; fail "find_package: the consumer project does not configure"; }
"$cmake" --build "$tmp/cmake-build" >"$tmp/build.log" 2>&1 ||
  { cat "$tmp/build.log"; fail "find_package: the consumer does not build"; }
check_output find_package "$tmp/cmake-build/consumer"
check_output find_package_own_routines "$tmp/cmake-build/own_routines" \
  "$src/examples/timeconv/own_routines.expected"
"$tmp/cmake-build/noise_analysis" >"$tmp/noise_analysis.out" ||
  fail "find_package: the noise analysis on toolbox::noisemod_support exits with status $?"
grep -q 'trend' "$tmp/noise_analysis.out" ||
  fail "find_package: the noise analysis printed no trend"
# The shared targets: the same results, from the shared libraries.
LD_LIBRARY_PATH= check_output find_package_shared "$tmp/cmake-build/consumer_shared"
LD_LIBRARY_PATH= check_output find_package_own_routines_shared "$tmp/cmake-build/own_routines_shared" \
  "$src/examples/timeconv/own_routines.expected"
LD_LIBRARY_PATH= "$tmp/cmake-build/noise_analysis_shared" >"$tmp/noise_analysis_shared.out" ||
  fail "find_package: the noise analysis on toolbox::noisemod_support_shared exits with status $?"
cmp -s "$tmp/noise_analysis.out" "$tmp/noise_analysis_shared.out" ||
  fail "find_package: the shared noise analysis differs from the static one"
readelf -d "$tmp/cmake-build/consumer_shared" | grep -q 'NEEDED.*libtimeconv\.so\.' ||
  fail "find_package: consumer_shared does not need libtimeconv.so"

# pkg-config: the documented line, and the version of every .pc file.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
for pc in timeconv timeconv_support noisemod; do
  got=$(pkg-config --modversion "$pc") || fail "pkg-config does not find $pc"
  [ "$got" = "$version" ] || fail "$pc.pc: version $got, expected $version"
done
# shellcheck disable=SC2046,SC2086
"$cc" $flags "$here/consumer/consumer.c" $(pkg-config --cflags --libs timeconv_support noisemod) \
  -o "$tmp/consumer_pc" || fail "pkg-config: the consumer does not compile and link"
check_output pkg-config "$tmp/consumer_pc"

finish "find_package and pkg-config consumers built and gave the expected output"
