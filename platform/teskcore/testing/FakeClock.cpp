/*
 * Installs its own tick counter as the process-wide clock override on construction and takes it
 * out again before the counter is destroyed.
 */
#include "teskcore/testing/FakeClock.h"

#include <stdexcept>
#include <thread>

#include "teskcore/time/ClockSource.h"

namespace teskcore::testing {

FakeClock::FakeClock(std::uint64_t start_ticks) : ticks_(start_ticks) {
  if (time::IsClockOverridden()) throw std::logic_error("FakeClock: another fake clock is already installed");
  time::InstallClockOverride(&ticks_);
}

FakeClock::~FakeClock() { time::RemoveClockOverride(); }

void FakeClock::Advance(std::chrono::nanoseconds step) {
  // Steps of zero or less are ignored, and a remainder under 100 ns is dropped: 250 ns moves the
  // clock 2 ticks.
  if (step.count() > 0) AdvanceTicks(static_cast<std::uint64_t>(step.count() / 100));
}

void FakeClock::AdvanceTicks(std::uint64_t ticks) { ticks_.fetch_add(ticks); }

bool FakeClock::AwaitTimedWaiters(int count, std::chrono::milliseconds limit) {
  // The limit runs on steady_clock, as the fake clock does not move by itself.
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (time::TimedWaitsInProgress() < count) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace teskcore::testing
