#!/usr/bin/env bash
# Installs the build into a scratch prefix and renders every manual page
# installed under share/man with man -l: each must render without a
# warning, and the pages of the toolbox's libraries and of every installed
# program must be there.
# Usage: installed_man_pages.sh <build dir> <cmake>
set -euo pipefail
build=$1 cmake=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log"

fail=0
for page in man1/kelvor.1 man1/yrday.1 man1/duosig.1 man3/timeconv.3 man3/noisemod.3; do
  [ -f "$prefix/share/man/$page" ] || { echo "not installed: share/man/$page"; fail=1; }
done

# Every installed program has its page in section 1.
for prog in "$prefix"/bin/*; do
  [ -f "$prog" ] || continue
  name=${prog##*/}
  [ -f "$prefix/share/man/man1/$name.1" ] || { echo "no manual page for bin/$name"; fail=1; }
done

count=0
for page in "$prefix"/share/man/man*/*; do
  [ -f "$page" ] || continue
  count=$((count + 1))
  name=${page##*/}
  # The title line names the page and its section as the file name does.
  section=${name##*.}
  title=$(awk '$1 == ".TH" { print $2, $3; exit }' "$page")
  if [ "$title" != "$(printf '%s' "${name%.*}" | tr '[:lower:]' '[:upper:]') $section" ]; then
    echo "$name: title line .TH $title does not match the file name"
    fail=1
  fi
  if ! MANWIDTH=80 LC_ALL=C.UTF-8 man -l --warnings "$page" >"$tmp/out" 2>"$tmp/err"; then
    echo "$name: man -l fails"; cat "$tmp/err"; fail=1
  elif [ -s "$tmp/err" ]; then
    echo "$name: warnings:"; cat "$tmp/err"; fail=1
  elif [ "$(wc -l <"$tmp/out")" -lt 10 ]; then
    echo "$name: renders to less than 10 lines"; fail=1
  fi
done
[ "$count" -gt 0 ] || { echo "no manual page installed"; fail=1; }
[ "$fail" = 0 ] && echo "installed_man_pages: $count pages render without warnings"
exit $fail
