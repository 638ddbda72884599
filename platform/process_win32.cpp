#include <windows.h>

#include <cstdio>

#include "platform/frontend.h"
#include "platform/process.h"

namespace vxt {

void end_process(int status) {
  frontend::process_ending(status);
  std::fflush(stdout);
  std::fflush(stderr);
  // Not ExitProcess: it runs every DLL's detach under the loader lock, which a thread blocked
  // elsewhere may hold. TerminateProcess on ourselves ends every thread at once, as _exit does.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

long long process_cpu_ms() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& t) {  // 100 ns each
    return static_cast<long long>(static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
  };
  return (ticks(kernel) + ticks(user)) / 10000;
}

long long first_thread_wakeups() { return -1; }

}  // namespace vxt
