#!/usr/bin/env bash
# Time from exec to the first picture: Orvanta's first camera frame on the screen (the first
# buffer swap after a texture upload of new pixels) against a bare FLTK GL window's first
# drawing (bench/gl_window_reference, its first swap). Both carry the preloaded counter
# (tests/fixtures/upload_counter.cpp), which notes the wall-clock time of those swaps; the
# start is taken just before exec. Runs alternate between the two programs, after one
# unmeasured warm-up run of each, on a test camera (the default test devices).
#
# Each run also counts the shared libraries the program has loaded by its first picture.
#
# Usage: bench/startup_time.sh [build folder, default build/cpu-bench]
# Environment: ORV_BENCH_RUNS (measured runs of each program, default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/cpu-bench}
runs=${ORV_BENCH_RUNS:-5}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" \
  --target orvanta orvtestdevices gl_window_reference orvuploadcounter >/dev/null
counter="$root/$build/tests/fixtures/preload/liborvuploadcounter.so"

work=$(mktemp -d)
program=
xvfb=
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
export GST_REGISTRY="$work/registry.bin"
export GST_PLUGIN_PATH="$root/$build/tests/fixtures/plugins"
export ORV_TEST_DEVICES="webcam"
# shellcheck source=bench/virtual_display.sh
source "$root/bench/virtual_display.sh"
start_virtual_display "$work"
gst-inspect-1.0 orvtestcamerasrc >/dev/null  # builds the registry before anything is timed

# Counter word $1, 0 while the counter file is not there yet.
word() {
  local value
  value=$(od -An -t u8 -j $((8 * $1)) -N 8 "$work/clock" 2>/dev/null) || value=0
  echo "${value// /}"
}

# Starts $2 (with its arguments) and prints the milliseconds from exec until counter word $1
# (3: first swap, 4: first swap after a new upload) is set; waits up to 20 s.
time_to() {
  local which=$1
  shift
  rm -rf "$work/clock" "$work/run" && mkdir -p "$work/run"
  (cd "$work/run" && export ORV_START_NS="$(date +%s%N)" && echo "$ORV_START_NS" >"$work/start" &&
    ORV_UPLOAD_COUNTER="$work/clock" LD_PRELOAD="$counter" exec "$@") >/dev/null 2>&1 &
  program=$!
  local stamp=0
  for _ in $(seq 400); do
    stamp=$(word "$which")
    [ -n "$stamp" ] && [ "$stamp" != 0 ] && break
    sleep 0.05
  done
  local libraries
  libraries=$(awk '$6 ~ /\.so/ { print $6 }' "/proc/$program/maps" 2>/dev/null | sort -u | wc -l)
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  program=
  [ -n "$stamp" ] && [ "$stamp" != 0 ] || { echo "no first picture from $*" >&2; exit 1; }
  awk -v s="$(cat "$work/start")" -v e="$stamp" -v l="$libraries" \
    'BEGIN { printf "%.1f %d\n", (e - s) / 1e6, l }'
}

time_to 4 "$root/$build/orvanta" >/dev/null
time_to 3 "$root/$build/bench/gl_window_reference" >/dev/null
printf '%-4s %12s %12s %6s %10s %10s\n' run "orvanta ms" "bare GL ms" ratio "orv libs" "GL libs"
ours=()
bare=()
for run in $(seq "$runs"); do
  read -r o ol < <(time_to 4 "$root/$build/orvanta")
  read -r b bl < <(time_to 3 "$root/$build/bench/gl_window_reference")
  ours+=("$o")
  bare+=("$b")
  printf '%-4s %12s %12s %6.2f %10s %10s\n' "$run" "$o" "$b" \
    "$(awk -v o="$o" -v b="$b" 'BEGIN { print o / b }')" "$ol" "$bl"
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mo=$(median "${ours[@]}")
mb=$(median "${bare[@]}")
printf '%-4s %12s %12s %6.2f\n' median "$mo" "$mb" "$(awk -v o="$mo" -v b="$mb" 'BEGIN { print o / b }')"
echo "exec -> first picture: orvanta's first camera frame shown; the bare window's first drawing"
