#!/usr/bin/env bash
# A 60 s recording at "300K" (640 x 480) from a 30 fps test camera and the test microphone,
# with "Show Time" down and the compressors the program selects at start (JPEG and MPEG audio
# layer 2), and the figures of the file it writes:
#   - frames the camera delivered against frames in the file (the camera numbers its frames in
#     their bottom rows, frame-marks, so the file shows which arrived, which were repeated by the
#     rate keeper and which are missing);
#   - the durations of the video and the audio stream and their difference;
#   - the longest run of one stream's data between two pieces of the other's, in file order
#     (the interleaving asks for one second at most);
#   - the program's CPU against a gst-launch-1.0 pipeline of the same chain (the same camera,
#     colour converter to BGR, rate keeper, JPEG encoder, time-limited queues, avimux, filesink,
#     the same microphone through the same audio encoder) recording at the same time: the whole
#     program (which also shows every frame in its GL window, drawn in software under Xvfb),
#     and its media threads alone;
#   - the time of one BufferCB call (bench/buffer_cb_bench, stamped and not).
#
# Usage: bench/recording.sh [build folder, default build/recording-bench]
# Environment: ORV_BENCH_SECONDS (length of the recording, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/recording-bench}
seconds=${ORV_BENCH_SECONDS:-60}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvanta orvtestdevices buffer_cb_bench >/dev/null

