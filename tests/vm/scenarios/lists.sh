# The lists on real drivers (guest/lists_drive.cpp): two vivid cameras told apart by their
# pictures, the loopback card through PulseAudio and ALSA.
source "$ORV_VM_SOURCE/scenarios/lib.sh"
vm_load_vivid
v4l2-ctl -d /dev/video0 -c osd_text_mode=2 || vm_fail "vivid's controls"
v4l2-ctl -d /dev/video1 -c osd_text_mode=2 -c test_pattern=9 || vm_fail "vivid's controls"
vm_load snd-aloop
vm_start_pulseaudio
vm_say "drivers ready"
"$ORV_VM_BUILD/vm_lists_drive" --gtest_output="xml:$ORV_VM_RESULTS/lists.xml"
