#!/usr/bin/env bash
# Builds the Debian package shijuan_VERSION_ARCH.deb into ${BUILD_DIR:-build}; install it with
#   apt install ./build/shijuan_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/install-deps.sh
scripts/build.sh --target shijuan shijuan-bank sample_bank
(cd "$BUILD_DIR" && cpack -G DEB)
ls "$BUILD_DIR"/shijuan_*.deb
