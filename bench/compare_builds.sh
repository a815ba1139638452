#!/usr/bin/env bash
# Compares what two builds of Orvanta show and save, pixel for pixel: for each capture size,
# a screenshot of the embedded video window and the snapshot JPEG each build writes, taken from
# the same test camera (the test picture, no stamp, so that nothing changes between the runs).
# Meant for changes to the frame path that must not change a pixel.
# Usage: bench/compare_builds.sh OLD_BUILD_FOLDER NEW_BUILD_FOLDER   (each holding orvanta and
#        tests/fixtures/plugins); prints one line per size and exits 1 when anything differs.
# Environment: ORV_COMPARE_SIZES (labels separated by commas, default all ten).
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
IFS=, read -r -a sizes <<<"${ORV_COMPARE_SIZES:-100K,300K,480K,1.3 MP,2.0 MP,3.0 MP,4.0 MP,5.0 MP,6.0 MP,8.0 MP}"
work=$(mktemp -d)
xvfb=
program=
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=bench/virtual_display.sh
source "$(cd "$(dirname "$0")" && pwd)/virtual_display.sh"
start_virtual_display "$work"
export ORV_TEST_DEVICES="camera:Compare Camera=YUY2:640x480@30,YUY2:320x240@30,YUY2:1600x1200@30"

# shellcheck source=bench/capture_size_buttons.sh
source "$(cd "$(dirname "$0")" && pwd)/capture_size_buttons.sh"

# Runs build $1 at size $2 and leaves $3.png (the video window) and $3.jpg (a snapshot).
shoot() {
  local folder="$work/run"
  rm -rf "$folder" && mkdir -p "$folder"
  export GST_PLUGIN_PATH="$1/tests/fixtures/plugins" GST_REGISTRY="$work/registry-$(basename "$3").bin"
  (cd "$folder" && exec "$1/orvanta") >/dev/null 2>&1 &
  program=$!
  local main
  main=$(wait_for_window '^Orvanta$')
  sleep 2
  xdotool mousemove --window "$main" 40 "$(button_y "$2")" click 1
  sleep 4
  import -window "$main" -crop 640x480+132+105 +repage "$3.png"
  xdotool mousemove --window "$main" 178 19 click 1  # "Snap shot"
  wait_for_window '^Message$' >/dev/null  # "Complete": the file is written
  cp "$folder"/images/*.jpg "$3.jpg"
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  program=
}

status=0
for size in "${sizes[@]}"; do
  shoot "$old" "$size" "$work/old"
  shoot "$new" "$size" "$work/new"
  screen=$(compare -metric AE "$work/old.png" "$work/new.png" null: 2>&1 || true)
  photo=$(compare -metric AE "$work/old.jpg" "$work/new.jpg" null: 2>&1 || true)
  geometry=$(identify -format '%wx%h' "$work/new.jpg")
  bytes=differ
  cmp -s "$work/old.jpg" "$work/new.jpg" && bytes=same
  printf '%-7s screen pixels differing: %-4s snapshot %s pixels differing: %s, file bytes %s\n' \
    "$size" "$screen" "$geometry" "$photo" "$bytes"
  [ "$screen" = 0 ] && [ "$photo" = 0 ] || status=1
done
exit "$status"
