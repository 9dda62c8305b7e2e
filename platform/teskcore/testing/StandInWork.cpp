/*
 * Keeps a nesting depth for each thread; the outermost ScopedStandInWork adds its elapsed time to
 * one process-wide total.
 */
#include "teskcore/testing/StandInWork.h"

#include <atomic>
#include <cstdint>

namespace teskcore::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> g_total_ns{0};
std::atomic<bool> g_timed{false};

struct ThreadSpan {
  int depth = 0;
  bool timed = false;
  Clock::time_point start;
};
thread_local ThreadSpan t_span;

}  // namespace

std::chrono::nanoseconds StandInWorkTime() { return std::chrono::nanoseconds(g_total_ns.load()); }

void TimeStandInWork(bool on) { g_timed.store(on, std::memory_order_relaxed); }

ScopedStandInWork::ScopedStandInWork() noexcept {
  if (t_span.depth++ != 0) return;
  // Read once, at the outermost entry, so switching timing on midway cannot produce a span that
  // has an end but no start.
  t_span.timed = g_timed.load(std::memory_order_relaxed);
  if (t_span.timed) t_span.start = Clock::now();
}

ScopedStandInWork::~ScopedStandInWork() {
  // The depth drops for untimed spans too, keeping it balanced with the constructor.
  if (--t_span.depth != 0 || !t_span.timed) return;
  const auto span = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t_span.start);
  g_total_ns.fetch_add(span.count(), std::memory_order_relaxed);
}

}  // namespace teskcore::testing
