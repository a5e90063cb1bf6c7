# Sourced (bash) by every test of what an install delivers. CTest runs each
# such script through toolbox_postinstall_test (cmake/toolbox.cmake) with the
# same arguments:
#   <build dir> <source dir> <toolbox version> <cmake> <libdir> <cc> [cc flags]
# (cc flags: the sanitizer runtime of a sanitizer build, else empty). After
# sourcing, the script has them as $build $src $version $cmake $libdir $cc
# $flags, a scratch folder $tmp removed at exit, the install prefix
# $prefix=$tmp/prefix (its library folder first on LD_LIBRARY_PATH), and:
#   fail <text>                  "<script>: <text>" on standard error, status 1
#   bad <text>                   the same line; the script goes on, and ends
#                                with status 1 at finish
#   install_into_prefix [component]  cmake --install into $prefix
#   require_installed <path...>  each path (relative to $prefix) is a file
#   finish <text>                status 1 after any bad, else
#                                "<script>: <text>" and status 0
set -euo pipefail

test_name=$(basename "$0" .sh)

fail() { echo "$test_name: $*" >&2; exit 1; }

if [ $# -lt 6 ]; then
  fail "usage: $test_name.sh <build dir> <source dir> <toolbox version> <cmake> <libdir> <cc> [cc flags]"
fi
build=$1 src=$2 version=$3 cmake=$4 libdir=$5 cc=$6 flags=${7:-}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
# As the README's install section has it: programs linked with the shared
# libraries find them in the prefix.
export LD_LIBRARY_PATH="$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

failed=0
bad() { echo "$test_name: $*" >&2; failed=1; }

install_into_prefix() {  # install_into_prefix [component]
  if [ $# -gt 0 ]; then
    "$cmake" --install "$build" --prefix "$prefix" --component "$1" >"$tmp/install.log" 2>&1 ||
      { cat "$tmp/install.log" >&2; fail "cmake --install of the component $1 failed"; }
  else
    "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
      { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
  fi
}

require_installed() {  # require_installed <path relative to $prefix...>
  local f
  for f in "$@"; do
    [ -f "$prefix/$f" ] || fail "not installed: $f"
  done
}

finish() {  # finish <summary of what passed>
  [ "$failed" = 0 ] || exit 1
  echo "$test_name: $*"
  exit 0
}
