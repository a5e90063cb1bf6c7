#!/usr/bin/env bash
# Installs the build into a scratch prefix, then builds the C example of the
# companion library against the installed headers and libraries, with the
# documented cc line and with pkg-config --static, runs both and checks the
# estimate: the true trend within its reported uncertainty, which is several
# times the white-noise one, and the flicker index recovered.
# Usage: support_install_and_link.sh <build dir> <source dir> [extra cc flags]
set -euo pipefail
build=$1
src=$2
extra=${3:-}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"
for f in lib/libnoisemod_support.a include/noisemod_support.h lib/pkgconfig/noisemod_support.pc; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

example=$src/examples/noisemod/noise_analysis.c
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -pedantic $extra "$example" -I"$prefix/include" -L"$prefix/lib" \
   -lnoisemod -lnoisemod_support -lnoisemod -llapack -lblas -lstdc++ -lm -o "$tmp/example"
"$tmp/example" >"$tmp/out"
cat "$tmp/out"

fail=0
awk '
  /^trend/          { trend = $2; sigma = $4; white = substr($10, 1) + 0 }
  /^spectral index/ { kappa = $3 }
  END {
    if (trend == "" || kappa == "") { print "missing lines"; exit 1 }
    if ((trend - 4.0) > 3 * sigma || (4.0 - trend) > 3 * sigma) { print "trend off: " trend " +/- " sigma; exit 1 }
    if (sigma < 3 * white) { print "coloured-noise sigma " sigma " not above white " white; exit 1 }
    if (kappa < -1.5 || kappa > -0.5) { print "index off: " kappa; exit 1 }
  }' "$tmp/out" || fail=1

if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  # shellcheck disable=SC2046,SC2086
  cc -std=c99 $extra "$example" $(pkg-config --static --cflags --libs noisemod_support) -o "$tmp/example_pc"
  cmp -s "$tmp/out" <("$tmp/example_pc") || { echo "pkg-config build differs"; fail=1; }
fi

exit $fail
