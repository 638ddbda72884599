#!/usr/bin/env bash
# The Windows installer as a person's machine meets it, under Wine: a silent install puts the
# program as built and the licence in place with its Start-menu entry, registers its
# uninstaller with the values Windows reads (NoModify, NoRepair and EstimatedSize as DWORDs) and
# asks the firewall for the two inbound rules; the program started from that entry shows its
# first window; the silent uninstall removes program, entry, registration, its vendor's key
# and rules again, and leaves nothing in the temporary folder. Runs in a private network
# namespace (tests/in_netns), on an Xvfb display. Wine's netsh makes no firewall rules, so a
# recorder stands in for it (netsh_recorder_win32.c) and the test reads what was asked.
#   windows_installer_test.sh <installer.exe> <netsh-recorder.exe> <screenshot dir>
#                             <the built vxt-upgrade.exe> <LICENSE>
set -euo pipefail
installer=$1 program=$1 recorder=$2 built=$4 licence=$5
source "$(dirname "$0")/xvfb_session.sh"
begin_session "$3"
use_wine_prefix
start_xvfb 1 1024x768

netsh=$WINEPREFIX/drive_c/windows/system32/netsh.exe
[ -f "$netsh.wine" ] || cp "$netsh" "$netsh.wine"
cp "$recorder" "$netsh"
trap 'stop_all; stop_wineserver; cp "$netsh.wine" "$netsh"; rm -rf "$work"' EXIT
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;netsh.exe=n"
export VXT_NETSH_LOG=$(windows_path "$work/netsh.log")
netsh_log=$work/netsh.log
tftp_rule='name="VXT Firmware Upgrade (TFTP, UDP 69-168)"'
recovery_rule='name="VXT Firmware Upgrade (recovery, UDP 4811)"'
rule_for='dir=in action=allow program="C:\Program Files\VXT Firmware Upgrade\vxt-upgrade.exe" protocol=UDP'
asked() { grep -F -- "$1" "$netsh_log" >/dev/null 2>&1; }

drive_c=$WINEPREFIX/drive_c
install_dir="$drive_c/Program Files/VXT Firmware Upgrade"
menu_dir="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VXT Firmware Upgrade"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VXT Firmware Upgrade'
registered() { "$wine" reg query "$uninstall_key" >/dev/null 2>&1; }
vendor_key='HKLM\Software\VXT firmware upgrade wizard developers'
# reg_value NAME: the type and data of a value of the uninstall key ("REG_DWORD 0x1").
reg_value() {
  "$wine" reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' \
    | awk -v name="$1" '$1 == name { print $2, $3 }'
}
# What is in Windows programs' temporary folder (%TEMP%).
temp_dir=$("$wine" winepath -u "$("$wine" cmd /c echo %TEMP% | tr -d '\r')" | tr -d '\r')
[ -d "$temp_dir" ] || { echo "no temporary folder $temp_dir"; exit 1; }
temp_entries() { ls -A "$temp_dir" | sort; }

# A run that failed half-way may have left an installation behind: uninstalled first (the
# uninstaller copies itself away and returns at once), and whatever stays is removed.
gone() { [ ! -e "$install_dir/vxt-upgrade.exe" ] && [ ! -e "$menu_dir" ] && ! registered; }
if ! gone; then
  [ -f "$install_dir/Uninstall.exe" ] && "$wine" "C:\\Program Files\\VXT Firmware Upgrade\\Uninstall.exe" /S
  for _ in $(seq 300); do gone && break; sleep 0.1; done
  "$wine" reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
  rm -rf "$install_dir" "$menu_dir"
fi

temp_before=$(temp_entries)
"$wine" "$installer" /S
[ -f "$install_dir/vxt-upgrade.exe" ] || { echo "no vxt-upgrade.exe in $install_dir"; exit 1; }
cmp "$install_dir/vxt-upgrade.exe" "$built" || { echo "the installed program is not the built one"; exit 1; }
cmp "$install_dir/LICENSE.txt" "$licence" || { echo "LICENSE.txt is missing or not LICENSE"; exit 1; }
grep -F 'Permission is hereby granted, free of charge' "$install_dir/LICENSE.txt" >/dev/null \
  || { echo "LICENSE.txt is not the MIT licence"; exit 1; }
