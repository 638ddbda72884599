// Windows' own threads rather than std::thread: with detached std::threads (mingw's pthreads
// layer) one run in twenty of the thread test hung under Wine here; none in thirty since.
#include <windows.h>

#include <new>

#include "platform/thread_system.h"

namespace vxt {

namespace {

struct Start {
  void (*routine)(void*);
  void* argument;
};

DWORD WINAPI run(void* start_argument) {
  const Start start = *static_cast<Start*>(start_argument);
  delete static_cast<Start*>(start_argument);
  start.routine(start.argument);
  return 0;
}

}  // namespace

bool start_detached_thread(void (*routine)(void*), void* argument) {
  auto* start = new (std::nothrow) Start{routine, argument};
  if (start == nullptr) return false;
  HANDLE thread = CreateThread(nullptr, 0, run, start, 0, nullptr);
  if (thread == nullptr) {
    delete start;
    return false;
  }
  CloseHandle(thread);  // detached: nobody joins it
  return true;
}

}  // namespace vxt
