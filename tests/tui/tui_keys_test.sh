#!/usr/bin/env bash
# The keys a person who knows dialog(1) and whiptail presses, screen by screen, with the
# terminal's cursor as the witness of the focus: from each focus Tab, Shift-Tab, Left, Right,
# Up and Down must land where the table below says (the cursor on a button's first letter, at a
# field's insertion point, on a text's first letter), and the cursor must be shown. Also: an
# arrow key whose bytes a slow link splits still moves (never Escape, which would cancel the
# upgrade), with the default delay and with ESCDELAY; PgUp/PgDn scroll the text that does not
# fit in a small terminal.
# Run in a private network namespace (tests/in_netns) against the simulated device.
#   tui_keys_test.sh <vxt-upgrade-tui> <vxt-device-sim>
set -euo pipefail
program=$1 sim=$2
here=$(dirname "$0")
source "$here/tmux_session.sh"
# Colourless, so that an empty field shows its room as "_"; a terminal that can hide its
# cursor, so that a hidden cursor shows.
begin_session 80x24 tmux-256color
failures=0

"$sim" --address 127.0.0.2 --password secret --software-version 1.0.0 >"$work/sim.log" 2>&1 &
remember $!

# Where a control stands on the screen, as "column row" of the cell the cursor should be on:
#   button:LABEL   the label's first letter inside "< >" or "[ ]", blanks around it
#   field:TEXT     the first "_" after TEXT on a row holding TEXT (an empty field's insertion
#                  point, or the one after its text); field: alone, the first "_" on the screen
#   TEXT           TEXT's first letter (a text, a list's entry, a read-only field)
locate() {
  screen | sed -E 's/│|┌|┐|└|┘|─/+/g' | awk -v want="$1" '
    function at(col) { print col - 1, NR - 1; found = 1; exit }
    want ~ /^button:/ {
      label = substr(want, 8)
      if (match($0, "[<[] +" label " +[]>]")) at(RSTART + index(substr($0, RSTART), label) - 1)
      next
    }
    want ~ /^field:/ {
      text = substr(want, 7)
      start = index($0, text)
      if (start == 0) next
      rest = substr($0, start + length(text))
      under = index(rest, "_")
      if (under > 0) at(start + length(text) + under - 1)
      next
    }
    { start = index($0, want); if (start > 0) at(start) }
    END { if (!found) exit 1 }'
}

cursor() { pane '#{cursor_x} #{cursor_y}'; }

# focus_is CONTROL: the cursor is shown and stands on CONTROL.
focus_is() {
  local want
  want=$(locate "$1") || return 1
  [ "$(cursor)" = "$want" ] && [ "$(pane '#{cursor_flag}')" = 1 ]
}

# wait_focus CONTROL: until the cursor stands on CONTROL (5 s at most).
wait_focus() {
  for _ in $(seq 100); do
    focus_is "$1" && return 0
    sleep 0.05
  done
  return 1
}

# focus_on CONTROL: Tab until the focus is there.
focus_on() {
  local before
  for _ in $(seq 12); do
    focus_is "$1" && return 0
    before=$(cursor)
    keys Tab
    for _ in $(seq 100); do [ "$(cursor)" != "$before" ] && break; sleep 0.05; done
  done
  echo "FAIL: Tab never brings the focus to \"$1\" (cursor at $(cursor), flag $(pane '#{cursor_flag}'))"
  screen
  return 1
}

# check_keys SCREEN: every row of the table for SCREEN, "from|key|to". Where a key should
# leave the focus where it is, Tab follows it and the focus must be on the Tab row's target
# for `to`: the key has then surely been read, and had it moved the focus elsewhere, Tab would
# have gone elsewhere too.
check_keys() {
  local name=$1 rows=() from key to landing via
  local -A after_tab=()
  while IFS='|' read -r screen_name from key to; do
    [ "$screen_name" = "$name" ] || continue
    rows+=("$from|$key|$to")
    [ "$key" = Tab ] && after_tab[$from]=$to
  done <<<"$key_table"
  [ "${#rows[@]}" -gt 0 ] || { echo "no keys for the $name screen"; exit 1; }
  for row in "${rows[@]}"; do
    IFS='|' read -r from key to <<<"$row"
    focus_on "$from" || { failures=$((failures + 1)); continue; }
    landing=$to via=
    if [ "$from" = "$to" ]; then
      landing=${after_tab[$to]:-}
      [ -n "$landing" ] || { echo "the $name table has no Tab row from \"$to\""; exit 1; }
      keys "$key" Tab
    else
      keys "$key"
    fi
    if wait_focus "$landing"; then
      echo "ok: $name: $key from \"$from\" lands on \"$to\""
    else
      [ "$landing" = "$to" ] || via=", then Tab on \"$landing\""
      echo "FAIL: $name: $key from \"$from\" should land on \"$to\"$via;" \
        "\"$landing\" is at $(locate "$landing" || echo nowhere), the cursor at $(cursor)" \
        "(shown: $(pane '#{cursor_flag}'))"
      screen
      failures=$((failures + 1))
    fi
  done
}

