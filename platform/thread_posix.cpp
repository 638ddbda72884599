/*
 * Detached std::thread start; a system_error, thrown when no thread can start, becomes false.
 */
#include <system_error>
#include <thread>

#include "platform/thread_system.h"

namespace vxt {

bool start_detached_thread(void (*routine)(void*), void* argument) {
  try {
    std::thread(routine, argument).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace vxt
