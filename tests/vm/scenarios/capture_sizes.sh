# Capture sizes on vivid (guest/capture_sizes_drive.cpp): its webcam input offers 320x180,
# 640x360, 640x480, 1280x720, 1920x1080 and 3840x2160, each with its own frame-rate list
# (up to 60, 40, 25, 12.5, 5 and 2 fps).
source "$ORV_VM_SOURCE/scenarios/lib.sh"
vm_load_vivid
v4l2-ctl -d /dev/video0 --list-formats-ext >"$ORV_VM_RESULTS/formats.txt" 2>&1 ||
  vm_fail "vivid's format list"
vm_say "drivers ready"
"$ORV_VM_BUILD/vm_capture_sizes_drive" --gtest_output="xml:$ORV_VM_RESULTS/capture_sizes.xml"
