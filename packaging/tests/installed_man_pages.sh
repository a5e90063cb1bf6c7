#!/usr/bin/env bash
# Installs the build into a scratch prefix and renders every manual page
# installed under share/man with man -l: each must render without a
# warning, and the pages of the toolbox's libraries and of every installed
# program must be there.
# Arguments: see testsupport/postinstall.sh.
source "$(dirname "$0")/../../testsupport/postinstall.sh"

install_into_prefix

for page in man1/kelvor.1 man1/yrday.1 man1/duosig.1 man3/timeconv.3 man3/noisemod.3; do
  [ -f "$prefix/share/man/$page" ] || bad "not installed: share/man/$page"
done

# Every installed program has its page in section 1.
for prog in "$prefix"/bin/*; do
  [ -f "$prog" ] || continue
  name=${prog##*/}
  [ -f "$prefix/share/man/man1/$name.1" ] || bad "no manual page for bin/$name"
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
    bad "$name: title line .TH $title does not match the file name"
  fi
  # One header form on every page: the date as YYYY-MM-DD, then the source
  # and the name of the manual.
  header=$(awk '$1 == ".TH" { print; exit }' "$page")
  re='^\.TH [^ ]+ [1-9] [0-9]{4}-[0-9]{2}-[0-9]{2} "geodesy toolbox" "Geodesy toolbox manual"$'
  [[ $header =~ $re ]] || bad "$name: header '$header' is not of the form '.TH NAME S YYYY-MM-DD \"geodesy toolbox\" \"Geodesy toolbox manual\"'"
  if ! MANWIDTH=80 LC_ALL=C.UTF-8 man -l --warnings "$page" >"$tmp/out" 2>"$tmp/err"; then
    cat "$tmp/err" >&2; bad "$name: man -l fails"
  elif [ -s "$tmp/err" ]; then
    cat "$tmp/err" >&2; bad "$name: man -l warns"
  elif [ "$(wc -l <"$tmp/out")" -lt 10 ]; then
    bad "$name: renders to less than 10 lines"
  fi
done
[ "$count" -gt 0 ] || bad "no manual page installed"

# Facts the pages must state, and statements that are no longer true:
# <page> <"has" or "not"> <extended regular expression on the rendered text>.
while read -r page how re; do
  [ -f "$prefix/share/man/$page" ] || continue
  MANWIDTH=2000 LC_ALL=C.UTF-8 man -l "$prefix/share/man/$page" 2>/dev/null | tr -s ' ' >"$tmp/text"
  if [ "$how" = has ] && ! grep -Eq "$re" "$tmp/text"; then
    bad "$page does not say: $re"
  elif [ "$how" = not ] && grep -Eq "$re" "$tmp/text"; then
    bad "$page still says: $(grep -Eo ".{0,30}$re.{0,30}" "$tmp/text" | head -1)"
  fi
done <<'EOF'
man1/kelvor.1 not (Up to|at most) 2750
man1/kelvor.1 has no fixed limit on the number of sites
man1/kelvor.1 has line whose first non-blank character is # is a comment
man1/kelvor.1 has square of its inverse 2.2 velocity covariance
man1/yrday.1 not compact date[^.]*decimal year
EOF
finish "$count pages render without warnings"
