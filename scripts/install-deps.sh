#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/install-deps.sh [GROUP...]: installs the Debian 12 packages of the named groups (all of them when
# none is named); skips the work when everything is present. Each script names the groups it uses:
#   build    compiler, CMake, the libraries the programs link, and what the reader needs to run
#   test     the test and benchmark libraries, the validators and readers the tests call (with build, fuzz)
#   fuzz     clang with libFuzzer and the sanitizers, and the libraries of the parsers (fuzz/run)
#   package  the package's own tools: dpkg-shlibdeps for its dependencies (with build)
#   lint     lintian, which checks the built package (scripts/package.sh --lint)
set -euo pipefail
build=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libsqlcipher-dev nettle-dev zlib1g-dev libyaml-cpp-dev libpq-dev libquazip1-qt6-dev
  qt6-webengine-dev qt6-charts-dev
  libqt6webenginecore6-bin fonts-noto-cjk qt6-translations-l10n
)
fuzz=(cmake ninja-build qt6-base-dev zlib1g-dev libyaml-cpp-dev clang libclang-rt-14-dev llvm)
test=(
  "${build[@]}" "${fuzz[@]}"
  python3 libgtest-dev libgmock-dev libbenchmark-dev
  desktop-file-utils appstream python3-xlrd
  postgresql openssl
)
package=("${build[@]}" dpkg-dev)
lint=(lintian)

groups=("$@")
if [ ${#groups[@]} -eq 0 ]; then groups=(build test fuzz package lint); fi
packages=()
for g in "${groups[@]}"; do
  case $g in
  build) packages+=("${build[@]}") ;;
  test) packages+=("${test[@]}") ;;
  fuzz) packages+=("${fuzz[@]}") ;;
  package) packages+=("${package[@]}") ;;
  lint) packages+=("${lint[@]}") ;;
  *)
    echo "usage: scripts/install-deps.sh [build|test|fuzz|package|lint]..." >&2
    exit 2
    ;;
  esac
done
missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
