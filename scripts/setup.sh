#!/usr/bin/env bash
# Installs the Debian packages the toolbox needs to build and test, if any is
# missing. Does nothing when all are present. Needs root (or sudo) to install.
set -euo pipefail

packages=(
  cmake make gcc g++ pkg-config      # compilers and build tools
  liblapack-dev libblas-dev          # linear algebra for kelvor
  libgtest-dev                       # unit tests
  libbenchmark-dev                   # benchmarks (not run by the tests)
  liberfa-dev                        # independent reference for the timeconv tests
  liblapacke-dev                     # LAPACK C header: noisemod header compatibility test
  time                               # /usr/bin/time: peak memory in the benchmark scripts
  man-db                             # man: the test that renders the installed manual pages
  gmt gmt-gshhg-low ghostscript      # kelvor-maps: GMT, its coastlines, and PNG/PDF output
  clang-14 libclang-rt-14-dev        # fuzz targets: clang with libFuzzer and the sanitizers
  libkissfft-dev                     # FFT (BSD-3-Clause) of libnoisemod_support and noisefit
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
