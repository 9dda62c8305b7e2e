#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "teskcore/threads/Executor.h"

namespace teskcore::testing {

// Stands in for the CPU-bound executor while it lives: posted work waits in
// a queue until the test runs it, on the thread that asks.
class ManualExecutor final : public threads::Executor {
 public:
  ManualExecutor();
  // Puts the previous executor back; work never run is destroyed unrun.
  ~ManualExecutor() override;
  ManualExecutor(const ManualExecutor&) = delete;
  ManualExecutor& operator=(const ManualExecutor&) = delete;

  void post(std::function<void()> work) override;

  // Runs the oldest posted work; false when there was none.
  bool RunOne();
  // Runs work until the queue is empty, including work posted meanwhile;
  // returns how many ran.
  std::size_t RunPending();
  std::size_t GetPendingCount() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  threads::Executor* previous_ = nullptr;
};

}  // namespace teskcore::testing
