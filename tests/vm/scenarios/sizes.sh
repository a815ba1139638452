# The capture sizes against vivid's format list (guest/sizes_drive.cpp).
source "$ORV_VM_SOURCE/scenarios/lib.sh"
vm_load_vivid
v4l2-ctl -d /dev/video0 -c osd_text_mode=2 || vm_fail "vivid's controls"
vm_say "drivers ready"
"$ORV_VM_BUILD/vm_sizes_drive" --gtest_output="xml:$ORV_VM_RESULTS/sizes.xml"
