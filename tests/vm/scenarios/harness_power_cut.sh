# Boot 1 writes one file and syncs it, writes another without, and cuts the power; boot 2
# hands back what the disk kept.
source "$ORV_VM_SOURCE/scenarios/lib.sh"
if [ "$ORV_VM_BOOT" = 1 ]; then
  echo kept >"$ORV_VM_DISK/synced.txt"
  sync
  echo maybe >"$ORV_VM_DISK/unsynced.txt"
  vm_power_cut
fi
cp "$ORV_VM_DISK/synced.txt" "$ORV_VM_RESULTS/synced.txt"
ls -la "$ORV_VM_DISK"
