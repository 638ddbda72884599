#!/usr/bin/env bash
# The Windows installer as a person's machine meets it, under Wine: a silent install puts the
# program and its Start-menu entry in place, registers its uninstaller and asks the firewall for
# the two inbound rules; the program started from that entry shows its first window; the silent
# uninstall removes program, entry, registration and rules again. Runs in a private network
# namespace (tests/in_netns), on an Xvfb display. Wine's netsh makes no firewall rules, so a
# recorder stands in for it (netsh_recorder_win32.c) and the test reads what was asked.
#   windows_installer_test.sh <installer.exe> <netsh-recorder.exe> <screenshot dir>
set -euo pipefail
installer=$1 program=$1 recorder=$2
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

# A run that failed half-way may have left an installation behind: uninstalled first (the
# uninstaller copies itself away and returns at once), and whatever stays is removed.
gone() { [ ! -e "$install_dir/vxt-upgrade.exe" ] && [ ! -e "$menu_dir" ] && ! registered; }
if ! gone; then
  [ -f "$install_dir/Uninstall.exe" ] && "$wine" "C:\\Program Files\\VXT Firmware Upgrade\\Uninstall.exe" /S
  for _ in $(seq 300); do gone && break; sleep 0.1; done
  "$wine" reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
  rm -rf "$install_dir" "$menu_dir"
fi

"$wine" "$installer" /S
[ -f "$install_dir/vxt-upgrade.exe" ] || { echo "no vxt-upgrade.exe in $install_dir"; exit 1; }
[ -f "$menu_dir/VXT Firmware Upgrade.lnk" ] || { echo "no Start-menu entry in $menu_dir"; exit 1; }
registered || { echo "no entry in the installed apps"; exit 1; }
"$wine" reg query "$uninstall_key" /v UninstallString | grep -F 'Uninstall.exe' >/dev/null
echo "installed: $(cd "$install_dir" && ls | tr '\n' ' '); Start-menu entry and uninstaller registered"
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
asked "advfirewall firewall delete rule $tftp_rule" && asked "advfirewall firewall delete rule $recovery_rule" \
  || { echo "the uninstaller did not ask for both rules to go"; cat "$netsh_log"; exit 1; }
echo "uninstalled: program, Start-menu entry, registration and firewall rules gone"
