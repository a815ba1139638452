# Helpers for scenarios: source "$ORV_VM_SOURCE/scenarios/lib.sh". Every wait is bounded.
# Scenarios run as root in the guest, in /tmp (a tmpfs); /vm/results goes back to the host.

# Prints a line with the guest's uptime, so the log shows where the time went.
vm_say() {
  echo "[$(cut -d' ' -f1 /proc/uptime)] $*"
}

# Fails the scenario with a message.
vm_fail() {
  vm_say "FAILED: $*"
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed; false when it never did.
vm_wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.2
  done
}

# Loads a module with its parameters and waits until udev has handled what it made.
vm_load() {
  modprobe "$@" || vm_fail "modprobe $*"
  udevadm settle --timeout=60
}

# Removes a module (waiting up to 20 s for its users to let go) and lets udev catch up.
vm_unload() {
  vm_wait_for 20 modprobe -r "$1" || vm_fail "modprobe -r $1: still in use"
  udevadm settle --timeout=60
}

# The vivid camera (two instances, each with its own capture node, as two cameras plugged in).
# Only the capture nodes are wanted, so outputs, radio, SDR, touch and metadata nodes are off.
vm_load_vivid() {
  vm_load vivid n_devs=2 node_types=0x1,0x1 "$@"
}

# Starts a PulseAudio of the guest's own (root, no session bus) that follows sound cards as
# udev reports them, and waits until it answers.
vm_start_pulseaudio() {
  pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit --log-target=file:"$ORV_VM_RESULTS/pulseaudio.log" \
    -n -L module-udev-detect -L module-native-protocol-unix -L module-always-sink \
    >/dev/null 2>&1 || vm_fail "pulseaudio did not start"
  vm_wait_for 30 pactl info || vm_fail "pulseaudio does not answer"
}

# Plays a sine tone of $1 Hz into both playback sides of the loopback card (card Loopback: what
# device 1 plays is captured from device 0 and the other way round), until the scenario ends, so
# that whichever capture device the program opens hears it, in the tone's format.
vm_play_tone() {
  local device
  for device in 0 1; do
    gst-launch-1.0 -q audiotestsrc wave=sine freq="$1" volume=0.5 is-live=true ! \
      audio/x-raw,rate=48000,channels=2,format=S16LE ! alsasink device="hw:Loopback,$device" \
      >"$ORV_VM_RESULTS/tone-$device.log" 2>&1 &
  done
}

# Cuts the guest's power at once: the page cache is not written back, as in a power loss. The
# host's RunInGuest reports it as Outcome::powerCut.
vm_power_cut() {
  vm_say "power cut"
  : >"$ORV_VM_RESULTS/power-cut"
  echo o >/proc/sysrq-trigger
  sleep 60
}
