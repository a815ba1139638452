#!/usr/bin/env bash
# CPU that a running Orvanta uses in preview in the "default" place, and the new camera frames
# it shows each second, at the capture sizes 100K, 300K and 2.0 MP, from a 30 fps test camera
# of 640 x 480 (which each of these sizes gets, enlarged or reduced by the program). Side by
# side with (a) a plain gst-launch pipeline pulling the same camera into a fakesink and (b) an
# FLTK GL window of 640 x 480 redrawn 32 times a second with no camera. For comparison, (c) is
# that window drawing what the program's video window draws at the capture size (the W x H
# corner of the texture, depth test on): the cost of the drawing alone. Each size is measured
# in three runs, each with all four programs started anew and measured over the same window.
#
# The camera writes each frame's number into the picture's bottom rows (frame-marks), and a
# preloaded counter (tests/fixtures/upload_counter.cpp) counts the texture uploads whose bottom
# row is new, the camera frames the program shows, and the program's redraws.
#
# With ORV_BENCH_CAMERA=mjpeg the camera is a USB 2 camera's 1600 x 1200 instead (YUY2 at
# 5 fps, JPEG at 30: the program runs "2.0 MP" from the JPEG format), (a) decodes its frames
# (jpegdec) into the fakesink, and the default size is 2.0 MP. JPEG frames carry no marks, so shown/s then counts all uploads (the
# program uploads a frame only when the camera brought a new one).
#
# ORV_BENCH_FORMAT gives the raw camera another single format (e.g. YUY2:1920x1080@5, as a
# USB 2 camera offers that size); the floor's fakesink then takes that format.
#
# Usage: bench/preview_cpu.sh [build folder, default build/cpu-bench]
# Environment: ORV_BENCH_SECONDS (measured window per run, default 20), ORV_BENCH_RUNS (3),
# ORV_BENCH_SIZES (labels separated by commas, default "100K,300K,2.0 MP"), ORV_BENCH_CAMERA
# (raw or mjpeg, default raw).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/cpu-bench}
seconds=${ORV_BENCH_SECONDS:-20}
runs=${ORV_BENCH_RUNS:-3}
camera=${ORV_BENCH_CAMERA:-raw}
case "$camera" in
  raw)
    camera_format=${ORV_BENCH_FORMAT:-YUY2:640x480@30}
    fourcc=${camera_format%%:*}
    dimensions=${camera_format#*:}
    dimensions=${dimensions%@*}
    floor_chain=(! "video/x-raw,format=${fourcc^^},width=${dimensions%x*},height=${dimensions#*x}" ! fakesink)
    default_sizes="100K,300K,2.0 MP"
    shown_word=0 ;;
  mjpeg)
    camera_format="YUY2:1600x1200@5,MJPG:1600x1200@30"
    floor_chain=(! "image/jpeg,width=1600,height=1200,framerate=30/1" ! jpegdec ! fakesink)
    default_sizes="2.0 MP"
    shown_word=1 ;;
  *) echo "ORV_BENCH_CAMERA must be raw or mjpeg" >&2; exit 2 ;;
esac
IFS=, read -r -a sizes <<<"${ORV_BENCH_SIZES:-$default_sizes}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" \
  --target orvanta orvtestdevices gl_window_reference orvuploadcounter >/dev/null
counter="$root/$build/tests/fixtures/preload/liborvuploadcounter.so"

work=$(mktemp -d)
pids=()
stop_programs() {
  [ "${#pids[@]}" -gt 0 ] && kill "${pids[@]}" 2>/dev/null || true
  [ "${#pids[@]}" -gt 0 ] && wait "${pids[@]}" 2>/dev/null || true
  pids=()
}
xvfb=
trap 'stop_programs; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
export GST_REGISTRY="$work/registry.bin"
export GST_PLUGIN_PATH="$root/$build/tests/fixtures/plugins"
export ORV_TEST_DEVICES="camera(frame-marks):Bench Camera=$camera_format"
# shellcheck source=bench/virtual_display.sh
source "$root/bench/virtual_display.sh"
start_virtual_display "$work"
gst-inspect-1.0 orvtestcamerasrc >/dev/null  # builds the registry before anything is timed

count() { od -An -t u8 -j $((8 * $1)) -N 8 "$work/uploads" | tr -d ' '; }  # 0 new uploads, 1 all, 2 swaps

# shellcheck source=bench/capture_size_buttons.sh
source "$root/bench/capture_size_buttons.sh"
capture_size() {
  case "$1" in
    100K) echo 320 240 ;; 300K) echo 640 480 ;; 480K) echo 800 600 ;; "1.3 MP") echo 1280 960 ;;
    "2.0 MP") echo 1600 1200 ;; *) echo 2048 1536 ;;
  esac
}

# One run at capture size $1: prints "(a) (b) (c) orvanta ratio shown/s redraws/s".
measure() {
  rm -f "$work/uploads"
  (cd "$work" && exec gst-launch-1.0 -q orvtestcamerasrc frame-marks=true \
    formats="$camera_format" "${floor_chain[@]}") \
    >/dev/null 2>&1 &
  pids+=($!)
  (cd "$work" && exec "$root/$build/bench/gl_window_reference") >/dev/null 2>&1 &
  pids+=($!)
  # shellcheck disable=SC2046
  (cd "$work" && exec "$root/$build/bench/gl_window_reference" $(capture_size "$1")) \
    >/dev/null 2>&1 &
  pids+=($!)
  (cd "$work" && ORV_UPLOAD_COUNTER="$work/uploads" LD_PRELOAD="$counter" \
    exec "$root/$build/orvanta") >/dev/null 2>&1 &
  pids+=($!)
  local window
  window=$(wait_for_window '^Orvanta$')
  sleep 1
  xdotool mousemove --window "$window" 40 "$(button_y "$1")" click 1
  sleep 3
  local starts=() shown_start swaps_start
  for pid in "${pids[@]}"; do starts+=("$(cpu_ticks "$pid")"); done
  shown_start=$(count "$shown_word")
  swaps_start=$(count 2)
  sleep "$seconds"
  local used=() i
  for i in 0 1 2 3; do used+=($(($(cpu_ticks "${pids[$i]}") - ${starts[$i]}))); done
  local shown=$(($(count "$shown_word") - shown_start)) swaps=$(($(count 2) - swaps_start))
  stop_programs
  awk -v a="${used[0]}" -v b="${used[1]}" -v c="${used[2]}" -v o="${used[3]}" \
    -v hz="$(getconf CLK_TCK)" -v s="$seconds" -v n="$shown" -v d="$swaps" 'BEGIN {
      printf "%7.3f %7.3f %7.3f %7.3f %6.2f %7.2f %9.2f", a / hz / s, b / hz / s, c / hz / s,
             o / hz / s, o / (a + b), n / s, d / s }'
}

echo "cores used over ${seconds} s; camera $camera_format; orvanta in the \"default\" place"
printf '%-7s %-4s %7s %7s %7s %7s %6s %7s %9s\n' size run "(a)" "(b)" "(c)" orvanta ratio \
  shown/s redraws/s
for size in "${sizes[@]}"; do
  for run in $(seq "$runs"); do
    printf '%-7s %-4s %s\n' "$size" "$run" "$(measure "$size")"
  done
done
echo "(a) gst-launch-1.0 camera ${floor_chain[*]}  (b) GL window at 32 fps  ratio = orvanta / ((a) + (b))"
echo "(c) the GL window drawing the capture size's corner of the texture, depth test on"
