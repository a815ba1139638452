#!/usr/bin/env bash
# A long take (20 minutes unless told otherwise) at "100K" (320 x 240, 30 fps test camera) with
# a test microphone whose clock runs 0.2 % fast (it takes 0.2 % more samples in a real second
# than its rate says, 2.4 s more in 20 minutes), through the compressors the program selects at
# start, and how sound and picture lie at its end:
#   - frames in the file against the take's length by the clock;
#   - the decoded sound's length against the picture's (frames / 30);
#   - a click the microphone hears 10 s before the end: where the file has it against when it
#     came (the microphone starts with the take).
# Within a frame is 33.3 ms.
#
# Usage: bench/recording_drift.sh [build folder, default build/recording-bench]
# Environment: ORV_BENCH_SECONDS (length of the take, default 1200).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/recording-bench}
seconds=${ORV_BENCH_SECONDS:-1200}
click=$((seconds - 10))
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target orvanta orvtestdevices >/dev/null

work=$(mktemp -d)
program=
xvfb=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export GST_REGISTRY="$work/registry.bin"
export GST_PLUGIN_PATH="$root/$build/tests/fixtures/plugins"
export ORV_TEST_DEVICES="camera:Bench Camera=YUY2:640x480@30,YUY2:320x240@30;microphone(clock-ppm=2000,click-at=${click}000):Fast Clock Microphone"
# shellcheck source=bench/virtual_display.sh
source "$root/bench/virtual_display.sh"
start_virtual_display "$work"
gst-inspect-1.0 orvtestmicsrc >/dev/null  # builds the registry before anything is timed

mkdir -p "$work/program"
(cd "$work/program" && exec "$root/$build/orvanta") >/dev/null 2>&1 &
program=$!
window=$(wait_for_window '^Orvanta$')
sleep 3
xdotool mousemove --window "$window" 68 19 click 1  # "Record"
for _ in $(seq 300); do
  file=$(ls "$work/program/videos/"*.avi 2>/dev/null | head -n1) || true
  [ -n "$file" ] && [ "$(stat -c %s "$file")" -gt 16384 ] && break
  sleep 0.05
done
begun=$(date +%s.%N)
sleep "$seconds"
xdotool mousemove --window "$window" 68 19 click 1  # "Stop record"
ended=$(date +%s.%N)
sleep 3
xdotool key --window "$window" Escape
wait "$program" 2>/dev/null || true
program=

frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
  -of csv=p=0 "$file")
ffmpeg -nostdin -v error -i "$file" -map 0:a:0 -ac 1 -ar 48000 -f s16le -acodec pcm_s16le \
  "$work/sound.raw"
echo "take of ${seconds} s at 320 x 240, 30 fps, microphone clock 0.2 % fast, JPEG + MPEG-1 layer 2"
od -An -v -td2 -w2 "$work/sound.raw" | awk -v frames="$frames" -v begun="$begun" \
  -v ended="$ended" -v click="$click" '
  { n++; if (!heard && ($1 > 9830 || $1 < -9830)) heard = n }
  END {
    take = ended - begun; picture = frames / 30; sound = n / 48000
    printf "picture: %d frames = %.3f s for a take of %.3f s by the clock (%.2f %% of %d)\n",
           frames, picture, take, 100 * frames / (take * 30), take * 30
    printf "sound: %.3f s, picture %.3f s: sound - picture = %.1f ms\n", sound, picture,
           (sound - picture) * 1000
    if (heard) printf "click heard at %d s: in the file at %.4f s, off by %.1f ms\n", click,
                      (heard - 1) / 48000, ((heard - 1) / 48000 - click) * 1000
    else print "click: not found in the file"
  }'
