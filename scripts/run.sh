#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and starts the reader on the sample bank that ships with the project
# (the build puts it in <build>/sample/data/kydata.gdb). Extra arguments go to the reader, e.g. "param:...".
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
scripts/build.sh --target shijuan sample_bank
BUILD_DIR=${BUILD_DIR:-build}
# The web engine's sandbox does not run as root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec "$BUILD_DIR/shijuan" "$BUILD_DIR/sample" "$@"
