#include "platform/process.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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

long long first_thread_wakeups() {
  // The first thread's id is the process id; the kernel counts each time it blocked.
  const std::string path = "/proc/self/task/" + std::to_string(getpid()) + "/status";
  std::ifstream status(path);
  std::string line;
  while (std::getline(status, line)) {
    constexpr const char* key = "voluntary_ctxt_switches:";
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
  }
  return -1;
}

}  // namespace vxt
