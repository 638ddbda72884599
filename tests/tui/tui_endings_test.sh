#!/usr/bin/env bash
# The terminal program's endings other than success, each leaving the terminal as it was: the
# close box (Ctrl-C) on the first window, a failure shown in message windows, and signals; on
# the way, a terminal too small for a window, colours and NO_COLOR, and the drop-down list of
# the PC's addresses.
# Run in a private network namespace (tests/in_netns) with no device in it.
#   tui_endings_test.sh <vxt-upgrade-tui> COLSxROWS TERM
set -euo pipefail
program=$1
source "$(dirname "$0")/tmux_session.sh"
begin_session "$2" "$3"
# A second address of the PC's for the drop-down list to offer.
ip addr add 10.9.0.1/24 dev lo

echo "=== Ctrl-C is the close box of the window in front: the welcome window ends the wizard"
launch "$program"
step welcome "Tavero Firmware Upgrade Utility"
# Too small for the window: the last line says what it needs, and the window comes back whole.
tmux -S "$sock" resize-window -t tui -x 40 -y 12
wait_screen "Window needs 50x14 - PgUp/PgDn" 5   # the most compact rows
echo "--- screen: 40x12"
screen
tmux -S "$sock" resize-window -t tui -x "$cols" -y "$rows"
wait_screen "Recover Firmware" 5
expect_not_screen "Window needs "
# This terminal has colours, and they are used.
colours() { tmux -S "$sock" capture-pane -e -p -t tui | grep -cP '\e\[[0-9;]*[34][0-7][;m]' || true; }
[ "$(colours)" -gt 0 ] || { echo "no colours on a terminal that has them"; exit 1; }
keys C-c
expect_terminal_restored "Tavero Firmware Upgrade Utility"

echo "=== NO_COLOR set: the same window without colours"
launch "env NO_COLOR=1 $program"
step welcome "Tavero Firmware Upgrade Utility"
[ "$(colours)" -eq 0 ] || { echo "colours although NO_COLOR is set:"; tmux -S "$sock" capture-pane -e -p -t tui | head -5 | cat -v; exit 1; }
keys C-c
expect_terminal_restored "Tavero Firmware Upgrade Utility"

echo "=== a refused address and a device that does not answer: message windows, then the end"
launch "$program"
step welcome "Tavero Firmware Upgrade Utility"
keys Enter
step warning "WARNING: Forcing a firmware upgrade"
keys Tab Enter
step address "Please enter IP address"
expect_screen "127.0.0.1"
keys BTab Down                     # the list before the address field: its next entry
wait_screen "10.9.0.1" 5
expect_not_screen "127.0.0.1"
keys Up                            # back to the first entry
wait_screen "127.0.0.1" 5
keys Space                         # opens the list: both entries at once
wait_screen "10.9.0.1" 5
expect_screen "127.0.0.1"
keys Down Enter                    # picks the second one and closes the list
for _ in $(seq 50); do screen | grep -qF "127.0.0.1" || break; sleep 0.1; done
expect_screen "10.9.0.1"
expect_not_screen "127.0.0.1"
keys Space Up Escape               # Escape closes the list without picking
sleep 0.3
expect_screen "10.9.0.1"
expect_not_screen "127.0.0.1"
keys Up Tab                        # the first entry again, and on to the address field
wait_screen "127.0.0.1" 5
type_text 300.1.2.3
keys Enter
step invalid "Invalid IP Address"
keys Enter                         # dismisses the message; the focus is back in the box
wait_screen "Please enter IP address" 5
expect_not_screen "Invalid IP Address"
type_text 127.0.0.9                # replaces the refused text
wait_screen "127.0.0.9" 5
expect_not_screen "300.1.2.3"
keys Enter
step failed "Upgrade Failed" 60
keys Enter
expect_terminal_restored "Upgrade Failed"

# SIGINT acts as Ctrl-C; SIGTERM and SIGHUP end the program with the terminal restored first.
for case in "INT 0" "TERM 143" "HUP 129"; do
  read -r signal status <<<"$case"
  echo "=== SIG$signal while a window is open"
  launch "$program"
  step welcome "Tavero Firmware Upgrade Utility"
  kill -"$signal" "$program_pid"
  expect_terminal_restored "Tavero Firmware Upgrade Utility" "$status"
done
