#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "${JOBS:-2}"
# A short run of every fuzz target on its committed corpus (the long runs are done by hand: fuzz/run 600).
fuzz/run "${FUZZ_SECONDS:-3}"
