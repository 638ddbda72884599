// Time: a 32-bit millisecond clock that wraps, and sleeping.
#pragma once

#include <cstdint>

namespace vxt {

// Milliseconds since the system started, plus the offset, modulo 2^32.
std::uint32_t clock_ms();

// Moves the clock: the next reading is `reading` (tests and the automation front end).
void set_clock_reading(std::uint32_t reading);
// Lets the clock jump forward by `ms`; sleeps stay real.
void advance_clock(std::uint32_t ms);

void sleep_ms(unsigned ms);

// For tests that run waits in virtual time: while a hook is set, sleep_ms calls it with the
// milliseconds instead of sleeping. Null (the default) sleeps for real.
using SleepHook = void (*)(unsigned ms);
void set_sleep_hook(SleepHook hook);

// For drivers whose waits need only pass (the scripted front end, tests): from now on a sleep
// of at least `from_ms` moves the clock on by its length at once and lasts at most `real_ms`
// of real time. A `from_ms` of 0 makes every sleep real again (the default). A sleep hook,
// while set, takes precedence.
void set_virtual_sleeps(unsigned from_ms, unsigned real_ms);

// The part of a sleep of `ms` that virtual sleeps leave: false when the sleep is real; else
// the clock has moved on by `ms` and `*real_ms` is what is still to be waited for real.
bool take_virtual_sleep(unsigned ms, unsigned* real_ms);

// Microseconds of the system's monotonic clock, never moved by the driver: for pacing polls.
std::uint64_t steady_us();

}  // namespace vxt
