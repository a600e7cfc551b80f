#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/tamper.sh [FLIPS]: the bank-tampering test with FLIPS flipped variants (default 2000) besides the
# cut ones: the reader's start-up and `shijuan-bank check/info` on each must end with a message.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh --target app_tests shijuan-bank >/dev/null
SHIJUAN_TAMPER_VARIANTS=${1:-2000} "$BUILD_DIR/tests/app_tests" --gtest_filter='BankTampering.*'
