#!/usr/bin/env bash
# Installs the timeconv component of a build into a scratch prefix, then
# builds and runs the plain C examples against the installed header and
# archives with the documented cc lines (and with pkg-config), comparing
# their output with the expected files beside them.
# Arguments: see testsupport/postinstall.sh.
source "$(dirname "$0")/../../testsupport/postinstall.sh"
examples=$src/examples/timeconv

install_into_prefix timeconv
require_installed include/timeconv.h "$libdir/libtimeconv.a" "$libdir/libtimeconv_support.a" \
                  "$libdir/pkgconfig/timeconv.pc"

# The archives need no C++ runtime: no C++ symbol is referenced.
if nm -u "$prefix/$libdir/libtimeconv.a" "$prefix/$libdir/libtimeconv_support.a" |
        grep -E '_Z|__cxa|__gxx' >/dev/null; then
    fail "the installed archives reference the C++ runtime"
fi

run() {  # run <name> <expected file> <cc arguments...>
    name=$1 expected=$2
    shift 2
    # $flags holds the sanitizer options of a sanitizer build, split on blanks.
    # shellcheck disable=SC2086
    "$cc" $flags "$@" -o "$tmp/$name" || fail "$name: does not compile and link"
    "$tmp/$name" >"$tmp/$name.out" || fail "$name: exit status $?"
    diff -u "$expected" "$tmp/$name.out" || fail "$name: output differs from $expected"
}

inc="-I$prefix/include"
lib="-L$prefix/$libdir"

# shellcheck disable=SC2086
run example "$examples/timeconv_example.expected" \
    "$examples/timeconv_example.c" $inc $lib -ltimeconv -ltimeconv_support -lm

PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
export PKG_CONFIG_PATH
pc=$(pkg-config --cflags --libs timeconv) || fail "pkg-config does not find timeconv"
# shellcheck disable=SC2086
run example_pkgconfig "$examples/timeconv_example.expected" \
    "$examples/timeconv_example.c" $pc -ltimeconv_support
pcs=$(pkg-config --cflags --libs timeconv_support) || fail "pkg-config does not find timeconv_support"
# shellcheck disable=SC2086
run example_pkgconfig_support "$examples/timeconv_example.expected" \
    "$examples/timeconv_example.c" $pcs

# A program with its own two routines links libtimeconv alone, and still
# uses its own when the companion library is on the line too.
# shellcheck disable=SC2086
run own_routines "$examples/own_routines.expected" \
    "$examples/own_routines.c" $inc $lib -ltimeconv -lm
# shellcheck disable=SC2086
run own_routines_with_support "$examples/own_routines.expected" \
    "$examples/own_routines.c" $inc $lib -ltimeconv -ltimeconv_support -lm

finish "all examples built and gave the expected output"
