#!/usr/bin/env bash
# CPU that a running Orvanta uses over 20 s of preview at 640 x 480 from a 30 fps test camera,
# side by side with (a) a plain gst-launch pipeline pulling the same camera at the same size
# into a fakesink and (b) an FLTK GL window redrawn 32 times a second with no camera.
# Usage: bench/preview_cpu.sh [build folder, default build/cpu-bench]   (all on one virtual display)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/cpu-bench}
seconds=${ORV_BENCH_SECONDS:-20}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvanta orvtestdevices gl_window_reference >/dev/null

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export GST_REGISTRY="$work/registry.bin"
export GST_PLUGIN_PATH="$(pwd)/$build/tests/fixtures/plugins"
export ORV_TEST_DEVICES="camera:Bench Camera=YUY2:640x480@30"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
gst-inspect-1.0 orvtestcamerasrc >/dev/null  # builds the registry before anything is timed

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Runs the command in the background, lets it settle, and prints its CPU share of one core.
measure() {
  local name=$1; shift
  (cd "$work" && exec "$@") >/dev/null 2>&1 &
  local pid=$!
  sleep 3
  if [ "$name" = "orvanta" ]; then  # select "300K": preview at 640 x 480
    local window; window=$(xdotool search --onlyvisible --name '^Orvanta$' | head -n1)
    xdotool mousemove --window "$window" 40 182 click 1
    sleep 2
  fi
  local start; start=$(cpu_ticks $pid)
  sleep "$seconds"
  local end; end=$(cpu_ticks $pid)
  kill $pid; wait $pid 2>/dev/null || true
  local hz; hz=$(getconf CLK_TCK)
  awk -v t=$((end - start)) -v hz="$hz" -v s="$seconds" -v n="$name" \
    'BEGIN { printf "%-28s %6.3f cores\n", n, t / hz / s }'
}

measure "(a) gst-launch to fakesink" gst-launch-1.0 -q orvtestcamerasrc \
  formats=YUY2:640x480@30 ! "video/x-raw,format=YUY2,width=640,height=480" ! fakesink
measure "(b) GL window at 32 fps" "$(pwd)/$build/bench/gl_window_reference"
measure "orvanta" "$(pwd)/$build/orvanta"