# The table: screen|from|key|to. Buttons and fields are where the arrows go; read-only texts
# are reached by Tab only (the template's order, as on the desktop), and an arrow from one goes
# on to the buttons and fields. A closed drop-down list keeps Up and Down for its entries.
key_table=$(
  cat <<'TABLE'
welcome|button:Upgrade Firmware|Tab|Welcome to the
welcome|button:Upgrade Firmware|BTab|button:Recover Firmware
welcome|button:Upgrade Firmware|Left|button:Upgrade Firmware
welcome|button:Upgrade Firmware|Right|button:Recover Firmware
welcome|button:Upgrade Firmware|Up|button:Upgrade Firmware
welcome|button:Upgrade Firmware|Down|button:Recover Firmware
welcome|button:Recover Firmware|Tab|button:Upgrade Firmware
welcome|button:Recover Firmware|BTab|Welcome to the
welcome|button:Recover Firmware|Left|button:Upgrade Firmware
welcome|button:Recover Firmware|Right|button:Recover Firmware
welcome|button:Recover Firmware|Up|button:Upgrade Firmware
welcome|button:Recover Firmware|Down|button:Recover Firmware
welcome|Welcome to the|Tab|button:Recover Firmware
welcome|Welcome to the|BTab|button:Upgrade Firmware
welcome|Welcome to the|Left|Welcome to the
welcome|Welcome to the|Right|button:Upgrade Firmware
welcome|Welcome to the|Up|Welcome to the
welcome|Welcome to the|Down|button:Upgrade Firmware
warning|button:Continue|Tab|button:Cancel
warning|button:Continue|BTab|button:Cancel
warning|button:Continue|Left|button:Continue
warning|button:Continue|Right|button:Cancel
warning|button:Continue|Up|button:Continue
warning|button:Continue|Down|button:Continue
warning|button:Cancel|Tab|button:Continue
warning|button:Cancel|BTab|button:Continue
warning|button:Cancel|Left|button:Continue
warning|button:Cancel|Right|button:Cancel
warning|button:Cancel|Up|button:Cancel
warning|button:Cancel|Down|button:Cancel
address|field:|Tab|button:OK
address|field:|BTab|127.0.0.1
address|field:|Left|field:
address|field:|Right|button:OK
address|field:|Up|field:
address|field:|Down|button:OK
address|button:OK|Tab|button:Cancel
address|button:OK|BTab|field:
address|button:OK|Left|field:
address|button:OK|Right|button:Cancel
address|button:OK|Up|field:
address|button:OK|Down|127.0.0.1
address|button:Cancel|Tab|This program will
address|button:Cancel|BTab|button:OK
address|button:Cancel|Left|button:OK
address|button:Cancel|Right|127.0.0.1
address|button:Cancel|Up|field:
address|button:Cancel|Down|127.0.0.1
address|127.0.0.1|Tab|field:
address|127.0.0.1|BTab|Version 3
address|127.0.0.1|Left|button:Cancel
address|127.0.0.1|Right|127.0.0.1
address|127.0.0.1|Up|127.0.0.1
address|127.0.0.1|Down|127.0.0.1
address|This program will|Tab|To proceed
address|This program will|BTab|button:Cancel
address|This program will|Left|This program will
address|This program will|Right|field:
address|This program will|Up|This program will
address|This program will|Down|field:
address|To proceed|Tab|Version 3
address|To proceed|Down|field:
address|Version 3|Tab|127.0.0.1
address|Version 3|Right|field:
password|field:Password|Tab|This VXT requires
password|field:Password|BTab|field:User
password|field:Password|Left|field:User
password|field:Password|Right|button:OK
password|field:Password|Up|field:User
password|field:Password|Down|button:OK
password|field:User|Tab|field:Password
password|field:User|BTab|button:Cancel
password|field:User|Left|field:User
password|field:User|Right|field:Password
password|field:User|Up|field:User
password|field:User|Down|field:Password
password|button:OK|Tab|button:Cancel
password|button:OK|BTab|This VXT requires
password|button:OK|Left|field:Password
password|button:OK|Right|button:Cancel
password|button:OK|Up|field:Password
password|button:OK|Down|button:OK
password|button:Cancel|Tab|field:User
password|button:Cancel|BTab|button:OK
password|button:Cancel|Left|button:OK
password|button:Cancel|Right|button:Cancel
password|button:Cancel|Up|field:Password
password|button:Cancel|Down|button:Cancel
password|This VXT requires|Tab|button:OK
password|This VXT requires|BTab|field:Password
password|This VXT requires|Left|This VXT requires
password|This VXT requires|Right|field:User
password|This VXT requires|Up|This VXT requires
password|This VXT requires|Down|field:User
confirm|button:Upgrade|Tab|button:Cancel
confirm|button:Upgrade|BTab|The following
confirm|button:Upgrade|Left|button:Upgrade
confirm|button:Upgrade|Right|button:Cancel
confirm|button:Upgrade|Up|button:Upgrade
confirm|button:Upgrade|Down|button:Upgrade
confirm|button:Cancel|Tab|VX0001
confirm|button:Cancel|BTab|button:Upgrade
confirm|button:Cancel|Left|button:Upgrade
confirm|button:Cancel|Right|button:Cancel
confirm|button:Cancel|Up|button:Cancel
confirm|button:Cancel|Down|button:Cancel
confirm|VX0001|Tab|001A2B3C4D5E
confirm|VX0001|Right|button:Upgrade
confirm|VX0001|Left|VX0001
confirm|The following|Tab|button:Upgrade
confirm|The following|Down|button:Upgrade
recovery|field:|Tab|127.0.0.1
recovery|field:|BTab|Before proceeding
recovery|field:|Left|field:
recovery|field:|Right|127.0.0.1
recovery|field:|Up|field:
recovery|field:|Down|127.0.0.1
recovery|127.0.0.1|Tab|button:Continue
recovery|127.0.0.1|BTab|field:
recovery|127.0.0.1|Left|field:
recovery|127.0.0.1|Right|button:Continue
recovery|127.0.0.1|Up|127.0.0.1
recovery|127.0.0.1|Down|127.0.0.1
recovery|button:Continue|Tab|button:Cancel
recovery|button:Continue|BTab|127.0.0.1
recovery|button:Continue|Left|127.0.0.1
recovery|button:Continue|Right|button:Cancel
recovery|button:Continue|Up|127.0.0.1
recovery|button:Continue|Down|button:Continue
recovery|button:Cancel|Tab|You can use
recovery|button:Cancel|BTab|button:Continue
recovery|button:Cancel|Left|button:Continue
recovery|button:Cancel|Right|button:Cancel
recovery|button:Cancel|Up|127.0.0.1
recovery|button:Cancel|Down|button:Cancel
recovery|You can use|Tab|Version 3
recovery|You can use|BTab|button:Cancel
recovery|You can use|Left|You can use
recovery|You can use|Right|field:
recovery|You can use|Up|You can use
recovery|You can use|Down|field:
recovery|Before proceeding|Down|field:
TABLE
)

