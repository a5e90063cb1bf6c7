#!/usr/bin/env bash
# Installs the build into a scratch prefix, then compiles the C example
# against the installed header and library with the documented cc line
# (and again with pkg-config where present), runs it and checks its
# results against hand-computed values.
# Arguments: see testsupport/postinstall.sh.
source "$(dirname "$0")/../../testsupport/postinstall.sh"

install_into_prefix
require_installed "$libdir/libnoisemod.a" include/timeseries.h "$libdir/pkgconfig/noisemod.pc"

example=$src/examples/noisemod/whittle_example.c

# The documented line: C99, the installed header and library, -lm alone.
# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Wextra -pedantic $flags "$example" \
   -I"$prefix/include" -L"$prefix/$libdir" -lnoisemod -lm -o "$tmp/example" ||
  fail "whittle_example: does not compile and link"
"$tmp/example" >"$tmp/out" || fail "whittle_example: exit status $?"
cat "$tmp/out"

expect() {  # expect <description> <exact line>
  grep -qxF -- "$2" "$tmp/out" || bad "missing ($1): $2"
}
# Six quarterly epochs from 2020.0, period 1 year, offset at 2020.6 (from
# row 3 on): slope t - 2020, sin and cos of quarter turns.
expect "size" "noisemod 3.1.1: design matrix 6 x 5"
expect "row 0" "    1.0000    0.0000    0.0000    1.0000    0.0000   d = 1.00"
expect "row 1" "    1.0000    0.2500    1.0000    0.0000    0.0000   d = 3.50"
expect "row 3" "    1.0000    0.7500   -1.0000    0.0000    1.0000   d = 7.50"
expect "row 5" "    1.0000    1.2500    1.0000    0.0000    1.0000   d = 9.50"
# P = 4/f: index -1, scale 2, log-likelihood -(4 ln 4 - 6 ln 2 + 4) = -(4 + 2 ln 2).
expect "search" "spectral index -1.00, scale 2.000000, log-likelihood -5.386294"
expect "result" "fitted index -1.00, kernel MLE -5.386294"

# The short example of the README: four epochs an eighth of a year apart,
# and P = 2 * Pfull at three points: scale sqrt(2), log-likelihood
# -(3 ln 2 + ln 8 + 3) = -(6 ln 2 + 3).
short=$src/examples/noisemod/design_and_whittle.c
# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Wextra -pedantic $flags "$short" \
   -I"$prefix/include" -L"$prefix/$libdir" -lnoisemod -lm -o "$tmp/short" ||
  fail "design_and_whittle: does not compile and link"
"$tmp/short" >"$tmp/out" || fail "design_and_whittle: exit status $?"
cat "$tmp/out"
expect "short: labels" "INTER  : SLOPE  : SIN    : COS    : "
expect "short: row 1" "   1.0000   0.1250   0.7071   0.7071   d = 3.5"
expect "short: row 3" "   1.0000   0.6250  -0.7071  -0.7071   d = 7.5"
expect "short: Whittle" "Whittle log-likelihood -7.158883, scale 1.414214"
"$tmp/example" >"$tmp/out"

if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
  # The package carries the toolbox version; the version table keeps its own.
  [ "$(pkg-config --modversion noisemod)" = "$version" ] || bad "pkg-config version"
  # shellcheck disable=SC2046,SC2086
  "$cc" -std=c99 $flags "$example" $(pkg-config --cflags --libs noisemod) -o "$tmp/example_pc" ||
    fail "pkg-config: whittle_example does not compile and link"
  cmp -s "$tmp/out" <("$tmp/example_pc") || bad "pkg-config build differs"
fi

finish "the examples built against the install gave the expected results"
