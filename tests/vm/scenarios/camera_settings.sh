# The camera's settings frame on vivid (guest/camera_settings_drive.cpp): vivid's controls as
# the driver lists them go to the host beside the drive's screenshots.
source "$ORV_VM_SOURCE/scenarios/lib.sh"
vm_load_vivid
v4l2-ctl -d /dev/video0 -L >"$ORV_VM_RESULTS/controls.txt" 2>&1 || vm_fail "vivid's controls"
vm_say "drivers ready"
"$ORV_VM_BUILD/vm_camera_settings_drive" --gtest_output="xml:$ORV_VM_RESULTS/camera_settings.xml"
