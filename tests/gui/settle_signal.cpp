// Linked only into the desktop tests' copy of the program: SIGUSR1 lets the clock jump 50 s
// forward, as the scripted wizard's advance_clock does, so that a test which has seen the
// device come back need not wait out the settle time for real.
#include <signal.h>

#include "platform/clock.h"

namespace {

// A lock-free atomic add: safe in a signal handler, whichever thread takes the signal.
void on_signal(int) { vxt::advance_clock(50000); }

[[maybe_unused]] const bool installed = [] {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGUSR1, &action, nullptr) == 0;
}();

}  // namespace
