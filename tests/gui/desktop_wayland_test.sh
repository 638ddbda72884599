#!/usr/bin/env bash
# The desktop program on Wayland, under weston, judged by what it tells the compositor (the
# client's own protocol log, WAYLAND_DEBUG): every window says it has a fixed size (the same
# minimum and maximum), and a message window owned by a screen names that screen's window as
# its parent, so the compositor frames and places it as that window's dialog; a message owned
# by none names no parent. Where a window appears is the compositor's choice on Wayland: a
# client can ask for none.
#   1. start-up on weston's headless backend: the welcome screen comes up, fixed in size;
#   2. weston's X11 backend inside Xvfb, driven with xdotool: welcome, warning, address screen,
#      a refused address (a message owned by the address screen), then an address where no
#      device listens (the connecting window, then the failure message, owned by none); a
#      screenshot of each goes to the screenshot folder. Run it in a network
#      namespace of its own (tests/in_netns): the program connects to 127.0.0.2.
# Skips (exit 77) only when weston is not installed.
#   desktop_wayland_test.sh <vxt-upgrade> <screenshot dir>
set -euo pipefail
program=$1
command -v weston >/dev/null || { echo "SKIP: weston is not installed"; exit 77; }
source "$(dirname "$0")/xvfb_session.sh"
begin_session "$2"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
log=$work/protocol.log

# No on-screen keyboard over the windows (weston starts one for text fields otherwise).
printf '[input-method]\npath=/bin/true\n' >"$work/weston.ini"

# start_weston NAME ARGS...: a compositor on socket NAME.
start_weston() {
  local name=$1
  shift
  weston --socket="$name" --config="$work/weston.ini" --idle-time=0 "$@" \
    >"$work/weston-$name.log" 2>&1 &
  remember $!
  # It opens its socket within a second here; on a loaded machine its X11 backend once took
  # longer than ten.
  for _ in $(seq 300); do [ -S "$XDG_RUNTIME_DIR/$name" ] && return 0; sleep 0.1; done
  echo "weston did not start within 30 s"
  cat "$work/weston-$name.log"
  return 1
}

# start_program NAME: the program on compositor NAME, its protocol log in $log.
start_program() {
  WAYLAND_DISPLAY=$1 QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$program" >"$log" 2>&1 &
  program_pid=$!
  remember $program_pid
}

