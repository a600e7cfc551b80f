#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/screenshot.sh: makes data/packaging/screenshots/main-window.png, the picture of the AppStream
# metadata: the window test MainWindowScreenshot (the main window on the sample bank with a graded paper,
# offscreen) saves what it checked.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh --target gui_tests >/dev/null
mkdir -p data/packaging/screenshots
out=$PWD/data/packaging/screenshots/main-window.png
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox" \
  SJ_SCREENSHOT="$out" "$BUILD_DIR/tests/gui/gui_tests" MainWindowScreenshot >/dev/null
echo "$out"
