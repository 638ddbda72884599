/*
 * Keeps one process-wide millisecond clock made of the system's boot-time reading plus a wrapping
 * offset, and sends each sleep down one of three paths: the test hook, a virtual sleep that jumps
 * the offset, or a real thread sleep. set_clock_reading and advance_clock only change the offset,
 * so the system clock keeps running underneath. sleep_ms tries the hook first, then
 * take_virtual_sleep, which itself declines while a hook is set, so a hooked sleep never moves the
 * clock.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock_system.h"

namespace vxt {

namespace {

// Added to the system's reading; unsigned, so every sum wraps modulo 2^32.
std::atomic<std::uint32_t> clock_offset{0};

// Null means sleeps are not hooked.
std::atomic<SleepHook> sleep_hook{nullptr};

// Both in one word, so a sleep never sees a threshold with another setting's real part.
std::atomic<std::uint64_t> virtual_sleeps{0};

}  // namespace

std::uint32_t clock_ms() {
  return static_cast<std::uint32_t>(system_clock_ms() +
                                    clock_offset.load(std::memory_order_relaxed));
}

void set_clock_reading(std::uint32_t reading) {
  // Stores the wrapped difference: with the system at 5000 and a reading of 1000 the offset is
  // 0xFFFFF060, and 5000 + 0xFFFFF060 wraps back to 1000.
  clock_offset.store(static_cast<std::uint32_t>(reading - system_clock_ms()),
                     std::memory_order_relaxed);
}

void advance_clock(std::uint32_t ms) { clock_offset.fetch_add(ms, std::memory_order_relaxed); }

void sleep_ms(unsigned ms) {
  if (SleepHook hook = sleep_hook.load(std::memory_order_acquire)) {
    hook(ms);
    return;
  }
  unsigned real_ms = 0;
  if (take_virtual_sleep(ms, &real_ms)) ms = real_ms;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void set_sleep_hook(SleepHook hook) { sleep_hook.store(hook, std::memory_order_release); }

void set_virtual_sleeps(unsigned from_ms, unsigned real_ms) {
  // from_ms goes in the high 32 bits and real_ms in the low, so one relaxed load reads a matching
  // pair.
  virtual_sleeps.store(static_cast<std::uint64_t>(from_ms) << 32 | real_ms,
                       std::memory_order_relaxed);
}

bool take_virtual_sleep(unsigned ms, unsigned* real_ms) {
  if (sleep_hook.load(std::memory_order_acquire) != nullptr) return false;
  const std::uint64_t setting = virtual_sleeps.load(std::memory_order_relaxed);
  const auto from_ms = static_cast<unsigned>(setting >> 32);
  if (from_ms == 0 || ms < from_ms) return false;
  advance_clock(ms);
  const auto most = static_cast<unsigned>(setting & 0xFFFFFFFFu);
  *real_ms = ms < most ? ms : most;
  return true;
}

std::uint64_t steady_us() { return system_steady_us(); }

}  // namespace vxt
