/*
 * Tests the 100 ns tick clock, both reading real time and under FakeClock. While a FakeClock
 * lives, the same static GetCurrentTime returns its value, which moves only when the test advances
 * it; when it is destroyed, real time comes back. Only one may exist at a time.
 */
#include "teskcore/time/HighPrecisionTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "teskcore/testing/FakeClock.h"

namespace teskcore::utility {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;

TEST(HighPrecisionTimeTest, TicksAreHundredNanoseconds) {
  EXPECT_EQ(HighPrecisionTime::kTicksPerSecond, 10'000'000u);
  EXPECT_EQ(HighPrecisionTime::ConvertToNanos(1), 100);
  EXPECT_EQ(HighPrecisionTime::ConvertToNanos(-25), -2500);
  EXPECT_EQ(HighPrecisionTime::ConvertToNanos(10'000'000), 1'000'000'000);
}

TEST(HighPrecisionTimeTest, RealClockIsMonotonicAndNotZero) {
  const std::uint64_t first = HighPrecisionTime::GetCurrentTime();
  std::this_thread::sleep_for(20ms);
  const std::uint64_t second = HighPrecisionTime::GetCurrentTime();
  EXPECT_GT(first, 0u);
  // 20 ms are 200000 ticks; reading nanoseconds as ticks would give 2e7.
  EXPECT_GE(second - first, 199'000u);  // both readings are cut to whole ticks
  EXPECT_LT(second - first, 100'000'000u);
}

TEST(FakeClockTest, StandsStillUntilAdvanced) {
  FakeClock clock;
  const std::uint64_t start = HighPrecisionTime::GetCurrentTime();
  EXPECT_EQ(start, FakeClock::kDefaultStartTicks);
  EXPECT_NE(start, 0u);
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(HighPrecisionTime::GetCurrentTime(), start);
  clock.Advance(180s);
  // 180 s times 10,000,000 ticks per second.
  EXPECT_EQ(HighPrecisionTime::GetCurrentTime() - start, 1'800'000'000u);
  // 250 ns is two ticks of 100 ns; the remaining 50 ns does not show in the reading.
  clock.Advance(250ns);  // whole ticks only
  EXPECT_EQ(HighPrecisionTime::GetCurrentTime() - start, 1'800'000'002u);
  clock.AdvanceTicks(8);
  EXPECT_EQ(clock.Now() - start, 1'800'000'010u);
}

// How the analysis state turns ticks into elapsed seconds, negative when the
// start lies ahead.
TEST(FakeClockTest, ElapsedSecondsFromTicks) {
  FakeClock clock(1'000'000'000);
  const std::uint64_t start = HighPrecisionTime::GetCurrentTime();
  clock.Advance(2500ms);
  const auto elapsed = [&](std::uint64_t from) {
    // The subtraction is unsigned and wraps when the start lies ahead; the cast to signed turns it
    // into the negative difference. With the start 30,000,000 ticks on and the clock advanced by
    // 25,000,000, ticks is -5,000,000, which is -0.5 s.
    const auto ticks = static_cast<std::int64_t>(HighPrecisionTime::GetCurrentTime() - from);
    return static_cast<double>(HighPrecisionTime::ConvertToNanos(ticks)) / 1e9;
  };
  EXPECT_DOUBLE_EQ(elapsed(start), 2.5);
  EXPECT_DOUBLE_EQ(elapsed(start + 3 * HighPrecisionTime::kTicksPerSecond), -0.5);
}

TEST(FakeClockTest, OneAtATimeAndRealTimeAfterwards) {
  {
    FakeClock clock(42);
    // The refused second clock must leave the first in force, so the reading below is still 42.
    EXPECT_THROW(FakeClock second, std::logic_error);
    EXPECT_EQ(HighPrecisionTime::GetCurrentTime(), 42u);
  }
  const std::uint64_t first = HighPrecisionTime::GetCurrentTime();
  std::this_thread::sleep_for(2ms);
  EXPECT_GT(HighPrecisionTime::GetCurrentTime(), first);
  EXPECT_NE(first, 42u);
}

}  // namespace
}  // namespace teskcore::utility
