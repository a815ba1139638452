# Sourced by the measurement scripts: a virtual display of their own, the windows on it, and
# the CPU time of a process.

# Starts Xvfb on a display no one else uses and exports DISPLAY; sets xvfb to its pid (for the
# script to end it). $1 is a folder where the display's number is written.
start_virtual_display() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$1/display")"
}

# The id of the mapped window whose name matches the regular expression $1, waited for up to
# 20 s; without one the script ends.
wait_for_window() {
  local id=
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window $1" >&2
  exit 1
}

# The clock ticks of CPU (user and system) that process $1 has used.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
