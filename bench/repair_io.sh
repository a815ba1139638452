#!/usr/bin/env bash
# What the repair of an unfinished take costs against `ffmpeg -i take.avi -c copy out.avi` of
# the same file: seconds per GB and bytes read (rchar) per byte of the take, with the take in
# the page cache (warm) and out of it (cold: its pages dropped after a sync). The takes are
# Huffyuv 640 x 480 with MP2 sound, as a killed recording leaves them: one of about 1.0 GB (a
# single RIFF part, which FFmpeg reads whole) and one of 1.6 GB (two parts; FFmpeg copies the
# first only, the repair both). The repair is the repair program as the program starts it
# (orvanta-repair --at-once, its input a pipe); it flushes its copy to the disk before it
# replaces the take, ffmpeg does not flush ("ffmpeg+sync" flushes its output after it).
#
# Usage: bench/repair_io.sh [build folder, default build/cpu-bench]
# Environment: ORV_BENCH_RUNS (runs of each kind, default 3), ORV_BENCH_DIR (where the takes
# are made, default a new folder under /var/tmp: it needs about 6 GB).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/cpu-bench}
runs=${ORV_BENCH_RUNS:-3}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvanta_repair >/dev/null
repair="$root/$build/orvanta-repair"

work=$(mktemp -d "${ORV_BENCH_DIR:-/var/tmp}/orv-repair-bench.XXXXXX")
recorder=
trap '[ -n "$recorder" ] && kill -9 "$recorder" 2>/dev/null; rm -rf "$work"' EXIT
export GST_REGISTRY="$work/registry.bin"

# Records as fast as the encoders go and kills the recorder once $1 holds $2 bytes.
make_take() {
  gst-launch-1.0 -q videotestsrc is-live=false pattern=ball \
    ! video/x-raw,width=640,height=480,framerate=30/1 ! videoconvert ! avenc_huffyuv \
    ! queue ! avimux name=m ! filesink location="$1" \
    audiotestsrc is-live=false ! audio/x-raw,rate=48000,channels=2 ! avenc_mp2 ! queue ! m. \
    >/dev/null 2>&1 &
  recorder=$!
  while [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -lt "$2" ]; do sleep 0.05; done
  kill -9 "$recorder"
  wait "$recorder" 2>/dev/null || true
  recorder=
}

# Drops the file's pages from the page cache.
drop_cache() {
  sync "$1"
  dd if="$1" iflag=nocache count=0 status=none
}

# Runs the command; prints "seconds rchar" (the bytes it read, from the shell's counters,
# which take in those of the children it waited for).
measure() {
  bash -c 'start=$(date +%s%N); "$@"; end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 )) $(awk "/^rchar/ { print \$2 }" /proc/$$/io)"' _ "$@"
}

run_repair() {
  "$repair" --at-once "$work/run" take.avi < <(sleep 3600) >/dev/null
}
run_ffmpeg() {
  ffmpeg -v quiet -y -i "$work/run/take.avi" -c copy "$work/run/out.avi"
}
# The same, its output then flushed to the disk as the repair flushes its copy.
run_ffmpeg+sync() {
  run_ffmpeg && sync "$work/run/out.avi"
}
export repair work
export -f run_repair run_ffmpeg run_ffmpeg+sync

printf '%-6s %-11s %-5s %4s %8s %7s %8s\n' take tool cache run seconds "s/GB" "read/B"
for size in 1000000000 1600000000; do
  take="$work/take-$size.avi"
  make_take "$take" "$size"
  bytes=$(stat -c %s "$take")
  gb=$(awk -v b="$bytes" 'BEGIN { printf "%.2f", b / 1e9 }')
  for cache in warm cold; do
    for tool in repair ffmpeg ffmpeg+sync; do
      for run in $(seq "$runs"); do
        rm -rf "$work/run" && mkdir "$work/run"
        cp "$take" "$work/run/take.avi"
        if [ "$cache" = cold ]; then drop_cache "$work/run/take.avi"; else cat "$work/run/take.avi" >/dev/null; fi
        read -r ms read_bytes < <(measure "run_$tool")
        awk -v t="$gb" -v tool="$tool" -v c="$cache" -v r="$run" -v ms="$ms" -v rb="$read_bytes" \
          -v b="$bytes" 'BEGIN { printf "%-6s %-11s %-5s %4s %8.2f %7.2f %8.2f\n", t, tool, c, r,
            ms / 1000, ms / 1000 / (b / 1e9), rb / b }'
      done
    done
  done
  rm -f "$take"
done