# One line per toplevel the program made: title|parent's title|minimum size|maximum size.
toplevels() {
  awk '
    function grab(re) { return match($0, re) ? substr($0, RSTART, RLENGTH) : "" }
    function report(t) { print title[t] "|" parent[t] "|" low[t] "|" high[t]; delete live[t] }
    / -> / && /\.get_toplevel\(new id / {
      t = grab("xdg_toplevel@[0-9]+$|xdg_toplevel@[0-9]+\\)"); sub(/\)$/, "", t)
      live[t] = 1; title[t] = ""; parent[t] = ""; low[t] = ""; high[t] = ""
    }
    / -> xdg_toplevel@[0-9]+\.set_parent\(xdg_toplevel@/ {
      t = grab("xdg_toplevel@[0-9]+"); rest = substr($0, RSTART + RLENGTH)
      p = (match(rest, "xdg_toplevel@[0-9]+") ? substr(rest, RSTART, RLENGTH) : "")
      parent[t] = title[p]
    }
    / -> xdg_toplevel@[0-9]+\.set_title\(/ {
      t = grab("xdg_toplevel@[0-9]+"); s = $0; sub(/^[^"]*"/, "", s); sub(/"\)$/, "", s); title[t] = s
    }
    / -> xdg_toplevel@[0-9]+\.set_min_size\(/ { t = grab("xdg_toplevel@[0-9]+"); low[t] = grab("\\([0-9]+, [0-9]+\\)") }
    / -> xdg_toplevel@[0-9]+\.set_max_size\(/ { t = grab("xdg_toplevel@[0-9]+"); high[t] = grab("\\([0-9]+, [0-9]+\\)") }
    / -> xdg_toplevel@[0-9]+\.destroy\(\)/ { t = grab("xdg_toplevel@[0-9]+"); if (t in live) report(t) }
    END { for (t in live) report(t) }' "$log"
}

# has_keyboard TITLE: the newest toplevel titled TITLE has the keyboard focus.
has_keyboard() {
  awk -v want_title="$1" '
    function grab(re) { return match($0, re) ? substr($0, RSTART, RLENGTH) : "" }
    / -> / && /get_xdg_surface\(new id xdg_surface@/ {
      s = grab("xdg_surface@[0-9]+"); surface[s] = grab("wl_surface@[0-9]+")
    }
    / -> xdg_surface@[0-9]+\.get_toplevel\(new id / {
      s = grab("xdg_surface@[0-9]+"); rest = substr($0, RSTART + RLENGTH)
      if (match(rest, "xdg_toplevel@[0-9]+")) of[substr(rest, RSTART, RLENGTH)] = surface[s]
    }
    / -> xdg_toplevel@[0-9]+\.set_title\(/ {
      if (index($0, "set_title(\"" want_title "\")")) { want = of[grab("xdg_toplevel@[0-9]+")]; focused = 0 }
    }
    /wl_keyboard@[0-9]+\.enter\(/ { focused = (want != "" && index($0, want ", ") > 0) }
    /wl_keyboard@[0-9]+\.leave\(/ { focused = 0 }
    END { exit !focused }' "$log"
}

# on_screen NAME TITLE: waits until the window titled TITLE has the keyboard, then a picture.
on_screen() {
  for _ in $(seq 300); do has_keyboard "$2" && break; sleep 0.1; done
  has_keyboard "$2" || { echo "no window \"$2\" with the keyboard"; toplevels; return 1; }
  sleep 0.3   # let the window paint before the picture; not part of any check
  import -window root "$shots/$1.png"
  echo "screen: $1 ($2)"
}

# expect_toplevel TITLE PARENT: a toplevel titled TITLE had parent PARENT ("" for none) and a
# fixed size.
expect_toplevel() {
  local line
  line=$(toplevels | awk -F'|' -v t="$1" '$1 == t { print; exit }')
  [ -n "$line" ] || { echo "no toplevel \"$1\""; toplevels; return 1; }
  IFS='|' read -r title parent low high <<<"$line"
  [ "$parent" = "$2" ] || { echo "\"$title\": parent \"$parent\", expected \"$2\""; return 1; }
  [ -n "$low" ] && [ "$low" = "$high" ] \
    || { echo "\"$title\": size $low to $high, not fixed"; return 1; }
  echo "toplevel \"$title\": parent \"$parent\", fixed size $low"
}

# 1. Start-up without a display of any kind.
start_weston headless --backend=headless-backend.so
start_program headless
for _ in $(seq 300); do toplevels | grep -q "^Tavero Firmware Upgrade Utility|" && break; sleep 0.1; done
expect_toplevel "Tavero Firmware Upgrade Utility" ""
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true

# 2. Driven through weston's X11 backend on a display of its own.
start_xvfb 1 1024x768
start_weston x11 --backend=x11-backend.so --width=1024 --height=768 --use-pixman
start_program x11
on_screen welcome "Tavero Firmware Upgrade Utility"
key Return                       # "Upgrade Firmware " is the default button
on_screen warning "ODM-Product Firmware Upgrade"
key Tab Return                   # the focus starts on Cancel; Continue is next
on_screen address "VXT Firmware Upgrade"
type_text 1.2.3
key Return                       # refused: a message owned by the address screen
on_screen message-owned "Error"
key Return
on_screen address-again "VXT Firmware Upgrade"
key ctrl+a
type_text 127.0.0.2
key Return                       # nothing listens there: the failure message, owned by none
on_screen message-unowned "VXT Firwmare Upgrade Error"
key Return
wait_exit "$program_pid" 30

for title in "Tavero Firmware Upgrade Utility" "ODM-Product Firmware Upgrade" \
  "VXT Firmware Upgrade" "Connecting with VXT@127.0.0.2" "VXT Firwmare Upgrade Error"; do
  expect_toplevel "$title" ""
done
expect_toplevel "Error" "VXT Firmware Upgrade"
echo "screenshots: $(ls "$shots" | tr '\n' ' ')"
