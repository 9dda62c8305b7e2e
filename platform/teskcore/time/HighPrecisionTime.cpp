/*
 * Reads time from steady_clock, or from the installed override counter, whose value is returned
 * unchanged as ticks. It also holds the count of live TimedWaitScope objects that
 * TimedWaitsInProgress reports.
 */
#include "teskcore/time/HighPrecisionTime.h"

#include <chrono>

#include "teskcore/time/ClockSource.h"

namespace teskcore::time {
namespace {

// Not owned: the counter it points to must stay alive until RemoveClockOverride.
std::atomic<const std::atomic<std::uint64_t>*> g_override{nullptr};
std::atomic<int> g_timed_waits{0};

}  // namespace

void InstallClockOverride(const std::atomic<std::uint64_t>* ticks) { g_override.store(ticks); }
void RemoveClockOverride() { g_override.store(nullptr); }
bool IsClockOverridden() { return g_override.load() != nullptr; }

int TimedWaitsInProgress() { return g_timed_waits.load(); }
TimedWaitScope::TimedWaitScope() { g_timed_waits.fetch_add(1); }
TimedWaitScope::~TimedWaitScope() { g_timed_waits.fetch_sub(1); }

}  // namespace teskcore::time

namespace teskcore::utility {

std::uint64_t HighPrecisionTime::GetCurrentTime() {
  if (const auto* ticks = time::g_override.load()) return ticks->load();
  const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
  // Integer division drops the remainder: 1,234 ns gives 12 ticks.
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() /
                                    kNanosPerTick);
}

}  // namespace teskcore::utility
