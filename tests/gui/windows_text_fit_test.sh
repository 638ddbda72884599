#!/usr/bin/env bash
# Every screen and message of the Windows program with its texts measured in place
# (window-fit.exe), under Wine on a display of its own, at a DPI and with a set of fonts:
# "system" hides Wine's own fonts (what a machine without fonts-wine has), "wine" uses them and
# skips (77) where they are not installed. The prefix is this test's own, made on first use with
# that DPI in HKCU\Control Panel\Desktop\LogPixels. A screenshot of each screen on the way.
# Arguments after the fifth go to the program (--names: what a screen reader calls each field).
#   windows_text_fit_test.sh <window-fit.exe> <dpi> <system|wine> <prefix> <screenshot dir> [arg...]
set -euo pipefail
program=$1 dpi=$2 fonts=$3 prefix=$4
wine_fonts=/usr/share/wine/fonts
if [ "$fonts" = wine ] && [ ! -f "$wine_fonts/ms_sans_serif.ttf" ]; then
  echo "Wine's own fonts (fonts-wine) are not installed"; exit 77
fi
# Hiding a folder takes a mount namespace of our own.
if [ "$fonts" = system ] && [ -z "${VXT_FONTS_HIDDEN:-}" ] && [ -d "$wine_fonts" ]; then
  exec unshare --mount --propagation private -- bash -c \
    'mount -t tmpfs no-wine-fonts "$0" && VXT_FONTS_HIDDEN=1 exec "$@"' "$wine_fonts" "$0" "$@"
fi
source "$(dirname "$0")/xvfb_session.sh"
rm -rf "$5"
begin_session "$5"
source "$(dirname "$0")/windows_session.sh"

export WINEPREFIX=$prefix
stop_wineserver
trap 'stop_all; stop_wineserver; rm -rf "$work"' EXIT
if [ ! -f "$WINEPREFIX/vxt-prefix-ready-unmanaged" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  DISPLAY= "$wine" wineboot -i >/dev/null 2>&1
  DISPLAY= "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  # No window manager runs here: a managed window that hides would wait two seconds for one
  # to confirm it. Unmanaged, Wine places and frames the windows itself; sizes are the same.
  DISPLAY= "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  DISPLAY= "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1
  # Debian's Wine loads the bitmap fonts of its fonts folder but not the TrueType ones
  # (Tahoma, which "MS Shell Dlg" stands for, among them) unless told where they are.
  if [ "$fonts" = wine ]; then
    DISPLAY= "$wine" reg add 'HKCU\Software\Wine\Fonts' /v Path /d "Z:${wine_fonts//\//\\}" /f \
      >/dev/null 2>&1
  fi
  stop_wineserver
  touch "$WINEPREFIX/vxt-prefix-ready-unmanaged"
fi
# Room for the screens at this DPI: what a 1024x768 screen is at 96.
size=$((1024 * dpi / 96))x$((768 * dpi / 96))
start_xvfb 1 "$size"
# Each window waits for its picture (window-fit.exe's hold_for_screenshot).
shot=$work/shot
VXT_FIT_SHOT_FILE=$(windows_path "$shot") \
  "$wine" "$program" "${@:6}" >"$work/fit.log" 2>&1 &
program_pid=$!
remember $program_pid
# A guard against a hang, not a timing check (the whole run takes a few seconds).
SECONDS=0
taken=0
while kill -0 "$program_pid" 2>/dev/null; do
  if [ "$SECONDS" -gt 240 ]; then
    echo "window-fit.exe did not end; what it said:"; tr -d '\r' <"$work/fit.log"; exit 1
  fi
  read -r number name 2>/dev/null <"$shot" || true
  if [ -n "${number:-}" ] && [ "$number" -gt "$taken" ]; then
    timeout 20 import -window root \
      "$shots/$(printf '%02d' "$number")-$(tr -c 'A-Za-z0-9.@-' _ <<<"$name" | cut -c1-60).png" || true
    taken=$number
    echo "$taken" >"$shot.done"
  fi
  sleep 0.02
done
status=0
wait "$program_pid" || status=$?
tr -d '\r' <"$work/fit.log"
exit "$status"
