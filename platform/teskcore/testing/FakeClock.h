#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace teskcore::testing {

// While it lives, HighPrecisionTime reads this clock and every timed wait
// (Gate, SyncPoint) measures its deadline on it: time stands still until
// Advance moves it, and a waiter whose deadline has passed wakes within about
// a millisecond of real time. One at a time; it must outlive the waits that
// started under it.
class FakeClock {
 public:
  // Starts away from 0, since callers treat a time of 0 as "never set".
  static constexpr std::uint64_t kDefaultStartTicks = 3600ull * 10'000'000ull;

  explicit FakeClock(std::uint64_t start_ticks = kDefaultStartTicks);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // Moves time on; the step is counted in whole 100 ns ticks.
  void Advance(std::chrono::nanoseconds step);
  void AdvanceTicks(std::uint64_t ticks);

  std::uint64_t Now() const { return ticks_.load(); }

  // Waits (in real time, up to `limit`) until at least `count` timed waits
  // have fixed their deadlines, so an Advance that follows is sure to count
  // for them. False when the limit ran out.
  static bool AwaitTimedWaiters(int count, std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  std::atomic<std::uint64_t> ticks_;
};

}  // namespace teskcore::testing
