#pragma once

#include <cstdint>

namespace teskcore::utility {

// Monotonic time in ticks of 100 ns. Ticks are only meaningful as
// differences; convert a difference with ConvertToNanos before treating it
// as seconds. A testing::FakeClock replaces the source while it lives.
class HighPrecisionTime {
 public:
  static constexpr std::uint64_t kTicksPerSecond = 10'000'000;
  static constexpr std::int64_t kNanosPerTick = 100;

  static std::uint64_t GetCurrentTime();
  static constexpr std::int64_t ConvertToNanos(std::int64_t ticks) { return ticks * kNanosPerTick; }
  static constexpr std::int64_t MillisToTicks(std::int64_t millis) { return millis * 10'000; }
};

}  // namespace teskcore::utility
