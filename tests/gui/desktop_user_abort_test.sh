#!/usr/bin/env bash
# The failure report as a person meets it: Escape on the password window gives the task-modal
# message window "VXT Firwmare Upgrade Error" owned by none; dismissing it with Enter ends the
# program with status 0. Against the simulated device, in a private network namespace (run
# through tests/in_netns), under Xvfb.
#   desktop_user_abort_test.sh <program> <vxt-device-sim> <screenshot dir>
set -euo pipefail
program=$1 sim=$2
source "$(dirname "$0")/xvfb_session.sh"
begin_session "$3"

"$sim" --address 127.0.0.2 --password secret >"$work/sim.log" 2>&1 &
remember $!
launch_program 1 "$program"

step welcome "Tavero Firmware Upgrade Utility"
key Return
step warning "Firmware Upgrade$"
key Tab Return
step address "^VXT Firmware Upgrade$"
type_text 127.0.0.2
key Return
step password "Enter Password Information"
key Escape                       # the cancel command: the person gives up
step failure "^VXT Firwmare Upgrade Error$"
key Return                       # OK
wait_exit $program_pid 30
echo "the failure report was dismissed and the program ended with status 0"
