# Capture sizes on vivid (guest/capture_sizes_drive.cpp), on two of its inputs, one program run
# each. The webcam input offers 320x180, 640x360, 640x480, 1280x720, 1920x1080 and 3840x2160,
# each with its own frame-rate list (up to 60, 40, 25, 12.5, 5 and 2 fps); the S-Video input
# scales: every size from 16x16 to 16384x8640 in steps of 2, at 25 fps.
source "$ORV_VM_SOURCE/scenarios/lib.sh"
vm_load_vivid
status=0
for input in webcam:0 s-video:2; do
  name=${input%:*}
  v4l2-ctl -d /dev/video0 -i "${input#*:}" >/dev/null || vm_fail "vivid's input $name"
  v4l2-ctl -d /dev/video0 --list-formats-ext >"$ORV_VM_RESULTS/formats-$name.txt" 2>&1 ||
    vm_fail "vivid's format list"
  vm_say "$name input"
  ORV_CAPTURE_TABLE="$ORV_VM_RESULTS/capture-sizes-$name.txt" "$ORV_VM_BUILD/vm_capture_sizes_drive" \
    --gtest_output="xml:$ORV_VM_RESULTS/capture_sizes-$name.xml" || status=1
done
exit $status
