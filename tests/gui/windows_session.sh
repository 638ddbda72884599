# The Windows desktop program under Wine, for the scripts that xvfb_session.sh serves: sourced
# by it when the program is a .exe. Replaces launch_program and fast_forward_settle_wait.
#
# The Wine prefix is VXT_WINE_PREFIX, made on first use. Wine's sockets belong to its
# wineserver, so each test stops any server of the prefix first and its own at the end: the
# server that opens the program's sockets is then the one started here, inside this test's
# network namespace.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver64 || command -v wineserver)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

stop_wineserver() { "$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; }

# use_wine_prefix: WINEPREFIX set and ready. No window manager runs on the test's display, so
# Wine draws the windows' frames and captions itself, as Windows does.
use_wine_prefix() {
  export WINEPREFIX=${VXT_WINE_PREFIX:?VXT_WINE_PREFIX names the Wine prefix of these tests}
  stop_wineserver
  trap 'stop_all; stop_wineserver; rm -rf "$work"' EXIT
  [ -f "$WINEPREFIX/vxt-prefix-ready" ] && return 0
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  DISPLAY= "$wine" wineboot -i >/dev/null 2>&1
  DISPLAY= "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  # Wine's own TrueType fonts (fonts-wine): Tahoma for the dialogs, Marlett for the frames'
  # buttons, which Debian's Wine finds only when told where they are.
  DISPLAY= "$wine" reg add 'HKCU\Software\Wine\Fonts' /v Path /d 'Z:\usr\share\wine\fonts' /f \
    >/dev/null 2>&1
  stop_wineserver
  touch "$WINEPREFIX/vxt-prefix-ready"
}

# windows_path FILE: the path a Windows program uses for a file of this machine.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# launch_program SCALE PROGRAM [ARGS...]: a display of its own and the program under Wine on
# it. Wine draws at its own scale, so SCALE is 1. Sets program_pid.
#
# The first window comes within a second or two. Once, on a fresh machine busy compiling, none
# came within 30 s and nothing said why; so a start that shows nothing is reported with what
# there is to see, and tried once more from scratch (new display, new wineserver): the test is
# about what the program does with its windows, and it gets one clean start to show them.
launch_program() {
  local program=$2 attempt
  use_wine_prefix
  for attempt in 1 2; do
    start_xvfb 1 1024x768
    # Wine's own errors (a display it cannot open, say) go to the log, which a failure prints.
    VXT_SETTLE_FILE=$(windows_path "$work/settle") WINEDEBUG=-all,err+all \
      "$wine" "$program" >"$work/program.log" 2>&1 &
    program_pid=$!
    remember $program_pid
    wait_for_a_window 600 && return 0
    echo "start $attempt: the program showed no window (60 s at most)"
    report_start_failure
    [ "$attempt" = 2 ] && return 1
    stop_all; pids=(); stop_wineserver
  done
}

# What a start that showed no window left behind, for the test's output.
report_start_failure() {
  if kill -0 "$program_pid" 2>/dev/null; then
    echo "the program still runs"
  else
    local status=0
    wait "$program_pid" || status=$?
    echo "the program ended with status $status"
  fi
  echo "--- program log"; tail -n 40 "$work/program.log"
  echo "--- Xvfb log"; tail -n 20 "$work/xvfb.log"
  echo "--- windows on $DISPLAY"
  timeout 5 xdotool search --name . 2>/dev/null | while read -r id; do
    printf '%s %s\n' "$id" "$(timeout 5 xdotool getwindowname "$id" 2>/dev/null)"
  done || echo "(the display does not answer)"
}

# The test copy of the Windows program watches for a file instead of SIGUSR1.
settle_now() { touch "$work/settle"; }

# expect_window_text CAPTION CONTROL TEXT: the window with that caption shows TEXT in that
# control, read by a helper of the Windows build (window-text.exe, beside the program).
expect_window_text() {
  local shown
  shown=$("$wine" "$(dirname "$program")/window-text.exe" "$1" "$2" | tr -d '\r') \
    || { echo "no window \"$1\" with a control $2"; return 1; }
  [ "$shown" = "$3" ] || { echo "window \"$1\" shows \"$shown\" in control $2, not \"$3\""; return 1; }
  echo "window \"$1\" shows \"$3\" in control $2"
}
