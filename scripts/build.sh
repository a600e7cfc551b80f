#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds everything (incremental) in ${BUILD_DIR:-build}. A new build folder is configured
# with the CMake options in ${CONFIGURE_ARGS} besides the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  launcher=()
  # A compiler cache, where one is installed, shares work between checkouts; CI has none.
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  # shellcheck disable=SC2086 # CONFIGURE_ARGS is a list of options
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" ${CONFIGURE_ARGS:-}
fi
cmake --build "$BUILD_DIR" -j "${JOBS:-2}" "$@"