work=$(mktemp -d)
pids=()
xvfb=
cleanup() {
  [ "${#pids[@]}" -gt 0 ] && kill "${pids[@]}" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export GST_REGISTRY="$work/registry.bin"
export GST_PLUGIN_PATH="$root/$build/tests/fixtures/plugins"
export ORV_TEST_DEVICES="camera(frame-marks):Bench Camera=YUY2:640x480@30;microphone:Bench Microphone"
# shellcheck source=bench/virtual_display.sh
source "$root/bench/virtual_display.sh"
# shellcheck source=bench/capture_size_buttons.sh
source "$root/bench/capture_size_buttons.sh"
start_virtual_display "$work"
gst-inspect-1.0 orvtestcamerasrc >/dev/null  # builds the registry before anything is timed

# The ticks of a process's media threads: all but its user-interface thread (named after the
# program) and the software renderer's threads (llvmpipe-N), i.e. the threads of the recording
# graph. Counts the threads alive now.
media_ticks() {
  local sum=0 task comm ticks
  for task in /proc/"$1"/task/*; do
    comm=$(cat "$task/comm" 2>/dev/null) || continue
    case "$comm" in orvanta | llvmpipe-*) continue ;; esac
    ticks=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$task/stat" 2>/dev/null) || continue
    sum=$((sum + ticks))
  done
  echo "$sum"
}
hz=$(getconf CLK_TCK)

# The program, at "300K" with "Show Time" down.
mkdir -p "$work/program"
(cd "$work/program" && exec "$root/$build/orvanta") >/dev/null 2>&1 &
program=$!
pids+=("$program")
window=$(wait_for_window '^Orvanta$')
sleep 1
xdotool mousemove --window "$window" 40 "$(button_y 300K)" click 1
sleep 2
xdotool mousemove --window "$window" 620 19 click 1  # "Show Time"
sleep 1

# The same chain in gst-launch-1.0, started with the recording.
reference() {
  cd "$work" && exec gst-launch-1.0 -q -e \
    orvtestcamerasrc frame-marks=true formats=YUY2:640x480@30 \
    ! video/x-raw,format=YUY2,width=640,height=480 ! videoconvert chroma-mode=none dither=none \
    ! video/x-raw,format=BGR ! videorate ! jpegenc \
    ! queue max-size-buffers=0 max-size-bytes=0 max-size-time=5000000000 ! avimux name=mux \
    ! filesink location="$work/reference.avi" \
    audiotestsrc is-live=true wave=sine freq=440 volume=0.1 samplesperbuffer=480 \
    ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! audioconvert ! audioresample \
    ! avenc_mp2fixed ! queue max-size-buffers=0 max-size-bytes=0 max-size-time=5000000000 ! mux.
}
xdotool mousemove --window "$window" 68 19 click 1  # "Record"
reference >/dev/null 2>&1 &
gst=$!
pids+=("$gst")
program_start=$(cpu_ticks "$program")
gst_start=$(cpu_ticks "$gst")
sleep 2  # the recording graph's threads exist now
media_start=$(media_ticks "$program")
sleep $((seconds - 4))
media_used=$(($(media_ticks "$program") - media_start))
sleep 2
program_used=$(($(cpu_ticks "$program") - program_start))
gst_used=$(($(cpu_ticks "$gst") - gst_start))
xdotool mousemove --window "$window" 68 19 click 1  # "Stop record"
kill -INT "$gst"
wait "$gst" 2>/dev/null || true
sleep 2
xdotool key --window "$window" Escape
wait "$program" 2>/dev/null || true
pids=()
file=$(ls "$work/program/videos/"*.avi | head -n1)

# Packets in file order: stream, decoding time, duration (seconds).
ffprobe -v error -show_entries packet=stream_index,dts_time,duration_time,pos -of csv=p=0 \
  "$file" | sort -t, -k4 -n >"$work/packets"
# The frame number in each decoded frame: 16 blocks across the bottom 8 rows.
ffmpeg -nostdin -v error -i "$file" -map 0:v:0 -vf "crop=640:1:0:476,format=gray" \
  -f rawvideo - | od -An -v -tu1 -w640 >"$work/marks"

echo "recording of ${seconds} s at 640 x 480, 30 fps camera, stamp on, JPEG + MPEG-1 layer 2"
echo "file: $(ffprobe -v error -show_entries format=size -of csv=p=0 "$file") bytes"
awk '{
    number = 0
    for (i = 0; i < 16; ++i) number = number * 2 + ($(20 + 40 * i + 1) > 128)
    if (NR == 1) first = number
    if (number > last) last = number
    if (seen[number]++) repeated++
    frames++
  }
  END {
    delivered = last - first + 1
    missing = 0
    for (n = first; n <= last; ++n) if (!(n in seen)) missing++
    printf "frames: the camera delivered %d (numbers %d..%d), the file holds %d, of them %d " \
           "repeated by the rate keeper; missing: %d\n", delivered, first, last, frames,
           repeated, missing
  }' "$work/marks"
awk -F, '{
    stream = $1; t = $2 + 0; d = $3 + 0
    if (!(stream in start) || t < start[stream]) start[stream] = t
    if (t + d > end[stream]) end[stream] = t + d
    if (stream != current) {
      if (current != "" && runEnd - runStart > longest) { longest = runEnd - runStart; which = current }
      current = stream; runStart = t
    }
    runEnd = t + d
  }
  END {
    if (runEnd - runStart > longest) { longest = runEnd - runStart; which = current }
    video = end[0] - start[0]; audio = end[1] - start[1]
    printf "durations: video %.3f s, audio %.3f s, difference %.1f ms\n", video, audio,
           (audio - video) * 1000
    printf "longest run of one stream between the other'"'"'s: %.3f s (stream %s)\n", longest,
           which == 0 ? "video" : "audio"
  }' "$work/packets"
awk -v p="$program_used" -v g="$gst_used" -v m="$media_used" -v hz="$hz" -v s="$seconds" '
  BEGIN {
    printf "CPU over the %d s: orvanta %.3f cores, gst-launch-1.0 %.3f cores, ratio %.2f\n",
           s, p / hz / s, g / hz / s, p / g
    printf "  orvanta without its user-interface and GL rendering threads (the recording " \
           "graph, over %d s): %.3f cores, ratio %.2f\n", s - 4, m / hz / (s - 4),
           (m / (s - 4)) / (g / s)
  }'
"$root/$build/bench/buffer_cb_bench" --benchmark_filter='width:640' 2>/dev/null |
  awk '/BufferCB/ { printf "BufferCB at 640 x 480, %s: %s %s a call\n",
                    ($1 ~ /stamped:1/ ? "stamped" : "no stamp"), $2, $3 }'
