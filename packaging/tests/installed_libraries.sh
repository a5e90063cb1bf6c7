#!/usr/bin/env bash
# The libraries an install delivers, shared and static: each C library is
# installed as lib<name>.a and as lib<name>.so.<version> with the SONAME
# lib<name>.so.<major> and the link lib<name>.so; programs link them both
# ways, with the documented pkg-config lines, and give the known results:
#   - shared (the default of -l): `pkg-config --libs noisemod_support`
#     without --static links the whole noise analysis, the shared library
#     bringing LAPACK and the C++ runtime itself; a program with its own
#     julian_to_gregorian and yyddd_to_gregorian links -ltimeconv and its
#     own routines are the ones used;
#   - static (-Wl,-Bstatic around the toolbox's libraries, the rest of
#     `pkg-config --static` after): the same programs, none of the toolbox's
#     shared libraries needed at run time.
# Arguments: see testsupport/postinstall.sh.
source "$(dirname "$0")/../../testsupport/postinstall.sh"

install_into_prefix
major=${version%%.*}
lib=$prefix/$libdir
export PKG_CONFIG_PATH=$lib/pkgconfig

for name in timeconv timeconv_support noisemod noisemod_support; do
  require_installed "$libdir/lib$name.a" "$libdir/lib$name.so.$version"
  [ "$(readlink "$lib/lib$name.so")" = "lib$name.so.$major" ] ||
    bad "lib$name.so links to '$(readlink "$lib/lib$name.so")', expected lib$name.so.$major"
  [ "$(readlink "$lib/lib$name.so.$major")" = "lib$name.so.$version" ] ||
    bad "lib$name.so.$major links to '$(readlink "$lib/lib$name.so.$major")'"
  soname=$(readelf -d "$lib/lib$name.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$name.so.$major" ] || bad "lib$name.so.$version: SONAME '$soname'"
done

# needed <program>: the shared libraries it needs, one a line.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

noise=$src/examples/noisemod/noise_analysis.c
own=$src/examples/timeconv/own_routines.c

# Shared, with pkg-config's Libs alone.
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 $flags "$noise" $(pkg-config --cflags --libs noisemod_support) -o "$tmp/noise_shared" ||
  fail "shared: noise_analysis.c does not link with pkg-config --libs noisemod_support"
needed "$tmp/noise_shared" | grep -qx "libnoisemod_support.so.$major" ||
  bad "shared: noise_analysis does not need libnoisemod_support.so.$major"
"$tmp/noise_shared" >"$tmp/noise_shared.out" || fail "shared: noise_analysis exits with status $?"
grep -q trend "$tmp/noise_shared.out" || bad "shared: noise_analysis printed no trend"

# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 $flags "$own" $(pkg-config --cflags --libs timeconv) -o "$tmp/own_shared" ||
  fail "shared: own_routines.c does not link with pkg-config --libs timeconv"
needed "$tmp/own_shared" | grep -qx "libtimeconv.so.$major" ||
  bad "shared: own_routines does not need libtimeconv.so.$major"
"$tmp/own_shared" >"$tmp/own_shared.out" || fail "shared: own_routines exits with status $?"
diff -u "$src/examples/timeconv/own_routines.expected" "$tmp/own_shared.out" ||
  bad "shared: the program's own routines are not the ones used"

# Static: the toolbox's libraries from their archives, the rest shared.
static_libs() {  # static_libs <module>: the toolbox's -l flags, then the others
  local all toolbox="" rest="" flag
  all=$(pkg-config --static --libs "$1")
  for flag in $all; do
    case $flag in
      -ltimeconv* | -lnoisemod*) toolbox="$toolbox $flag" ;;
      *) rest="$rest $flag" ;;
    esac
  done
  echo "-Wl,-Bstatic $toolbox -Wl,-Bdynamic $rest"
}
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 $flags "$noise" $(pkg-config --cflags noisemod_support) \
  $(static_libs noisemod_support) -o "$tmp/noise_static" ||
  fail "static: noise_analysis.c does not link: $(static_libs noisemod_support)"
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 $flags "$own" $(pkg-config --cflags timeconv) $(static_libs timeconv) \
  -o "$tmp/own_static" || fail "static: own_routines.c does not link"
for prog in noise_static own_static; do
  if needed "$tmp/$prog" | grep -q "^lib\(timeconv\|noisemod\)"; then
    bad "static: $prog needs $(needed "$tmp/$prog" | grep "^lib\(timeconv\|noisemod\)" | tr '\n' ' ')"
  fi
done
LD_LIBRARY_PATH= "$tmp/noise_static" >"$tmp/noise_static.out" ||
  fail "static: noise_analysis exits with status $?"
cmp -s "$tmp/noise_shared.out" "$tmp/noise_static.out" ||
  bad "static and shared noise_analysis differ: $(diff "$tmp/noise_shared.out" "$tmp/noise_static.out")"
LD_LIBRARY_PATH= "$tmp/own_static" >"$tmp/own_static.out" || fail "static: own_routines exits with status $?"
diff -u "$src/examples/timeconv/own_routines.expected" "$tmp/own_static.out" ||
  bad "static: own_routines output differs"

finish "4 libraries installed static and shared (SONAME lib<name>.so.$major); programs link and run both ways"
