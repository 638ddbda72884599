// Ending the process.
#pragma once

namespace vxt {

// Lets the front end flush its last words, then ends the process at once with `status`,
// without waiting for other threads or running destructors (_exit semantics).
[[noreturn]] void end_process(int status);

// The CPU time the process has used so far, user and system, in milliseconds (the benchmark).
long long process_cpu_ms();

// How often the process's first thread (the front end's) has gone to sleep and been woken so
// far, or -1 where the system does not count it (the benchmark).
long long first_thread_wakeups();

}  // namespace vxt
