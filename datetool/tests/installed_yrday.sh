#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed yrday:
# exact output bytes and exit status of each mode and of the usage text.
# Usage: installed_yrday.sh <build dir>
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log"
yrday=$tmp/prefix/bin/yrday
[ -x "$yrday" ] || { echo "not installed: bin/yrday"; exit 1; }

fail=0
check() {  # check <expected status> <expected stdout, printf format> <args...>
  local status=$1 expected=$2
  shift 2
  local got=0
  "$yrday" "$@" >"$tmp/out" 2>"$tmp/err" || got=$?
  printf "$expected" >"$tmp/expected"
  if [ "$got" != "$status" ] || ! cmp -s "$tmp/out" "$tmp/expected"; then
    echo "yrday $*: status $got (expected $status), output:"
    od -c "$tmp/out"
    fail=1
  fi
}
check 0 ' 8 01 05\n' 08jan05
check 0 ' 2008 02 29\n ' 2008 60
check 0 ' 08jan05  005 1460 6     252763200.00\n' 2008 1 5
check 0 ' 02-JAN-2008  08-JAN-2008  26-DEC-2007  15-JAN-2008  \n' 2008 1 5 3 10
check 1 " Usage : year month day tp_window pv_window \n Usage : year month day \n Usage : year yrday \n Usage : yymmmdd \n Give 'em a try \n"
[ "$fail" = 0 ] && echo "installed yrday: all modes give the expected bytes"
exit $fail
