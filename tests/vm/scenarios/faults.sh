# Faults from the drivers (guest/faults_drive.cpp): vivid's error controls, its disconnect and
# the loopback card unbound, with a tone played into the card.
source "$ORV_VM_SOURCE/scenarios/lib.sh"
vm_load_vivid
v4l2-ctl -d /dev/video0 -c osd_text_mode=2 || vm_fail "vivid's controls"
vm_load snd-aloop
vm_start_pulseaudio
vm_say "drivers ready"
"$ORV_VM_BUILD/vm_faults_drive" --gtest_output="xml:$ORV_VM_RESULTS/faults.xml"
