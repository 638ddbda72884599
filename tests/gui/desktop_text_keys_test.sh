#!/usr/bin/env bash
# The keys in a read-only text, as a person uses them: one Tab from the welcome screen's
# default button puts the focus in the welcome text, which then shows its first line and
# selects nothing; Escape there does what Escape does on that screen (nothing), and the next
# Tab moves on within the same window; the close box still closes. Windows program only (focus-state.exe reads the focus).
#   desktop_text_keys_test.sh <vxt-upgrade.exe> <screenshot dir>
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_session.sh"
begin_session "$2"
launch_program 1 "$program"

welcome="Tavero Firmware Upgrade Utility"
# focus_is FIELD VALUE...: the focus-state lines of the welcome window hold these.
focus_state() { "$wine" "$(dirname "$program")/focus-state.exe" "$welcome" | tr -d '\r'; }
expect_focus() {
  local want=$1 state
  for _ in $(seq 100); do
    state=$(focus_state 2>/dev/null) || state="(no welcome window)"
    [[ $state == *"$want"* ]] && { echo "$want"; return 0; }
    sleep 0.1
  done
  echo "expected \"$want\", the welcome window shows: $state"; return 1
}

step welcome "$welcome"
expect_focus "focus 1028"        # "Upgrade Firmware ", the default button
key Tab
expect_focus "focus 1031"
state=$(focus_state)
echo "$state"
grep -qx "first-line 0" <<<"$state" || { echo "the text's first line is out of view"; exit 1; }
read -r _ start end < <(grep selection <<<"$state")
[ "$start" = "$end" ] || { echo "the text is selected ($start..$end)"; exit 1; }
step welcome-text "$welcome"
key Escape
# Keys arrive in order: once the Tab after the Escape has moved the focus on, the Escape has
# been handled, and the window is still there.
key Tab
expect_focus "focus 1029"        # "Recover Firmware", next in the tab order
kill -0 "$program_pid" 2>/dev/null || { echo "the program ended on Escape"; exit 1; }
step after-escape "$welcome"
echo "Escape in the welcome text left the welcome screen open"
# The close box (Alt+F4 is its key) still ends the program there, with status 0.
key alt+F4
wait_exit $program_pid 30
echo "Alt+F4 on the welcome screen ended the program with status 0"
