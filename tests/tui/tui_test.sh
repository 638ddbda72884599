#!/usr/bin/env bash
# A whole upgrade or recovery with the terminal program as a person does it: vxt-upgrade-tui in a
# tmux pane of the given size, driven with keys, against the simulated device, in a private
# network namespace (run through tests/in_netns). Checks the screens on the way, a resize in the
# middle of the transfer, the success window, that the device ends with the embedded image, and
# that the terminal is as it was once the program has ended.
#   tui_test.sh <vxt-upgrade-tui> <vxt-device-sim> <embedded image> upgrade|recovery COLSxROWS TERM
set -euo pipefail
program=$1 sim=$2 image=$3 path=$4 size=$5 term=$6
source "$(dirname "$0")/tmux_session.sh"
begin_session "$size" "$term"
version=$(image_version "$image")

start_walk_device "$sim" "$path"

# The column where the frame of the window whose caption holds TEXT begins.
frame_left() { screen | grep -F -- "$1" | head -n 1 | sed 's/[^ ].*//' | wc -c; }

# resize_during_transfer: the program draws the window anew, centred in the new size, and
# the transfer goes on.
resize_during_transfer() {
  wait_screen "Uploading Firmware to VXT@$label " 60
  local before new_cols=$((cols < 120 ? 100 : 120)) new_rows=$((rows < 40 ? 30 : 40)) after
  before=$(frame_left "Uploading Firmware to VXT@")
  tmux -S "$sock" resize-window -t tui -x "$new_cols" -y "$new_rows"
  local want=$((before + (new_cols - cols) / 2))
  for _ in $(seq 50); do
    after=$(frame_left "Firmware to VXT@")
    [ "$after" -ge $((want - 1)) ] && [ "$after" -le $((want + 1)) ] && break
    sleep 0.1
  done
  if [ "$after" -lt $((want - 1)) ] || [ "$after" -gt $((want + 1)) ]; then
    echo "after the resize to ${new_cols}x$new_rows the frame begins at column $after, not $want"
    screen
    return 1
  fi
  [ "$(screen | wc -l)" -eq "$new_rows" ] || { echo "the pane is not ${new_rows} rows"; return 1; }
  echo "--- resized ${cols}x$rows -> ${new_cols}x$new_rows during the transfer; drawn anew:"
  screen
  cols=$new_cols rows=$new_rows
}

launch "$program"
step welcome "Tavero Firmware Upgrade Utility"
if [ "$path" = recovery ]; then
  keys BTab Space                  # from the default button back to "Recover Firmware"
  step recovery "VXT Firmware Recovery"
  type_text vx0001                 # the serial box turns letters into capitals
  wait_screen "VX0001" 5
  keys Enter                       # "Continue"
else
  keys Enter                       # "Upgrade Firmware " is the default button
  step warning "WARNING: Forcing a firmware upgrade"
  keys Tab Enter                   # the focus starts on Cancel; Continue is next
  step address "Please enter IP address"
  type_text 127.0.0.2
  keys Enter
  step password "Enter Password Information"
  expect_screen "admin"
  type_text secret                 # the focus is in the password box
  wait_screen "******" 5
  expect_not_screen "secret"
  keys Enter
fi
step confirm "Confirm Upgrade to Ver. "
keys Enter                         # "Upgrade"
resize_during_transfer
step updating "Updating Firmware to VXT@$label" 60
fast_forward_settle_wait
step success "VXT@$label Upgrade Successful!" 120
expect_screen "Your VXT has been"
expect_screen "version shown"
expect_screen "below."
expect_screen "$version"
keys Enter
expect_terminal_restored "Upgrade Successful!"
expect_device_holds "$image"
