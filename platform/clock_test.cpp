/*
 * Tests the wrapping clock, its offset and the virtual sleeps against real time. The system clock
 * keeps running, so each check takes unsigned differences modulo 2^32 and allows as much drift as
 * the steady clock saw pass, via allowance. All tests share the process-wide offset, hook and
 * virtual-sleep setting, so each one sets the state it needs first.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vxt {
namespace {

using Steady = std::chrono::steady_clock;

// How far the clock may have moved while the bracketed code ran: the real time that passed,
// plus one for the millisecond truncation.
std::uint32_t allowance(Steady::time_point since) {
  // Truncating to whole milliseconds can lose up to one, hence the +1: 2.9 ms of real time counts
  // as 2 and allows 3.
  return static_cast<std::uint32_t>(
             std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - since).count()) +
         1;
}

TEST(Clock, SetReadingIsTheNextReading) {
  for (const std::uint32_t reading : {0u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(reading);
    const Steady::time_point start = Steady::now();
    set_clock_reading(reading);
    const std::uint32_t read = clock_ms();
    // The unsigned difference is the drift even across the wrap: a reading of 0xFFFFFFFF that
    // reads back as 1 gives 2.
    EXPECT_LE(static_cast<std::uint32_t>(read - reading), allowance(start));
  }
}

TEST(Clock, RealTimeCarriesTheReadingAcrossTheWrap) {
  const Steady::time_point start = Steady::now();
  set_clock_reading(0xFFFFFFFFu - 5);
  sleep_ms(20);
  const std::uint32_t read = clock_ms();
  // Wraps as the clock does: a read of 14 gives 14 + 6 = 20.
  const std::uint32_t moved = read - (0xFFFFFFFFu - 5);
  EXPECT_GE(moved, 20u) << "sleeps are real";
  EXPECT_LE(moved, allowance(start));
  EXPECT_LT(read, 0xFFFFFFFFu - 5) << "the reading wrapped past 2^32 to a small one";
}

TEST(Clock, AdvanceAddsModulo2To32) {
  struct Case {
    std::uint32_t from;
    std::uint32_t advance;
  };
  const Case cases[] = {
      {1000, 50000},           // an ordinary jump
      {0xFFFFF000u, 0x2000u},  // across the wrap
      {0x10u, 0xFFFFFFF0u},    // a jump of nearly 2^32 lands just before the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    const Steady::time_point start = Steady::now();
    set_clock_reading(c.from);
    advance_clock(c.advance);
    const std::uint32_t read = clock_ms();
    const std::uint32_t expected = c.from + c.advance;  // wraps
    EXPECT_LE(static_cast<std::uint32_t>(read - expected), allowance(start));
  }
  // Jumps add up.
  const Steady::time_point start = Steady::now();
  set_clock_reading(0xFFFFFFF0u);
  advance_clock(0x10);
  advance_clock(0x10);
  // 0xFFFFFFF0 + 0x20 wraps to 0x10, which shows each jump adds to the offset rather than
  // replacing it.
  EXPECT_LE(static_cast<std::uint32_t>(clock_ms() - 0x10u), allowance(start));
}

unsigned hooked_ms = 0;

TEST(Clock, VirtualSleepsMoveTheClockFromTheirThresholdOnAndLeaveTheRestReal) {
  struct Case {
    const char* name;
    unsigned from_ms;
    unsigned real_ms;
    unsigned sleep;
    bool is_virtual;
    unsigned left_real;
  } cases[] = {
      {"off", 0, 5, 100000, false, 0},
      {"below the threshold", 500, 5, 499, false, 0},
      {"at the threshold", 500, 5, 500, true, 5},
      {"far above it", 500, 5, 0xFFFFFFFFu, true, 5},
      {"shorter than the real part", 1, 50, 20, true, 20},
      {"no real part", 32, 0, 32, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_virtual_sleeps(c.from_ms, c.real_ms);
    set_clock_reading(1000);
    const Steady::time_point start = Steady::now();
    // A sentinel: when take_virtual_sleep returns false it must leave this untouched.
    unsigned real_ms = 12345;
    EXPECT_EQ(take_virtual_sleep(c.sleep, &real_ms), c.is_virtual);
    const std::uint32_t moved = clock_ms() - 1000u - (c.is_virtual ? c.sleep : 0u);
    EXPECT_LE(moved, allowance(start)) << "the clock moves by the whole sleep, or not at all";
    EXPECT_EQ(real_ms, c.is_virtual ? c.left_real : 12345u);
  }

  // A whole virtual sleep: the clock jumps ten minutes while the thread sleeps 1 ms.
  set_virtual_sleeps(100, 1);
  set_clock_reading(0);
  const Steady::time_point start = Steady::now();
  // Virtual, since 600000 is at least 100: the offset jumps 600000 while the thread waits
  // min(600000, 1) = 1 ms.
  sleep_ms(600000);
  EXPECT_LE(clock_ms() - 600000u, allowance(start));

  // A hook still gets every sleep, and nothing is virtual meanwhile.
  set_sleep_hook([](unsigned ms) { hooked_ms += ms; });
  set_clock_reading(0);
  const Steady::time_point hooked_start = Steady::now();
  sleep_ms(700);
  unsigned real_ms = 0;
  // Declines while the hook is set, so neither this call nor the sleep above moved the clock; the
  // check below confirms it.
  EXPECT_FALSE(take_virtual_sleep(700, &real_ms));
  set_sleep_hook(nullptr);
  EXPECT_EQ(hooked_ms, 700u);
  EXPECT_LE(clock_ms(), allowance(hooked_start));
  // Restores real sleeps for the tests that run after this one in the process.
  set_virtual_sleeps(0, 0);
}

TEST(Clock, SleepLastsAtLeastTheTimeAsked) {
  const Steady::time_point start = Steady::now();
  sleep_ms(30);
  EXPECT_GE(Steady::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace vxt
