// Starting a thread of the system, one file per operating system (thread_posix.cpp,
// thread_win32.cpp); thread.cpp keeps the records and the hand-over.
#pragma once

namespace vxt {

// Runs routine(argument) on a new detached thread; false when none can be started.
bool start_detached_thread(void (*routine)(void*), void* argument);

}  // namespace vxt
