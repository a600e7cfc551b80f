#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/package.sh [--lint]: builds the Debian package shijuan_VERSION_ARCH.deb into ${BUILD_DIR:-build};
# install it with
#   apt install ./build/shijuan_*.deb
# With --lint it is then checked with lintian --pedantic: an error or a warning fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
lint=0
case ${1:-} in
"") ;;
--lint) lint=1 ;;
*)
  echo "usage: scripts/package.sh [--lint]" >&2
  exit 2
  ;;
esac
groups=(package)
if [ $lint -eq 1 ]; then groups+=(lint); fi
scripts/install-deps.sh "${groups[@]}"
# A build folder made here has no tests or benchmarks, whose libraries the package does not need.
CONFIGURE_ARGS="-DSHIJUAN_BUILD_TESTS=OFF -DSHIJUAN_BUILD_BENCH=OFF" scripts/build.sh
rm -f "$BUILD_DIR"/shijuan_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD_DIR"/shijuan_*.deb)
echo "$deb"
if [ $lint -eq 1 ]; then lintian --pedantic --fail-on error,warning "$deb"; fi
