# What the harness promises a scenario: root, its environment, udev, the guest's drivers.
source "$ORV_VM_SOURCE/scenarios/lib.sh"
out=$ORV_VM_RESULTS/facts.txt
echo "uid $(id -u)" >"$out"
echo "word $ORV_VM_WORD" >>"$out"
vm_load_vivid
vm_load snd-aloop
udevadm info /dev/video0 >>"$out"
aplay -l >>"$out"
exit 7
