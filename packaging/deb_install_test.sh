#!/usr/bin/env bash
# Packs the two .debs, installs both side by side on this machine, checks that each postinst
# gave its program the capability to bind port 69, starts the installed desktop program as an
# unprivileged user under Xvfb and waits for its welcome window, and the installed terminal
# program as that user in tmux and waits for its welcome screen; removes both packages again
# whatever happens.
#   deb_install_test.sh <build dir>
set -euo pipefail
build=$1
[ "$(id -u)" -eq 0 ] || { echo "needs root to install a package; skipped"; exit 77; }
for package in vxt-upgrade vxt-upgrade-tui; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "$package is installed here already; not touching it; skipped"; exit 77
  fi
done

work=$(mktemp -d)
chmod 755 "$work"
tmux_socket=vxt-install-$$
xvfb=""
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  dpkg -r vxt-upgrade vxt-upgrade-tui >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
debs=("$work"/vxt-upgrade_*.deb "$work"/vxt-upgrade-tui_*.deb)
for deb in "${debs[@]}"; do echo "$(basename "$deb"):"; dpkg-deb -f "$deb" Depends Recommends; done

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${debs[@]}" \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
desktop-file-validate /usr/share/applications/org.example.VxtUpgrade.desktop
for f in /usr/share/icons/hicolor/scalable/apps/vxt-upgrade.svg \
         /usr/share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/vxt-upgrade.png; do
  [ -s "$f" ] || { echo "missing $f"; exit 1; }
done

for program in vxt-upgrade vxt-upgrade-tui; do
  caps=$(getcap /usr/bin/$program)
  echo "getcap: $caps"
  case $caps in *cap_net_bind_service*ep*) ;; *) echo "postinst did not set cap_net_bind_service on $program"; exit 1 ;; esac
done

# A display number of our own; -ac so the unprivileged program may connect.
display=:$((90 + RANDOM % 400))
Xvfb "$display" -ac -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

DISPLAY=$display XDG_RUNTIME_DIR= setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env HOME="$work" /usr/bin/vxt-upgrade >"$work/app.log" 2>&1 &
app=$!
if ! DISPLAY=$display timeout 30 xdotool search --sync --name "Tavero Firmware Upgrade Utility" >/dev/null; then
  echo "the installed program showed no welcome window"; cat "$work/app.log"; exit 1
fi
effective=$(awk '/^CapEff:/ {print $2}' "/proc/$app/status")
echo "running as $(stat -c %U "/proc/$app"), CapEff $effective"
# Bit 10 is cap_net_bind_service.
[ $(( 0x$effective & 0x400 )) -ne 0 ] || { echo "the program runs without cap_net_bind_service"; exit 1; }
DISPLAY=$display import -window root "$build/installed_program_welcome.png" 2>/dev/null || true
echo "installed program started as an unprivileged user with cap_net_bind_service"

# The terminal program, as the same user in a terminal of 80x24.
tmux -L "$tmux_socket" new-session -d -x 80 -y 24 \
  "setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=$work TERM=xterm-256color /usr/bin/vxt-upgrade-tui 2>$work/tui.log"
for _ in $(seq 100); do
  tmux -L "$tmux_socket" capture-pane -p >"$work/tui.screen" 2>/dev/null || true
  grep -q 'Upgrade Firmware' "$work/tui.screen" && break
  sleep 0.1
done
cat "$work/tui.screen"
grep -q 'Upgrade Firmware' "$work/tui.screen" || { echo "the installed terminal program showed no welcome screen"; cat "$work/tui.log"; exit 1; }
echo "installed terminal program started as an unprivileged user"
