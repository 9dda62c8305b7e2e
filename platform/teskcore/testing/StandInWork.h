#pragma once

#include <chrono>

namespace teskcore::testing {

// The time spent inside the stand-ins of the host and its libraries (suite
// functions, callbacks, the footage painter, the raster surface's drawing,
// the mask library), added up over the whole process, so that a benchmark
// can tell the plug-in's own share of a frame from the stand-ins'. Nested
// spans on one thread count once: only the outermost adds its length.
std::chrono::nanoseconds StandInWorkTime();

// Spans are timed only while this is on (it starts off): their two clock
// reads a host call would be a fifth of an idle poll's time. A span that
// began untimed stays untimed.
void TimeStandInWork(bool on);

class ScopedStandInWork {
 public:
  ScopedStandInWork() noexcept;
  ~ScopedStandInWork();
  ScopedStandInWork(const ScopedStandInWork&) = delete;
  ScopedStandInWork& operator=(const ScopedStandInWork&) = delete;
};

}  // namespace teskcore::testing
