#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

#include "platform/clock_system.h"

namespace vxt {

namespace {

// Sleeps and socket waits of 1 ms would otherwise last a whole scheduler tick (about 15.6 ms),
// every wait counted in polls would stretch with it, and timeGetTime would move in such steps.
struct FineTimer {
  FineTimer() { timeBeginPeriod(1); }
};
const FineTimer fine_timer;

}  // namespace

// Milliseconds since the system started; already 32 bits and wrapping. Not GetTickCount: it
// moves in steps of a scheduler tick (about 16 ms, Wine's too), while timeGetTime moves every
// millisecond once timeBeginPeriod(1) holds, as the clock on Linux does.
std::uint32_t system_clock_ms() { return timeGetTime(); }

std::uint64_t system_steady_us() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const auto ticks = static_cast<std::uint64_t>(now.QuadPart);
  const auto per_second = static_cast<std::uint64_t>(frequency);
  return ticks / per_second * 1000000u + ticks % per_second * 1000000u / per_second;
}

}  // namespace vxt
