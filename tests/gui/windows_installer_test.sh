#!/usr/bin/env bash
# The Windows installer as a person's machine meets it, under Wine: a silent install puts the
# program and its Start-menu entry in place and registers its uninstaller; the program started
# from that entry shows its first window; the silent uninstall removes program, entry and
# registration again. Runs in a private network namespace (tests/in_netns), on an Xvfb display.
#   windows_installer_test.sh <installer.exe> <screenshot dir>
set -euo pipefail
installer=$1 program=$1
source "$(dirname "$0")/xvfb_session.sh"
begin_session "$2"
use_wine_prefix
start_xvfb 1 1024x768

drive_c=$WINEPREFIX/drive_c
install_dir="$drive_c/Program Files/VXT Firmware Upgrade"
menu_dir="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VXT Firmware Upgrade"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VXT Firmware Upgrade'
registered() { "$wine" reg query "$uninstall_key" >/dev/null 2>&1; }

# A run that failed half-way may have left an installation behind.
if [ -x "$install_dir/Uninstall.exe" ] || [ -f "$install_dir/Uninstall.exe" ]; then
  "$wine" "C:\\Program Files\\VXT Firmware Upgrade\\Uninstall.exe" /S '_?=C:\Program Files\VXT Firmware Upgrade'
  rm -rf "$install_dir" "$menu_dir"
fi

"$wine" "$installer" /S
[ -f "$install_dir/vxt-upgrade.exe" ] || { echo "no vxt-upgrade.exe in $install_dir"; exit 1; }
[ -f "$menu_dir/VXT Firmware Upgrade.lnk" ] || { echo "no Start-menu entry in $menu_dir"; exit 1; }
registered || { echo "no entry in the installed apps"; exit 1; }
"$wine" reg query "$uninstall_key" /v UninstallString | grep -F 'Uninstall.exe' >/dev/null
echo "installed: $(cd "$install_dir" && ls | tr '\n' ' '); Start-menu entry and uninstaller registered"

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
for _ in $(seq 300); do
  [ ! -e "$install_dir/vxt-upgrade.exe" ] && [ ! -e "$menu_dir" ] && ! registered && break
  sleep 0.1
done
[ ! -e "$install_dir/vxt-upgrade.exe" ] || { echo "vxt-upgrade.exe is still installed"; exit 1; }
[ ! -e "$menu_dir" ] || { echo "the Start-menu entry is still there"; ls "$menu_dir"; exit 1; }
! registered || { echo "the installed apps still list the program"; exit 1; }
echo "uninstalled: program, Start-menu entry and registration gone"
