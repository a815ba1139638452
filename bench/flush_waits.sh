#!/usr/bin/env bash
# The flushes of a recording, a still and the program's end as strace sees them: a take at
# "300K" (640 x 480) from a 30 fps test camera and the test microphone, then a still, then the
# close of the window; every fsync, fdatasync, sync_file_range and syncfs with its thread and
# its duration. Prints:
#   - how many flushes the take got, the longest time between two of them while it was
#     recorded, and the longest one (the disk's time; the recording never waits for it);
#   - the flushes the user-interface thread made itself (the time it waited on the disk), and
#     the time the still's and the settings file's flushes took (those the user-interface
#     thread waits for, up to a bound, before "Complete" and before the program ends).
# strace slows the traced threads, so CPU figures come from bench/recording.sh, not from here.
#
# Usage: bench/flush_waits.sh [build folder, default build/recording-bench]
# Environment: ORV_BENCH_SECONDS (length of the take, default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/recording-bench}
seconds=${ORV_BENCH_SECONDS:-30}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvanta orvtestdevices >/dev/null

work=$(mktemp -d)
tracer=
xvfb=
cleanup() {
  [ -n "$tracer" ] && kill "$tracer" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export GST_REGISTRY="$work/registry.bin"
export GST_PLUGIN_PATH="$root/$build/tests/fixtures/plugins"
export ORV_TEST_DEVICES="camera:Bench Camera=YUY2:640x480@30;microphone:Bench Microphone"
# shellcheck source=bench/virtual_display.sh
source "$root/bench/virtual_display.sh"
# shellcheck source=bench/capture_size_buttons.sh
source "$root/bench/capture_size_buttons.sh"
start_virtual_display "$work"
gst-inspect-1.0 orvtestcamerasrc >/dev/null  # builds the registry before anything is traced

mkdir -p "$work/program"
(cd "$work/program" && exec strace -f -qq -tt -T -y -o "$work/trace" \
  -e trace=fsync,fdatasync,sync_file_range,syncfs "$root/$build/orvanta") >/dev/null 2>&1 &
tracer=$!
window=$(wait_for_window '^Orvanta$')
program=$(pgrep -P "$tracer")
sleep 1
xdotool mousemove --window "$window" 40 "$(button_y 300K)" click 1
sleep 3
xdotool mousemove --window "$window" 68 19 click 1  # "Record"
sleep "$seconds"
xdotool mousemove --window "$window" 68 19 click 1  # "Stop record"
sleep 3
xdotool mousemove --window "$window" 178 19 click 1  # "Snap shot"
wait_for_window '^Message$' >/dev/null
sleep 1
for box in $(xdotool search --onlyvisible --name '^Message$'); do
  xdotool key --window "$box" Return 2>/dev/null || true
done
sleep 1
xdotool key --window "$window" Escape
wait "$tracer" 2>/dev/null || true
tracer=

# One line a flush: thread, start (seconds of the day), call, path, duration. A call that
# another thread broke into ends on its "resumed" line, which carries the duration.
awk '
  function seconds(t,   p) { split(t, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
  function duration(line,   d) {
    if (match(line, /<[0-9.]+>$/)) return substr(line, RSTART + 1, RLENGTH - 2) + 0
    return -1
  }
  $3 ~ /^(fsync|fdatasync|sync_file_range|syncfs)\(/ {
    call = $3; sub(/\(.*/, "", call)
    path = $0; sub(/^[^<]*</, "", path); sub(/>.*/, "", path)
    if ($0 ~ /<unfinished \.\.\.>$/) { pending[$1] = $1 " " seconds($2) " " call " " path; next }
    print $1, seconds($2), call, path, duration($0)
    next
  }
  $3 == "<..." && ($1 in pending) { print pending[$1], duration($0); delete pending[$1] }
' "$work/trace" >"$work/flushes"

awk -v ui="$program" '
  $4 ~ /\.avi$/ {
    takes++
    if (last != "" && $2 - last > gap) gap = $2 - last
    last = $2
    if ($5 > longest) longest = $5
  }
  $1 == ui && $4 !~ /gst-registry/ { uiFlushes++; if ($5 > uiLongest) uiLongest = $5 }
  $4 ~ /\.jpg$/ { still += $5 }
  $4 ~ /sav\.orvc\.part$/ { settings += $5 }
  END {
    printf "take: %d flushes; longest time between two while recording %.3f s; longest " \
           "flush %.1f ms\n", takes, gap, longest * 1000
    printf "user-interface thread: %d flushes of its own, longest %.1f ms\n", uiFlushes,
           uiLongest * 1000
    printf "the still'"'"'s fsync %.1f ms, the settings file'"'"'s %.1f ms (flushed on a thread of " \
           "their own, waited for up to 5 s)\n", still * 1000, settings * 1000
  }' "$work/flushes"
