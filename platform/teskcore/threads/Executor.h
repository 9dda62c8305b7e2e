#pragma once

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

// Makes GetCPUBoundExecutor return `replacement` (nullptr: the pool again)
// and returns the previous replacement. For test doubles such as
// testing::ManualExecutor.
Executor* ReplaceCPUBoundExecutor(Executor* replacement);

}  // namespace teskcore::threads
