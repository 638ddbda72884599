#!/usr/bin/env bash
# Message windows stand on their own: with two messages owned by none open over the welcome
# screen (message-windows.exe), Tab still moves the focus in the welcome screen, Enter on the
# first message dismisses it and its caller goes on while the second stays open, then Escape
# dismisses the second. Windows program only (focus-state.exe reads the focus).
#   desktop_messages_test.sh <message-windows.exe> <screenshot dir>
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_session.sh"
begin_session "$2"
launch_program 1 "$program"
output=$work/program.log

# A guard against a hang, not a timing check: each awaited thing comes within a second.
wait_for_line() {
  for _ in $(seq 200); do grep -qx "$1" <(tr -d '\r' <"$output") && { echo "$1"; return 0; }; sleep 0.1; done
  echo "no \"$1\" from the program; it said:"; cat "$output"; return 1
}
expect_focus() {
  local state=""
  for _ in $(seq 100); do
    state=$("$wine" "$(dirname "$program")/focus-state.exe" "Tavero Firmware Upgrade Utility" \
      2>/dev/null | tr -d '\r') || true
    [[ $state == *"$1"* ]] && { echo "welcome: $1"; return 0; }
    sleep 0.1
  done
  echo "expected \"$1\" in the welcome screen, it shows: $state"; return 1
}

# click_caption CAPTION-REGEX: a click on the window's title bar, which makes it the active
# window (with no window manager on the display, focusing the X window does not).
click_caption() {
  local window x y
  window=$(timeout 5 xdotool search --onlyvisible --name "$1" | tail -n 1)
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$window")"
  x=$((X + 30)) y=$((Y + 10))
  timeout 10 xdotool mousemove "$x" "$y" click 1
}

step first "^First Message$"
step second "^Second Message$"
click_caption "^Tavero Firmware Upgrade Utility$"
step welcome "^Tavero Firmware Upgrade Utility$"
expect_focus "focus 1028"
key Tab                          # the welcome screen takes keys: no message blocks it
expect_focus "focus 1031"
click_caption "^First Message$"
step first-again "^First Message$"
key Return
wait_for_line "first returned"
grep -qx "second returned" <(tr -d '\r' <"$output") && { echo "the second went with the first"; exit 1; }
click_caption "^Second Message$"
step second-alone "^Second Message$"
key Escape
wait_for_line "second returned"
wait_exit $program_pid 30
