#pragma once

#include <atomic>
#include <cstdint>

namespace teskcore::time {

// The replaceable time source behind HighPrecisionTime and every timed wait.
// While an override is installed, time stands still until its owner (a
// testing::FakeClock) moves it.
void InstallClockOverride(const std::atomic<std::uint64_t>* ticks);
void RemoveClockOverride();
bool IsClockOverridden();

// Timed waits that have fixed their deadline and not yet returned. Lets a
// test move a fake clock only once its waiters are known to be waiting.
int TimedWaitsInProgress();

class TimedWaitScope {
 public:
  TimedWaitScope();
  ~TimedWaitScope();
  TimedWaitScope(const TimedWaitScope&) = delete;
  TimedWaitScope& operator=(const TimedWaitScope&) = delete;
};

}  // namespace teskcore::time
