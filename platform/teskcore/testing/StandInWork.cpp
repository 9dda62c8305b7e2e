#include "teskcore/testing/StandInWork.h"

#include <atomic>
#include <cstdint>

namespace teskcore::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> g_total_ns{0};

struct ThreadSpan {
  int depth = 0;
  Clock::time_point start;
};
thread_local ThreadSpan t_span;

}  // namespace

std::chrono::nanoseconds StandInWorkTime() { return std::chrono::nanoseconds(g_total_ns.load()); }

ScopedStandInWork::ScopedStandInWork() noexcept {
  if (t_span.depth++ == 0) t_span.start = Clock::now();
}

ScopedStandInWork::~ScopedStandInWork() {
  if (--t_span.depth != 0) return;
  const auto span = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t_span.start);
  g_total_ns.fetch_add(span.count(), std::memory_order_relaxed);
}

}  // namespace teskcore::testing
