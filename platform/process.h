// Ending the process.
#pragma once

namespace vxt {

// Lets the front end flush its last words, then ends the process at once with `status`,
// without waiting for other threads or running destructors (_exit semantics).
[[noreturn]] void end_process(int status);

// The CPU time the process has used so far, user and system, in milliseconds (the benchmark).
long long process_cpu_ms();

}  // namespace vxt
