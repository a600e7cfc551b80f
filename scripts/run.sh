#!/usr/bin/env bash
# Installs what is missing, builds, and shows the sample bank that ships with the project.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
"$BUILD_DIR/shijuan-bank" info "$BUILD_DIR/sample/data/kydata.gdb"
"$BUILD_DIR/shijuan-bank" check "$BUILD_DIR/sample/data/kydata.gdb"
