#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/crash-test.sh RUNS: kills the real paper build and grading (tests/crash/crash_driver on the sample
# bank) with SIGKILL at a random moment, RUNS times, over one answer database; after every kill the
# databases must open and pass their integrity checks, and every grading whose score was shown must be
# there. Prints one line per failed check and a summary; exits 1 on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:?usage: scripts/crash-test.sh RUNS}
BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh --target crash_driver sample_bank >/dev/null
driver=$BUILD_DIR/tests/crash_driver
bank=$BUILD_DIR/sample/data/kydata.gdb
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
shown=$data/shown.log
: >"$shown"
failures=0
orphans=0
orphan_kills=0
in_build=0
in_grade=0
for ((i = 1; i <= runs; i++)); do
  "$driver" run "$bank" "$data" >"$data/out.log" 2>"$data/err.log" &
  pid=$!
  # Up to two seconds: several papers at most, so every moment of the cycle is hit.
  sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.3f", 0.02 + r / 32767 * 2 }')"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "run $i: the driver ended by itself: $(cat "$data/err.log")"
    failures=$((failures + 1))
    wait "$pid" || true
    continue
  fi
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  grep '^SHOWN ' "$data/out.log" >>"$shown" || true
  case "$(tail -n 1 "$data/out.log")" in
  BUILD) in_build=$((in_build + 1)) ;;
  GRADE) in_grade=$((in_grade + 1)) ;;
  esac
  result=$("$driver" check "$bank" "$data" "$shown" 2>&1) || {
    echo "run $i: $result"
    failures=$((failures + 1))
  }
  # Kills that left statistics without their score record (or the other way round).
  now=$(sed -n 's/.*orphans=\([0-9]*\).*/\1/p' <<<"$result")
  if [ "${now:-0}" -ne "$orphans" ]; then orphan_kills=$((orphan_kills + 1)); fi
  orphans=${now:-$orphans}
done
last=$("$driver" check "$bank" "$data" "$shown" 2>&1 || true)
echo "crash test: $runs runs ($in_build killed in a paper build, $in_grade in grading), $failures failed checks," \
  "$orphan_kills left statistics and score records apart; last check: $last"
[ "$failures" -eq 0 ] && [ "$orphan_kills" -eq 0 ]
