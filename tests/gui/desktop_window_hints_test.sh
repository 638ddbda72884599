#!/usr/bin/env bash
# The desktop program's windows as an X11 window manager (openbox, under Xvfb) sees them: each
# says in WM_NORMAL_HINTS that its size is fixed (minimum = maximum), so the manager offers no
# maximize (_NET_WM_ALLOWED_ACTIONS), and a message window owned by a screen is that screen's
# transient (WM_TRANSIENT_FOR); a message owned by none is no one's. Screens: welcome,
# warning, address, a refused address (a message owned by the address screen), then an
# address where no device listens (the failure message, owned by none). A screenshot of each
# goes to the screenshot folder. Run it in a network namespace of its own (tests/in_netns):
# the program connects to 127.0.0.2.
#   desktop_window_hints_test.sh <vxt-upgrade> <screenshot dir>
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_session.sh"
begin_session "$2"

# window_of CAPTION: the newest visible window with exactly this caption.
window_of() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1; }

# expect_fixed CAPTION [OWNER-CAPTION]: fixed size hints, no maximize, and the transient
# owner (none when not given).
expect_fixed() {
  local window hints minimum maximum actions owner
  window=$(window_of "$1")
  hints=$(xprop -id "$window" WM_NORMAL_HINTS)
  minimum=$(sed -n 's/.*program specified minimum size: //p' <<<"$hints")
  maximum=$(sed -n 's/.*program specified maximum size: //p' <<<"$hints")
  [ -n "$minimum" ] && [ "$minimum" = "$maximum" ] \
    || { echo "\"$1\": size $minimum to $maximum, not fixed"; echo "$hints"; return 1; }
  actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
  if grep -q MAXIMIZE <<<"$actions"; then echo "\"$1\" may be maximized: $actions"; return 1; fi
  owner=$(xprop -id "$window" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
  if [ -n "${2:-}" ]; then
    [ -n "$owner" ] && [ "$((owner))" = "$(window_of "$2")" ] \
      || { echo "\"$1\": transient for \"$owner\", not \"$2\""; return 1; }
  elif [ -n "$owner" ] && xdotool search --onlyvisible --name . | grep -qx "$((owner))"; then
    # Qt names its hidden group leader for a dialog without a parent; never a shown window.
    echo "\"$1\" is transient for the window \"$(xdotool getwindowname "$((owner))")\""
    return 1
  fi
  echo "\"$1\": fixed at $minimum, no maximize${2:+, transient for \"$2\"}"
}

launch_program 1 "$program"
openbox >"$work/openbox.log" 2>&1 &
remember $!
# The manager takes over the windows already there; wait until it manages the first.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

step welcome "^Tavero Firmware Upgrade Utility$"
expect_fixed "Tavero Firmware Upgrade Utility"
key Return                       # "Upgrade Firmware " is the default button
step warning "Firmware Upgrade$"
expect_fixed "$(xdotool getwindowname "$(xdotool search --onlyvisible --name 'Firmware Upgrade$' | tail -n 1)")"
key Tab Return                   # the focus starts on Cancel; Continue is next
step address "^VXT Firmware Upgrade$"
expect_fixed "VXT Firmware Upgrade"
type_text 1.2.3
key Return                       # refused: a message owned by the address screen
step message-owned "^Error$"
expect_fixed "Error" "VXT Firmware Upgrade"
key Return
step address-again "^VXT Firmware Upgrade$"
key ctrl+a
type_text 127.0.0.2
key Return                       # nothing listens there: the failure message, owned by none
step message-unowned "^VXT Firwmare Upgrade Error$"
expect_fixed "VXT Firwmare Upgrade Error"
key Return
wait_exit "$program_pid" 30
echo "screenshots: $(ls "$shots" | tr '\n' ' ')"
