#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

#include "teskcore/time/ClockSource.h"
#include "teskcore/time/HighPrecisionTime.h"

namespace teskcore::time {

// How often a timed wait re-reads an overridden clock. A fake clock does not
// know who waits on it, so waiters notice its moves within this interval.
inline constexpr std::chrono::milliseconds kOverridePollInterval{1};

// Waits on `cv` (with `lock` held) until `ready()` holds or `timeout_ms`
// have passed on the current clock. 0 only tests; a negative time waits
// without limit. Returns ready().
template <class Ready>
bool WaitWithTimeout(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t timeout_ms,
                     Ready ready) {
  if (ready()) return true;
  if (timeout_ms == 0) return false;
  constexpr std::int64_t kLongest = std::numeric_limits<std::int64_t>::max() / 10'000;
  if (timeout_ms < 0 || timeout_ms > kLongest) {
    cv.wait(lock, ready);
    return true;
  }
  using utility::HighPrecisionTime;
  const std::uint64_t deadline =
      HighPrecisionTime::GetCurrentTime() + static_cast<std::uint64_t>(HighPrecisionTime::MillisToTicks(timeout_ms));
  const TimedWaitScope counted;
  for (;;) {
    const std::uint64_t now = HighPrecisionTime::GetCurrentTime();
    if (now >= deadline) return ready();
    if (IsClockOverridden()) {
      cv.wait_for(lock, kOverridePollInterval);
    } else {
      cv.wait_for(lock, std::chrono::nanoseconds(HighPrecisionTime::ConvertToNanos(
                            static_cast<std::int64_t>(deadline - now))));
    }
    if (ready()) return true;
  }
}

}  // namespace teskcore::time
