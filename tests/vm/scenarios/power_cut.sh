# One boot of the power-cut chain (power_cut_test.cpp), on the disk that the boots share:
#   home/Desktop/{photos,videos}  the folders the settings panel picks (made here, synced)
#   work/                         the program's working folder (its settings file)
# ORV_VM_STEP says what this boot does:
#   first   the folders are picked and saved with a clean exit; then a take is stopped with
#           Record, a still taken, a second take recorded and the power cut
#           ORV_VM_TAKE_SECONDS after that take's first frames
#   take    the program starts, repairs what the last cut left, a take is recorded and the power
#           cut ORV_VM_TAKE_SECONDS after its first frames
#   last    the program starts, repairs what the last cut left, and ends cleanly
# Every boot first hands back the disk's files as the cut left them (results/before/).
# The camera is vivid's webcam input without its text overlay (the program records its
# 320 x 180 at 60 frames a second; without the text a frame is a fraction of the bytes, which
# the emulated processor and disk take in time).
source "$ORV_VM_SOURCE/scenarios/lib.sh"
disk=$ORV_VM_DISK
mkdir -p "$ORV_VM_RESULTS/before"
for folder in work home/Desktop/photos home/Desktop/videos; do
  [ -d "$disk/$folder" ] && cp -a "$disk/$folder/." "$ORV_VM_RESULTS/before/"
done
ls -laR "$disk" >"$ORV_VM_RESULTS/disk-before.txt" 2>&1
if [ "$ORV_VM_STEP" = first ]; then
  mkdir -p "$disk/work" "$disk/home/Desktop/photos" "$disk/home/Desktop/videos"
  sync
fi
vm_load_vivid
v4l2-ctl -d /dev/video0 -c osd_text_mode=2
vm_load snd-aloop
vm_play_tone 440
v4l2-ctl -d /dev/video0 --all >"$ORV_VM_RESULTS/vivid.txt" 2>&1
export ORV_VM_DISK_WORK="$disk/work" ORV_VM_DISK_HOME="$disk/home"
"$ORV_VM_BUILD/vm_power_cut_drive" --gtest_filter="PowerCutDrive.Step*" \
  --gtest_output="xml:$ORV_VM_RESULTS/drive.xml"
code=$?
vm_say "drive ended with $code"
exit "$code"
