#!/usr/bin/env bash
# CPU that a running Orvanta uses over 20 s of preview at 640 x 480 from a 30 fps test camera,
# side by side with (a) a plain gst-launch pipeline pulling the same camera at the same size
# into a fakesink and (b) an FLTK GL window redrawn 32 times a second with no camera.
# Usage: bench/preview_cpu.sh [build folder, default build/cpu-bench]   (all on one virtual display)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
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

# All three run at the same time and are measured over the same window, so that whatever else
# the machine does weighs on each alike.
(cd "$work" && exec gst-launch-1.0 -q orvtestcamerasrc formats=YUY2:640x480@30 \
  ! "video/x-raw,format=YUY2,width=640,height=480" ! fakesink) >/dev/null 2>&1 &
pipeline=$!
(cd "$work" && exec "$root/$build/bench/gl_window_reference") >/dev/null 2>&1 &
glwindow=$!
(cd "$work" && exec "$root/$build/orvanta") >/dev/null 2>&1 &
orvanta=$!
sleep 3
window=$(xdotool search --onlyvisible --name '^Orvanta$' | head -n1)
xdotool mousemove --window "$window" 40 182 click 1  # "300K": preview at 640 x 480
sleep 3

names=("(a) gst-launch to fakesink" "(b) GL window at 32 fps" "orvanta")
pids=($pipeline $glwindow $orvanta)
starts=()
for pid in "${pids[@]}"; do starts+=("$(cpu_ticks "$pid")"); done
sleep "$seconds"
hz=$(getconf CLK_TCK)
total_ab=0
for i in 0 1 2; do
  used=$(( $(cpu_ticks "${pids[$i]}") - ${starts[$i]} ))
  awk -v t="$used" -v hz="$hz" -v s="$seconds" -v n="${names[$i]}" \
    'BEGIN { printf "%-28s %6.3f cores\n", n, t / hz / s }'
  [ "$i" -lt 2 ] && total_ab=$((total_ab + used))
  [ "$i" -eq 2 ] && awk -v o="$used" -v ab="$total_ab" \
    'BEGIN { printf "%-28s %6.2f\n", "orvanta / ((a) + (b))", o / ab }'
done
kill "${pids[@]}" 2>/dev/null
wait "${pids[@]}" 2>/dev/null || true
