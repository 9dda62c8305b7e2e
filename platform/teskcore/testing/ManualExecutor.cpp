/*
 * Installs itself as the CPU-bound executor and keeps posted work in a mutex-guarded queue, oldest
 * first, until RunOne or RunPending runs it on the calling thread.
 */
#include "teskcore/testing/ManualExecutor.h"

#include <utility>

namespace teskcore::testing {

ManualExecutor::ManualExecutor() : previous_(threads::ReplaceCPUBoundExecutor(this)) {}

ManualExecutor::~ManualExecutor() { threads::ReplaceCPUBoundExecutor(previous_); }

void ManualExecutor::post(std::function<void()> work) {
  const std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
}

bool ManualExecutor::RunOne() {
  std::function<void()> work;
  {
    const std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    work = std::move(queue_.front());
    queue_.pop_front();
  }
  // Called after the lock is released, so the work may itself call post without deadlocking on
  // mutex_.
  work();
  return true;
}

std::size_t ManualExecutor::RunPending() {
  std::size_t count = 0;
  while (RunOne()) ++count;
  return count;
}

std::size_t ManualExecutor::GetPendingCount() const {
  const std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace teskcore::testing
