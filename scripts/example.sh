#!/usr/bin/env bash
# Installs what is missing, builds the toolbox (programs, libraries, tests),
# runs kelvor on the example that ships in examples/kelvor and draws its maps
# with kelvor-maps. The results land in build/example, the maps in
# build/example/maps.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
# Everything, as scripts/test.sh builds it: every installed target is then in
# place, so that `cmake --install build/release` works right after this script.
cmake --build build/release -j "$jobs"

run=build/example
rm -rf "$run"
mkdir -p "$run"
cp examples/kelvor/kelvor.drv examples/kelvor/*.vel examples/kelvor/*.fix "$run"/
(cd "$run" && ../release/bin/kelvor)

echo
echo "Result files of the example run, in $run:"
for f in velcalc.out rescalc.out addcalc.out enupole.out xyzpole.out; do
  printf '  %-12s %6d lines\n' "$f" "$(wc -l < "$run/$f")"
done
echo "Recovered poles (first POLE record of each plate in enupole.out: lat, lon, rate,"
echo "error-ellipse axes and azimuth, rate sigma):"
awk 'substr($0, 63, 2) != "" && substr($0, 65, 2) == "  " && NR % 2 == 1' "$run/enupole.out"
echo "Poles used to make the data (examples/kelvor/true_poles.txt):"
grep -v '^#' examples/kelvor/true_poles.txt

echo
echo "Maps of the example run (kelvor-maps):"
(cd "$run" && ../release/bin/kelvor-maps) | sed "s|^|  $run/|"
