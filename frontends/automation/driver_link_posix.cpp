#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "frontends/automation/driver_link.h"

namespace vxt {

void link_to_driver() {
  // A driver that has gone makes writes fail; they must not end the process by a signal.
  signal(SIGPIPE, SIG_IGN);
  const pid_t driver = getppid();
  const int driver_fd = static_cast<int>(syscall(SYS_pidfd_open, driver, 0));
  if (driver_fd >= 0) {
    // Readable once the whole driver process has ended, whichever of its threads started us.
    std::thread([driver_fd] {
      pollfd p{driver_fd, POLLIN, 0};
      while (poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }).detach();
  } else {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
  }
  // Ended before we watched it: we already belong to another parent.
  if (getppid() != driver) _exit(0);
}

bool write_to_driver(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void idle_until_process_end() {
  for (;;) pause();
}

}  // namespace vxt
