#!/usr/bin/env bash
# The command-line convention of every installed program (the option layer
# of textio/command_line.h): --help and -h print the usage on standard
# output with status 0, --version "<program> <version>" with status 0, each
# only alone; an unknown option, a flag given a value or --help beside
# another argument is a usage error: a message line starting
# "<program>: " and the usage on standard error, nothing on standard output,
# status 2; none of these reads or writes a file of the working folder; an
# unwritable standard output is an error.
# Every program installed in bin/ is checked, so a program added later is
# covered without a change here; the few that differ are listed below.
# Arguments: see testsupport/postinstall.sh.
source "$(dirname "$0")/../../testsupport/postinstall.sh"

# Programs whose arguments are all operands (numbers and dates read
# leniently): --help, -h and --version count only as the sole argument.
operands_only=" yrday "
# Programs that take no operands at all.
no_operands=" kelvor duosig "
# Programs that must be there (any other installed program is checked too).
expected_programs="kelvor kelvor-maps yrday duosig noisefit"

install_into_prefix
bin=$prefix/bin
for prog in $expected_programs; do
  [ -x "$bin/$prog" ] || bad "not installed: bin/$prog"
done

# run <program> <args...>: status, stdout and stderr in $status, $tmp/out, $tmp/err;
# run in the working folder $tmp/work with an empty standard input.
run() {
  local prog=$1; shift
  status=0
  (cd "$tmp/work" && "$bin/$prog" "$@" </dev/null >"$tmp/out" 2>"$tmp/err") || status=$?
}

# usage_error <program> <args...>: status 2, nothing on standard output, a
# message line, then the usage on standard error.
usage_error() {
  local prog=$1; shift
  run "$prog" "$@"
  if [ "$status" != 2 ] || [ -s "$tmp/out" ] || ! head -1 "$tmp/err" | grep -q "^$prog: ." ||
    ! tail -n +2 "$tmp/err" | grep -q "Usage"; then
    bad "$prog $*: status $status (expected 2), stdout '$(head -2 "$tmp/out")', stderr '$(head -3 "$tmp/err")'"
  fi
}

mkdir "$tmp/work"
# A working folder that kelvor would run in: a driver and its inputs, and
# result files of an earlier run.
printf '0 0\nvel.dat\nnone\nfix.dat\n' >"$tmp/work/kelvor.drv"
printf '0 0 1 1 1 1 0 AAAA\n90 0 1 1 1 1 0 BBBB\n' >"$tmp/work/vel.dat"
printf 'AAAA NA\nBBBB NA\n' >"$tmp/work/fix.dat"
for f in velcalc.out rescalc.out addcalc.out enupole.out xyzpole.out; do
  echo "earlier result $f" >"$tmp/work/$f"
done
touch -d '2001-01-01 00:00:00' "$tmp/work"/*
snapshot() { (cd "$tmp/work" && ls -l --time-style=full-iso && cat ./*); }
snapshot >"$tmp/before"

count=0
for path in "$bin"/*; do
  [ -f "$path" ] && [ -x "$path" ] || continue
  prog=${path##*/}
  count=$((count + 1))
  run "$prog" --help
  if [ "$status" != 0 ] || [ -s "$tmp/err" ] || ! grep -q "Usage" "$tmp/out"; then
    bad "$prog --help: status $status, stderr '$(cat "$tmp/err")', stdout '$(head -2 "$tmp/out")'"
  fi
  cp "$tmp/out" "$tmp/help"
  run "$prog" -h
  [ "$status" = 0 ] && cmp -s "$tmp/out" "$tmp/help" || bad "$prog -h: status $status, not the --help text"
  run "$prog" --version
  if [ "$status" != 0 ] || [ -s "$tmp/err" ] || [ "$(cat "$tmp/out")" != "$prog $version" ]; then
    bad "$prog --version: status $status, stdout '$(cat "$tmp/out")'"
  fi
  # A full disk while writing the help text is an error, with a message.
  status=0
  (cd "$tmp/work" && "$bin/$prog" --help >/dev/full 2>"$tmp/err") || status=$?
  if [ "$status" != 1 ] || ! grep -q "^$prog: cannot write" "$tmp/err"; then
    bad "$prog --help >/dev/full: status $status, stderr '$(cat "$tmp/err")'"
  fi
  case $operands_only in *" $prog "*) continue ;; esac

  usage_error "$prog" --no-such-option
  usage_error "$prog" --no-such-option=1
  usage_error "$prog" -Z
  usage_error "$prog" --help=1
  usage_error "$prog" --help extra
  usage_error "$prog" extra --help
  usage_error "$prog" --help --version
  usage_error "$prog" --version x
  usage_error "$prog" -h --version
  case $no_operands in
    *" $prog "*)
      usage_error "$prog" kelvor.drv
      usage_error "$prog" ""
      usage_error "$prog" -- --help
      ;;
  esac
done
[ "$count" -ge 5 ] || bad "only $count programs installed in bin/"

# Not one file of the working folder was written, created or removed.
snapshot >"$tmp/after"
diff -u "$tmp/before" "$tmp/after" || bad "a program changed its working folder"

# yrday: --help and --version only as the sole argument; other numbers of
# arguments keep their meaning, and negative numbers are windows.
run yrday 2008 --help
printf ' 2007 12 31\n ' >"$tmp/expected"
[ "$status" = 0 ] && cmp -s "$tmp/out" "$tmp/expected" ||
  bad "yrday 2008 --help: status $status, stdout '$(cat "$tmp/out")'"
run yrday 08jan05
[ "$status" = 0 ] && [ "$(cat "$tmp/out")" = " 8 01 05" ] || bad "yrday 08jan05: '$(cat "$tmp/out")'"
run yrday 2008 1 5 -3 10
[ "$status" = 0 ] && [ "$(cat "$tmp/out")" = " 08-JAN-2008  02-JAN-2008  26-DEC-2007  15-JAN-2008  " ] ||
  bad "yrday 2008 1 5 -3 10: status $status, '$(cat "$tmp/out")'"

finish "all $count installed programs follow the conventions"
