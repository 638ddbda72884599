#!/usr/bin/env bash
# Every text of every screen whole on the terminal program's screen, as a person reads it:
# vxt-upgrade-tui in a tmux pane of the given size walks an upgrade or a recovery against the
# simulated device (in a private network namespace, through tests/in_netns), then the failures
# a person meets (a wrong address, no device there). On each screen every text of screen_texts.txt
# must show all its words in order without scrolling: a word cut, hidden below the window,
# run into its neighbour ("Address127.0.0.1") or overwritten by a mark ("Thev") is missing.
# The password screen's banner stays a line of its own, and every message shows its text whole.
#   tui_texts_test.sh <vxt-upgrade-tui> <vxt-device-sim> <embedded image> upgrade|recovery
#                     COLSxROWS TERM [folder for the screens' captures]
set -euo pipefail
program=$1 sim=$2 image=$3 path=$4 size=$5 term=$6 captures=${7:-}
here=$(dirname "$0")
source "$here/tmux_session.sh"
begin_session "$size" "$term"
version=$(image_version "$image")
failures=0

start_walk_device "$sim" "$path"

# The screen's words: the frame's lines, and the underscores that show an empty field's room
# where colours are missing, are no part of them.
shown_words() { screen | sed -E 's/│|┌|┐|└|┘|─|_/ /g'; }

# first_missing SCREEN WANTED: prints the first word of WANTED that does not follow the words
# found before it on SCREEN, and fails then.
first_missing() {
  printf '%s\n' "$1" | awk -v want="$2" '
    BEGIN { n = split(want, w, " "); i = 1 }
    { for (f = 1; f <= NF && i <= n; f++) if ($f == w[i]) i++ }
    END { if (i <= n) { print w[i]; exit 1 } }'
}

# expect_whole NAME TEXT...: each TEXT shows whole on the screen now.
expect_whole() {
  local name=$1 shown missing
  shift
  shown=$(shown_words)
  for text in "$@"; do
    if ! missing=$(first_missing "$shown" "$text"); then
      echo "FAIL: on the $name screen at $size \"$text\" is not whole (\"$missing\" missing)"
      failures=$((failures + 1))
    fi
  done
}

# check NAME: every text screen_texts.txt gives the screen; the screen is kept when asked.
check() {
  local name=$1 texts=()
  while IFS='|' read -r screen_name text; do
    [ "$screen_name" = "$name" ] || continue
    text=${text//@VERSION@/$version}
    texts+=("${text//@LABEL@/$label}")
  done < <(grep -v '^#' "$here/screen_texts.txt")
  [ "${#texts[@]}" -gt 0 ] || { echo "no texts for the $name screen"; exit 1; }
  expect_whole "$name" "${texts[@]}"
  keep "$name"
}

keep() { if [ -n "$captures" ]; then screen >"$captures/$path-$size-$1.txt"; fi; }

# message NAME TITLE TEXT [SECONDS]: a message window shows its title and text whole; Enter
# dismisses it.
message() {
  wait_screen "$3" "${4:-30}"
  sleep 0.2
  echo "--- message: $1"
  screen
  expect_whole "$1" "$2" "$3" "OK"
  keep "$1"
  keys Enter
}

launch "$program"
step welcome "Tavero Firmware Upgrade Utility"
check welcome
if [ "$path" = recovery ]; then
  keys BTab Space
  step recovery "VXT Firmware Recovery"
  check recovery
  type_text vx0001
  wait_screen "VX0001" 5
  keys Enter
else
  keys Enter
  step warning "WARNING: Forcing a firmware upgrade"
  check warning
  keys Tab Enter
  step address "Please enter IP address"
  check address
  type_text 300.1.2.3
  keys Enter
  message invalid-address "Error" "Invalid IP Address"
  for _ in $(seq 50); do screen | grep -qF "Invalid IP Address" || break; sleep 0.1; done
  sleep 0.3                        # the wizard puts the focus back in the box
  keys $(printf 'BSpace %.0s' $(seq 12))
  type_text 127.0.0.2
  keys Enter
  step password "Enter Password Information"
  check password
  # The banner is a line of its own: nothing but its stars and its word.
  banner=$(shown_words | grep -F Warning | tr -s ' ' || true)
  if [ "$banner" != " * * * * * * * * * * * Warning * * * * * * * * * * * " ]; then
    echo "FAIL: the banner line reads \"$banner\""
    failures=$((failures + 1))
  fi
  type_text secret
  keys Enter
fi
step confirm "Confirm Upgrade to Ver. "
check confirm
keys Enter
step uploading "Uploading Firmware to VXT@$label " 60
check uploading
step updating "Updating Firmware to VXT@$label" 60
check updating
fast_forward_settle_wait
step success "VXT@$label Upgrade Successful!" 120
check success
keys Enter
expect_terminal_restored "Upgrade Successful!"

# The failures a person meets: nothing answers at the address, or no device has the serial
# number.
launch "$program"
step welcome "Tavero Firmware Upgrade Utility"
if [ "$path" = recovery ]; then
  keys BTab Space
  step recovery "VXT Firmware Recovery"
  type_text VX9999
  keys Enter
  message device-not-found "VXT Firwmare Upgrade Error" \
    "Recovery Failed: Cannot find the specified device!" 60
else
  keys Enter
  step warning "WARNING: Forcing a firmware upgrade"
  keys Tab Enter
  step address "Please enter IP address"
  type_text 127.0.0.9
  keys Enter
  message cannot-connect "VXT Firwmare Upgrade Error" "Upgrade Failed: Can't connect to VXT" 60
fi
wait_screen "program $run ended:" 30

[ "$failures" -eq 0 ] || { echo "$failures texts not whole"; exit 1; }
echo "every text of every screen whole at $size"
