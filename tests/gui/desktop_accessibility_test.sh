#!/usr/bin/env bash
# The desktop program as a screen reader meets it: Qt's accessibility bridge on an AT-SPI bus of
# the test's own, read with pyatspi (atspi_check.py) on every screen where a person types or
# picks something, in an upgrade and a recovery against the simulated device. Every field,
# drop-down and button must carry the label a person sees, never its own value, and every
# window its caption. Runs in a private network namespace, under a D-Bus session of its own.
#   desktop_accessibility_test.sh <vxt-upgrade> <vxt-device-sim> <screenshot dir>
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then exec dbus-run-session -- "$0" "$@"; fi
program=$1 sim=$2
here=$(dirname "$0")
source "$here/xvfb_session.sh"
begin_session "$3"
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
check() { "$here/atspi_check.py" "$@"; }

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
remember $!

echo "=== upgrade"
"$sim" --address 127.0.0.2 --password secret >"$work/sim.log" 2>&1 &
sim_pid=$!
remember $sim_pid
# A display of its own, tried anew when another test's X server took its socket.
launch_program 1 "$program"
step welcome "Tavero Firmware Upgrade Utility"
check "Tavero Firmware Upgrade Utility" "push button:Upgrade Firmware " "push button:Recover Firmware"
key Return
step warning "Firmware Upgrade$"
key Tab Return
step address "^VXT Firmware Upgrade$"
check "^VXT Firmware Upgrade$" "text:Please enter IP address of your VXT:" \
  "combo box:Your IP Address" "push button:OK" "push button:Cancel"
type_text 127.0.0.2
key Return
step password "Enter Password Information"
check "Enter Password Information" "text:User" "password text:Password"
type_text secret
key Return
step confirm "Confirm Upgrade to Ver\\. "
check "Confirm Upgrade to Ver\\. " "text:Serial Number" "text:MAC Address" "text:Software Version" \
  "text:Hardware Version" "text:Product Name" "push button:Upgrade"
kill "$program_pid" "$sim_pid" 2>/dev/null || true
wait "$program_pid" "$sim_pid" 2>/dev/null || true

echo "=== recovery"
"$sim" --address 127.0.0.2 --recovery --serial VX0001 >"$work/sim.log" 2>&1 &
remember $!
launch_program 1 "$program"
step welcome-recovery "Tavero Firmware Upgrade Utility"
key shift+Tab space
step recovery "^VXT Firmware Recovery$"
check "^VXT Firmware Recovery$" "text:Enter the serial number of your VXT:" \
  "combo box:Your IP Address" "push button:Continue"
echo "every field, drop-down and button is named by its label"
