# Shared by the terminal program's tests: a tmux server of its own (a private socket, so the
# server lives inside the test's network namespace), a shell in a pane of a given size, keys
# sent to it and its screen read back as text.
pids=()
remember() { pids+=("$1"); }

# begin_session COLSxROWS TERM: a work folder (`work`), a tmux server with one pane running an
# interactive shell with TERM set; everything ends with the script.
begin_session() {
  unset TMUX  # a suite started from inside tmux still gets a server of its own
  cols=${1%x*} rows=${1#*x} term=$2
  work=$(mktemp -d)
  sock=$work/tmux.sock
  trap 'tmux -S "$sock" kill-server 2>/dev/null || true
        for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
        rm -rf "$work" 2>/dev/null || true' EXIT
  tmux -S "$sock" -f /dev/null new-session -d -x "$cols" -y "$rows" -s tui \
    env -i PATH="$PATH" HOME="$work" TERM="$2" LANG=C.UTF-8 PS1='tui-shell$ ' bash --norc --noprofile -i
  tmux -S "$sock" set-option -g status off
  wait_screen 'tui-shell$' 10
}

screen() { tmux -S "$sock" capture-pane -p -t tui; }
keys() { tmux -S "$sock" send-keys -t tui "$@"; }
type_text() { tmux -S "$sock" send-keys -t tui -l "$1"; }
pane() { tmux -S "$sock" display-message -p -t tui "$1"; }

# wait_screen TEXT [SECONDS]: until the screen shows TEXT (a fixed string).
wait_screen() {
  local text=$1 seconds=${2:-30}
  for _ in $(seq $((seconds * 10))); do
    screen | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  echo "the screen did not show \"$text\" within ${seconds}s; it shows:"
  screen
  [ -f "$work/program.log" ] && cat "$work/program.log"
  [ -f "$work/sim.log" ] && tail -n 20 "$work/sim.log"
  return 1
}

# step NAME TEXT [SECONDS]: waits for a screen and prints it into the log.
step() {
  wait_screen "$2" "${3:-30}"
  sleep 0.2  # the rest of the window is drawn in the same frame; this is only for the log
  echo "--- screen: $1"
  screen
  # Every window fits 80x24 whole; a larger terminal shows it whole too.
  expect_not_screen "Window needs "
}

# expect_screen TEXT / expect_not_screen TEXT: the screen shows TEXT, or does not.
expect_screen() { screen | grep -qF -- "$1" || { echo "expected \"$1\" on:"; screen; return 1; }; }
expect_not_screen() { ! screen | grep -qF -- "$1" || { echo "did not expect \"$1\" on:"; screen; return 1; }; }

# launch PROGRAM: from the shell, as a person would, on a cleared screen with a line before it
# (in capitals, unlike the command) that must be back once the program has left, and the terminal's settings saved before and
# after. Each launch is numbered (`run`), so that what an earlier one left on the screen is
# never taken for this one's.
run=0
launch() {
  run=$((run + 1))
  rm -f "$work/pid" "$work/stty.before" "$work/stty.after"
  keys "clear; echo before-the-program-$run | tr a-z A-Z; stty -g >$work/stty.before; sh -c 'echo \$\$ >$work/pid; exec $1 2>$work/program.log'; echo \"program $run ended: \$?\"; stty -g >$work/stty.after" Enter
  for _ in $(seq 100); do [ -s "$work/pid" ] && break; sleep 0.1; done
  program_pid=$(cat "$work/pid")
}

# expect_terminal_restored PROGRAM-TEXT [STATUS]: the program ended with STATUS (0) and left the
# terminal as it found it: the same settings, the cursor shown, nothing of PROGRAM-TEXT left,
# and the shell's screen back where the terminal has a second screen for programs.
expect_terminal_restored() {
  wait_screen "program $run ended: ${2:-0}" 30
  for _ in $(seq 50); do [ -s "$work/stty.after" ] && break; sleep 0.1; done
  cmp "$work/stty.before" "$work/stty.after" \
    || { echo "terminal settings changed: $(cat "$work/stty.before") -> $(cat "$work/stty.after")"; return 1; }
  expect_not_screen "$1"
  if tput -T "$term" smcup >/dev/null 2>&1; then expect_screen "BEFORE-THE-PROGRAM-$run"; fi
  [ "$(pane '#{alternate_on}')" = 0 ] || { echo "still on the alternate screen"; return 1; }
  [ "$(pane '#{cursor_flag}')" = 1 ] || { echo "the cursor is still hidden"; return 1; }
  keys "echo the-shell-answers" Enter
  wait_screen "the-shell-answers" 5
  echo "terminal restored: settings, screen and cursor as before"
}

# device_back, fast_forward_settle_wait
source "$(dirname "${BASH_SOURCE[0]}")/../settle_wait.sh"

# expect_device_holds IMAGE: the simulated device saved exactly IMAGE and came back from its
# restart with the image's version (the text at offset 92).
expect_device_holds() {
  cmp "$1" "$work/received.bin"
  local version
  version=$(dd if="$1" bs=1 skip=92 count=36 status=none | tr -d '\0')
  grep -F "software $version" "$work/sim.log" >/dev/null \
    || { echo "the device did not come back with version $version"; tail -n 20 "$work/sim.log"; return 1; }
  echo "device holds the embedded image byte for byte ($(stat -c %s "$work/received.bin") bytes)"
}

# image_version IMAGE: the version text inside the image.
# start_walk_device SIM upgrade|recovery: the device a whole walk meets, in the background,
# saving what it receives in $work/received.bin. Sets label: what the captions name it by.
# Acknowledgements the device loses stretch the transfer by a tenth of a second each, so a
# test can resize the terminal while blocks are still going out.
start_walk_device() {
  local faults=() block
  for block in $(seq 300 330); do faults+=(--ack-fault "$block:lose"); done
  local device=(--address 127.0.0.2 --restart-delay 2000 --save-image "$work/received.bin"
                "${faults[@]}")
  if [ "$2" = recovery ]; then
    device+=(--recovery --serial VX0001)
    label=VX0001
  else
    device+=(--password secret --software-version 1.0.0)
    label=127.0.0.2
  fi
  "$1" "${device[@]}" >"$work/sim.log" 2>&1 &
  remember $!
}

image_version() { dd if="$1" bs=1 skip=92 count=36 status=none | tr -d '\0'; }
