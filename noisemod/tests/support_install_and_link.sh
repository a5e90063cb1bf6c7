#!/usr/bin/env bash
# Installs the build into a scratch prefix, then builds the C example of the
# companion library against the installed headers and libraries, with the
# documented cc line and with pkg-config --static, runs both and checks the
# estimate: the true trend within its reported uncertainty, which is several
# times the white-noise one, and the flicker index recovered.
# Arguments: see testsupport/postinstall.sh.
source "$(dirname "$0")/../../testsupport/postinstall.sh"

install_into_prefix
require_installed "$libdir/libnoisemod_support.a" include/noisemod_support.h \
  "$libdir/pkgconfig/noisemod_support.pc"

example=$src/examples/noisemod/noise_analysis.c
# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Wextra -pedantic $flags "$example" -I"$prefix/include" -L"$prefix/$libdir" \
   -lnoisemod -lnoisemod_support -lnoisemod -llapack -lblas -lstdc++ -lm -o "$tmp/example" ||
  fail "noise_analysis: does not compile and link with the documented line"
"$tmp/example" >"$tmp/out" || fail "noise_analysis: exit status $?"
cat "$tmp/out"

awk '
  /^trend/          { trend = $2; sigma = $4; white = substr($10, 1) + 0 }
  /^spectral index/ { kappa = $3 }
  END {
    if (trend == "" || kappa == "") { print "missing lines"; exit 1 }
    if ((trend - 4.0) > 3 * sigma || (4.0 - trend) > 3 * sigma) { print "trend off: " trend " +/- " sigma; exit 1 }
    if (sigma < 3 * white) { print "coloured-noise sigma " sigma " not above white " white; exit 1 }
    if (kappa < -1.5 || kappa > -0.5) { print "index off: " kappa; exit 1 }
  }' "$tmp/out" >"$tmp/check" || bad "noise_analysis: $(cat "$tmp/check")"

if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
  # shellcheck disable=SC2046,SC2086
  "$cc" -std=c99 $flags "$example" $(pkg-config --static --cflags --libs noisemod_support) \
    -o "$tmp/example_pc" || fail "noise_analysis: does not link with pkg-config --static"
  cmp -s "$tmp/out" <("$tmp/example_pc") || bad "noise_analysis: the pkg-config build prints otherwise"
fi

finish "the companion's example built with the documented line and with pkg-config, estimates checked"
