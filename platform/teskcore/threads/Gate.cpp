/*
 * Guards a flag with a mutex and leaves the waiting to WaitWithTimeout, which checks the flag
 * again after waking.
 */
#include "teskcore/threads/Gate.h"

#include "teskcore/time/TimedWait.h"

namespace teskcore::threads {

void Gate::Open() {
  {
    const std::lock_guard lock(mutex_);
    open_ = true;
  }
  // Notified after unlocking, so woken waiters need not queue behind this thread for mutex_.
  opened_.notify_all();
}

void Gate::Close() {
  const std::lock_guard lock(mutex_);
  open_ = false;
}

bool Gate::IsOpen() const {
  const std::lock_guard lock(mutex_);
  return open_;
}

bool Gate::PassThrough(std::int32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  return time::WaitWithTimeout(lock, opened_, timeout_ms, [this] { return open_; });
}

}  // namespace teskcore::threads
