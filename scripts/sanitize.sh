#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the core, the authoring tool and their tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ and runs the core and tool tests there; prints the time taken.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
scripts/install-deps.sh test
BUILD_DIR=${BUILD_DIR:-build-asan}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHIJUAN_SANITIZE=ON \
    -DSHIJUAN_BUILD_BENCH=OFF "${launcher[@]}"
fi
# Windows are not built: the core's and the tool's test programs, the tool and the sample bank.
targets=$(sed -n 's/^foreach(area \(.*\))$/\1/p' tests/CMakeLists.txt)
build_targets=(shijuan-bank sample_bank)
for a in $targets; do
  if ls tests/"$a"/*.cpp >/dev/null 2>&1; then build_targets+=("${a}_tests"); fi
done
cmake --build "$BUILD_DIR" -j "${JOBS:-2}" --target "${build_targets[@]}"
# Every finding (leaks included) stops the test.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" -L core --output-on-failure -j "${JOBS:-2}"
echo "sanitizers: core and tool tests passed in $(($(date +%s) - start)) s"
