# Sourced by the scripts that drive a test copy of a front end against the simulated device.
# Wants $work (the simulated device's log is $work/sim.log) and $program_pid.
#
# fast_forward_settle_wait: once the simulated device has stored the image and its web server
# listens again, settle_now lets the program's clock jump past the settle wait (the tests' copy
# of the program only): SIGUSR1 here; a driver whose program watches for something else
# defines its own settle_now after sourcing this.
device_back() {
  awk '/image stored, restarting/ { stored = 1 } stored && /web server listening/ { back = 1 }
       END { exit !back }' "$work/sim.log"
}
fast_forward_settle_wait() {
  for _ in $(seq 600); do device_back && break; sleep 0.1; done
  device_back || { echo "the device did not come back within 60 s"; tail -n 20 "$work/sim.log"; return 1; }
  settle_now
}
settle_now() { kill -USR1 "$program_pid"; }
