#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed yrday:
# exact output bytes and exit status of each mode and of the usage text.
# Arguments: see testsupport/postinstall.sh.
source "$(dirname "$0")/../../testsupport/postinstall.sh"

install_into_prefix
yrday=$prefix/bin/yrday
[ -x "$yrday" ] || fail "not installed: bin/yrday"

check() {  # check <expected status> <expected stdout, printf format> <args...>
  local status=$1 expected=$2
  shift 2
  local got=0
  "$yrday" "$@" >"$tmp/out" 2>"$tmp/err" || got=$?
  # shellcheck disable=SC2059
  printf "$expected" >"$tmp/expected"
  if [ "$got" != "$status" ] || ! cmp -s "$tmp/out" "$tmp/expected"; then
    bad "yrday $*: status $got (expected $status), output:"
    od -c "$tmp/out" >&2
  fi
}
check 0 ' 8 01 05\n' 08jan05
check 0 ' 2008 02 29\n ' 2008 60
check 0 ' 08jan05  005 1460 6     252763200.00\n' 2008 1 5
check 0 ' 02-JAN-2008  08-JAN-2008  26-DEC-2007  15-JAN-2008  \n' 2008 1 5 3 10
check 1 " Usage : year month day tp_window pv_window \n Usage : year month day \n Usage : year yrday \n Usage : yymmmdd \n Give 'em a try \n"
finish "all modes give the expected bytes"
