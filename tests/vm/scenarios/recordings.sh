# Recordings from real drivers (guest/recordings_drive.cpp): vivid's S-Video input (25 fps at
# every size, as an analogue capture card; its webcam input's 60 fps at 320x180 is more than the
# emulated machine keeps up with) and the loopback card with a tone played into it, through ALSA.
# vivid shows its counters, so every picture it makes differs from the one before.
source "$ORV_VM_SOURCE/scenarios/lib.sh"
vm_load_vivid
v4l2-ctl -d /dev/video0 -i 2 >/dev/null || vm_fail "vivid's S-Video input"
v4l2-ctl -d /dev/video0 -c osd_text_mode=1 || vm_fail "vivid's controls"
vm_load snd-aloop
vm_play_tone "$ORV_TONE_HZ"
vm_say "drivers ready, tone playing"
"$ORV_VM_BUILD/vm_recordings_drive" --gtest_output="xml:$ORV_VM_RESULTS/recordings.xml"
