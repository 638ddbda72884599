#include "platform/process.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "platform/frontend.h"

namespace vxt {

void end_process(int status) {
  frontend::process_ending(status);
  // Not fflush(nullptr): that would wait for stdin's lock, held by a reader blocked in read().
  std::fflush(stdout);
  std::fflush(stderr);
  // No destructors and no waiting for other threads: they may be blocked on the network.
  _exit(status);
}

long long process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
         (static_cast<long long>(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) / 1000;
}

}  // namespace vxt
