#!/usr/bin/env bash
# The terminal program's endings other than success, each leaving the terminal as it was: the
# close box (Ctrl-C) on the first window, a failure shown in message windows, signals, and a
# stop and continue; on the way, a terminal too small for a window, colours and NO_COLOR, and
# the drop-down list of the PC's addresses. And the start-up refusal of a terminal that cannot
# show the windows, which leaves the terminal untouched.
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

# SIGINT acts as Ctrl-C; every other signal that ends the program restores the terminal first.
keys "ulimit -c 0" Enter  # SIGQUIT's core is not wanted here
for case in "INT 0" "TERM 143" "HUP 129" "QUIT 131" "USR1 138" "USR2 140" "ALRM 142"; do
  read -r signal status <<<"$case"
  echo "=== SIG$signal while a window is open"
  launch "$program"
  step welcome "Tavero Firmware Upgrade Utility"
  kill -"$signal" "$program_pid"
  expect_terminal_restored "Tavero Firmware Upgrade Utility" "$status"
done

echo "=== SIGTSTP: the terminal as before while stopped; SIGCONT (fg) draws the window anew"
launch "$program"
step welcome "Tavero Firmware Upgrade Utility"
kill -TSTP "$program_pid"
# The shell goes on after the stopped program: its status is 128+SIGTSTP.
expect_terminal_restored "Tavero Firmware Upgrade Utility" 148
echo "--- screen: stopped"
screen
rm -f "$work/stty.after"
keys "fg; echo \"program $run ended: \$?\"; stty -g >$work/stty.after" Enter
wait_screen "Recover Firmware" 10
expect_screen "Welcome to the Tavero Firmware Upgrade Utility!"
[ "$(pane '#{alternate_on}')" = 1 ] || { echo "drawn again, but not on the alternate screen"; exit 1; }
[ "$(pane '#{cursor_flag}')" = 1 ] || { echo "the cursor is hidden after SIGCONT"; exit 1; }
echo "--- screen: after fg"
screen
# The keys still read as keys (the keypad's mode is back): Down moves to the button below.
recover_row=$(screen | grep -n "Recover Firmware  " | head -n 1 | cut -d: -f1)
keys Down
for _ in $(seq 50); do [ "$(pane '#{cursor_y}')" = $((recover_row - 1)) ] && break; sleep 0.1; done
[ "$(pane '#{cursor_y}')" = $((recover_row - 1)) ] || { echo "Down after fg did not move"; screen; exit 1; }
keys C-c
expect_terminal_restored "Tavero Firmware Upgrade Utility"

# A terminal that cannot show the windows, or one the terminal database does not know, is
# refused before anything is drawn: the message on stderr names TERM and what is needed, the
# status is 1, and the terminal is as it was.
for case in "TERM=dumb|\"dumb\" (TERM)" "TERM=|TERM is not set" "-u TERM|TERM is not set" \
  "TERM=no-such-terminal|\"no-such-terminal\" (TERM)"; do
  IFS='|' read -r setting said <<<"$case"
  echo "=== env $setting: refused"
  launch "env $setting $program"
  expect_terminal_restored "┌" 1
  grep -qF -- "$said" "$work/program.log" && grep -qF "cursor addressing" "$work/program.log" \
    || { echo "stderr does not say \"$said\" and what is needed:"; cat "$work/program.log"; exit 1; }
  cat "$work/program.log"
done
