#!/usr/bin/env bash
# Runs the frame pacing GUI test (every texture upload brings a new camera frame, in preview and
# while recording) again and again while stress-ng keeps every core busy, and counts the runs
# that pass: a frame uploaded twice shows first when the user-interface thread is preempted.
# Usage: bench/pacing_under_load.sh [build folder, default build/test]
# Environment: ORV_PACING_RUNS (default 50), ORV_PACING_WORKERS (stress-ng CPU workers,
# default the machine's core count).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
runs=${ORV_PACING_RUNS:-50}
workers=${ORV_PACING_WORKERS:-$(nproc)}
test_binary="$build/tests/gui_frame_pacing_test"
[ -x "$test_binary" ] || { echo "no $test_binary: build the tests first" >&2; exit 2; }
stress-ng --cpu "$workers" --timeout 0 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null || true' EXIT
passed=0
for run in $(seq "$runs"); do
  if "$test_binary" >"/tmp/pacing-run-$$.log" 2>&1; then
    passed=$((passed + 1))
  else
    echo "run $run failed:"
    grep -E "Failure|Expected|Which is|uploaded twice|redraws|new frames" "/tmp/pacing-run-$$.log" | head -8
  fi
done
rm -f "/tmp/pacing-run-$$.log"
echo "stress-ng --cpu $workers: $passed of $runs runs passed"
[ "$passed" -eq "$runs" ]
