// The system's own clocks, one file per operating system (clock_posix.cpp, clock_win32.cpp);
// clock.cpp adds the offset and the virtual sleeps on top.
#pragma once

#include <cstdint>

namespace vxt {

// Milliseconds since the system started, modulo 2^32.
std::uint32_t system_clock_ms();
// Microseconds of a monotonic clock.
std::uint64_t system_steady_us();

}  // namespace vxt
