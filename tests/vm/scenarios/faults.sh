# Faults from the drivers (guest/faults_drive.cpp): vivid's error controls, its disconnect and
# the loopback card unbound. The sound comes through ALSA: a PulseAudio would move a stream
# whose card went to another source, and the program would never learn of the loss.
source "$ORV_VM_SOURCE/scenarios/lib.sh"
vm_load_vivid
v4l2-ctl -d /dev/video0 -c osd_text_mode=2 || vm_fail "vivid's controls"
v4l2-ctl -d /dev/video1 -c osd_text_mode=2 -c test_pattern=9 || vm_fail "vivid's controls"
vm_load snd-aloop
vm_say "drivers ready"
"$ORV_VM_BUILD/vm_faults_drive" --gtest_output="xml:$ORV_VM_RESULTS/faults.xml"
