#pragma once

#include <cstddef>
#include <functional>

namespace teskcore::threads {

// Runs posted work on some thread, later.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void post(std::function<void()> work) = 0;
};

// The process-wide executor for long computations (camera solves): a thread
// pool with one thread per core, made on first use. Work must handle its own
// failures; an exception that escapes it is dropped so it cannot end a pool
// thread or the host.
Executor* GetCPUBoundExecutor();

// Work posted to the pool that has not ended yet, waiting or running (0
// before the pool is first used; work posted to a replacement is not
// counted). What a host reads to know whether a computation is still on.
std::size_t UnfinishedCPUBoundWork();

// Makes GetCPUBoundExecutor return `replacement` (nullptr: the pool again)
// and returns the previous replacement. For test doubles such as
// testing::ManualExecutor.
Executor* ReplaceCPUBoundExecutor(Executor* replacement);

}  // namespace teskcore::threads