# wait_gone TEXT: until the screen no longer shows TEXT.
wait_gone() {
  for _ in $(seq 50); do screen | grep -qF -- "$1" || return 0; sleep 0.1; done
  echo "the screen still shows \"$1\":"
  screen
  return 1
}

# split_down CONTROL SECONDS: Down, sent as its bytes (ESC O B) SECONDS apart.
split_down() {
  keys -H 1b
  sleep "$2"
  keys -H 4f 42
  if wait_focus "$1"; then
    echo "ok: Down split ${2}s apart moves to \"$1\""
  else
    echo "FAIL: Down split ${2}s apart does not move to \"$1\""
    screen
    failures=$((failures + 1))
  fi
}

echo "=== an upgrade's screens"
launch "env NO_COLOR=1 $program"
step welcome "Tavero Firmware Upgrade Utility"
check_keys welcome
focus_on "button:Upgrade Firmware"
keys Enter
step warning "WARNING: Forcing a firmware upgrade"
check_keys warning
focus_on "button:Continue"
keys Enter
step address "Please enter IP address"
check_keys address
focus_on "field:"
type_text 127.0.0.2
keys Enter
step password "Enter Password Information"
check_keys password
# Escape here is "User Abort": a Down whose bytes a slow link parts 60 ms must still move.
focus_on "field:User"
split_down "field:Password" 0.06
expect_not_screen "User Abort"
type_text secret
keys Enter
step confirm "Confirm Upgrade to Ver. "
check_keys confirm
focus_on "button:Cancel"
keys Enter
step aborted "Upgrade Failed" 30
# The message's cursor is on its button.
wait_focus "button:OK" || { echo "FAIL: the message's cursor is not on OK"; failures=$((failures + 1)); }
keys Enter
expect_terminal_restored "Upgrade Failed"

echo "=== the recovery entry screen, and ESCDELAY taken from the environment"
launch "env NO_COLOR=1 ESCDELAY=4000 $program"
step welcome "Tavero Firmware Upgrade Utility"
focus_on "button:Upgrade Firmware"
split_down "button:Recover Firmware" 1.5
# A terminal too small for the welcome text: PgDn and PgUp scroll it; the focus stays.
tmux -S "$sock" resize-window -t tui -x 50 -y 14
wait_gone "on-screen instructions."
expect_not_screen "Window needs"
keys PageDown PageDown PageDown
wait_screen "on-screen instructions." 5
expect_not_screen "Welcome to the"
keys PageUp PageUp PageUp
wait_screen "Welcome to the" 5
expect_not_screen "on-screen instructions."
wait_focus "button:Recover Firmware" || { echo "FAIL: paging moved the focus"; failures=$((failures + 1)); }
echo "ok: PgDn and PgUp scroll the welcome text at 50x14"
tmux -S "$sock" resize-window -t tui -x "$cols" -y "$rows"
wait_screen "on-screen instructions." 5
keys Enter
step recovery "VXT Firmware Recovery"
check_keys recovery
keys C-c
expect_terminal_restored "VXT Firmware Recovery"

[ "$failures" -eq 0 ] || { echo "$failures key checks failed"; exit 1; }
echo "every key landed where expected"
