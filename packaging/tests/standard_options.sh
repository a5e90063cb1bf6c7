#!/usr/bin/env bash
# The standard options of the built programs: --help prints the usage on
# standard output with status 0, --version "<program> <version>" with status
# 0; kelvor and duosig refuse any other argument with the usage on standard
# error and status 2; kelvor --help leaves a working folder, driver and
# result files untouched; an unwritable standard output is an error.
# Arguments: see testsupport/postinstall.sh; the programs run from the
# build folder, not from an install.
source "$(dirname "$0")/../../testsupport/postinstall.sh"
bin=$build/bin

# run <program> <args...>: status, stdout and stderr in $status, $tmp/out, $tmp/err;
# run in the working folder $tmp/work with an empty standard input.
run() {
  local prog=$1; shift
  status=0
  (cd "$tmp/work" && "$bin/$prog" "$@" </dev/null >"$tmp/out" 2>"$tmp/err") || status=$?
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

for prog in kelvor yrday duosig; do
  run "$prog" --help
  if [ "$status" != 0 ] || [ -s "$tmp/err" ] || ! grep -q "Usage" "$tmp/out"; then
    bad "$prog --help: status $status, stderr '$(cat "$tmp/err")', stdout '$(head -2 "$tmp/out")'"
  fi
  run "$prog" --version
  if [ "$status" != 0 ] || [ -s "$tmp/err" ] || [ "$(cat "$tmp/out")" != "$prog $version" ]; then
    bad "$prog --version: status $status, stdout '$(cat "$tmp/out")'"
  fi
  # A full disk while writing the help text is an error, with a message.
  status=0
  "$bin/$prog" --help >/dev/full 2>"$tmp/err" || status=$?
  if [ "$status" != 1 ] || ! grep -q "^$prog: cannot write" "$tmp/err"; then
    bad "$prog --help >/dev/full: status $status, stderr '$(cat "$tmp/err")'"
  fi
done

# Anything else on the command line of a program without arguments.
for prog in kelvor duosig; do
  for args in "-h" "--helpx" "--help --version" "kelvor.drv" "--version x"; do
    # shellcheck disable=SC2086
    run "$prog" $args
    if [ "$status" != 2 ] || [ -s "$tmp/out" ] || ! grep -q "Usage" "$tmp/err"; then
      bad "$prog $args: status $status (expected 2), stdout '$(cat "$tmp/out")'"
    fi
  done
done
run kelvor ""
[ "$status" = 2 ] || bad "kelvor with an empty argument: status $status (expected 2)"

# Not one file of the working folder was written, created or removed.
snapshot >"$tmp/after"
diff -u "$tmp/before" "$tmp/after" || bad "kelvor changed its working folder"

# yrday: --help and --version only as the sole argument; other numbers of
# arguments keep their meaning.
run yrday 2008 --help
printf ' 2007 12 31\n ' >"$tmp/expected"
[ "$status" = 0 ] && cmp -s "$tmp/out" "$tmp/expected" ||
  bad "yrday 2008 --help: status $status, stdout '$(cat "$tmp/out")'"
run yrday 08jan05
[ "$status" = 0 ] && [ "$(cat "$tmp/out")" = " 8 01 05" ] || bad "yrday 08jan05: '$(cat "$tmp/out")'"

finish "all programs follow the conventions"