[ -f "$menu_dir/VXT Firmware Upgrade.lnk" ] || { echo "no Start-menu entry in $menu_dir"; exit 1; }
registered || { echo "no entry in the installed apps"; exit 1; }
"$wine" reg query "$uninstall_key" /v UninstallString | grep -F 'Uninstall.exe' >/dev/null
echo "installed: $(cd "$install_dir" && ls | tr '\n' ' '); Start-menu entry and uninstaller registered"
for name in NoModify NoRepair; do
  [ "$(reg_value $name)" = "REG_DWORD 0x1" ] || { echo "$name is \"$(reg_value $name)\", not REG_DWORD 0x1"; exit 1; }
done
read -r size_type size_kb <<<"$(reg_value EstimatedSize)"
program_kb=$(($(stat -c %s "$built") / 1024))
[ "$size_type" = REG_DWORD ] && [ $((size_kb)) -ge "$program_kb" ] && [ $((size_kb)) -lt $((program_kb * 2)) ] \
  || { echo "EstimatedSize is \"$size_type $size_kb\", not a DWORD of about $program_kb KB"; exit 1; }
echo "registered: NoModify and NoRepair REG_DWORD 1, EstimatedSize REG_DWORD $((size_kb)) KB"
asked "advfirewall firewall add rule $tftp_rule $rule_for localport=69-168" \
  || { echo "no inbound rule for UDP 69-168 asked for"; cat "$netsh_log"; exit 1; }
asked "advfirewall firewall add rule $recovery_rule $rule_for localport=4811" \
  || { echo "no inbound rule for UDP 4811 asked for"; cat "$netsh_log"; exit 1; }
echo "firewall rules asked for on install: UDP 69-168 and UDP 4811 inbound, for vxt-upgrade.exe"
: >"$netsh_log"

# Started the way a person starts it: the Start-menu entry.
"$wine" start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\VXT Firmware Upgrade\VXT Firmware Upgrade.lnk'
step welcome "Tavero Firmware Upgrade Utility" 60
# Closing the welcome screen ends the program.
running() { "$wine" winedbg --command "info proc" 2>/dev/null | grep -F "'vxt-upgrade.exe'" >/dev/null; }
running || { echo "no vxt-upgrade.exe process"; exit 1; }
key alt+F4
for _ in $(seq 100); do running || break; sleep 0.1; done
! running || { echo "the program did not end when its welcome screen was closed"; exit 1; }
echo "started from the Start-menu entry, showed its welcome screen, ended when it was closed"

# The uninstaller copies itself away and returns at once; wait for what it removes.
"$wine" "C:\\Program Files\\VXT Firmware Upgrade\\Uninstall.exe" /S
for _ in $(seq 300); do gone && break; sleep 0.1; done
[ ! -e "$install_dir/vxt-upgrade.exe" ] || { echo "vxt-upgrade.exe is still installed"; exit 1; }
[ ! -e "$menu_dir" ] || { echo "the Start-menu entry is still there"; ls "$menu_dir"; exit 1; }
! registered || { echo "the installed apps still list the program"; exit 1; }
! "$wine" reg query "$vendor_key" >/dev/null 2>&1 || { echo "$vendor_key is left behind"; exit 1; }
# The uninstaller ran from a copy of itself in the temporary folder, which goes once it ends.
for _ in $(seq 300); do [ "$(temp_entries)" = "$temp_before" ] && break; sleep 0.1; done
[ "$(temp_entries)" = "$temp_before" ] \
  || { echo "left in the temporary folder:"; comm -13 <(echo "$temp_before") <(temp_entries); exit 1; }
asked "advfirewall firewall delete rule $tftp_rule" && asked "advfirewall firewall delete rule $recovery_rule" \
  || { echo "the uninstaller did not ask for both rules to go"; cat "$netsh_log"; exit 1; }
echo "uninstalled: program, Start-menu entry, registration, vendor key, firewall rules and temporary files gone"
