/*
 * Sends both Wait overloads through Arrive, which counts the caller in and then completes the
 * rendezvous, waits for it, or abandons it on timeout. complete_ and abandoned_ are never both
 * set, and neither is reset.
 */
#include "teskcore/threads/SyncPoint.h"

#include <stdexcept>

#include "teskcore/time/TimedWait.h"

namespace teskcore::threads {

SyncPoint::SyncPoint(std::int32_t parties) : parties_(parties) {}

std::shared_ptr<SyncPoint> SyncPoint::Create(std::int32_t parties) { return std::make_shared<SyncPoint>(parties); }

bool SyncPoint::Wait() { return Arrive(-1); }

bool SyncPoint::Wait(std::int32_t timeout_ms) {
  if (weak_from_this().expired()) throw std::logic_error("SyncPoint: a timed wait needs shared ownership");
  return Arrive(timeout_ms);
}

bool SyncPoint::IsAbandoned() const {
  const std::lock_guard lock(mutex_);
  return abandoned_;
}

bool SyncPoint::Arrive(std::int32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  if (abandoned_) return false;
  if (complete_) return true;
  // With two parties, the first makes arrived_ 1 and waits; the second makes it 2 and completes.
  if (++arrived_ >= parties_) {
    complete_ = true;
    lock.unlock();
    changed_.notify_all();
    return true;
  }
  if (time::WaitWithTimeout(lock, changed_, timeout_ms, [this] { return complete_ || abandoned_; })) {
    // False here means another party abandoned the rendezvous during the wait.
    return complete_;
  }
  abandoned_ = true;
  lock.unlock();
  changed_.notify_all();
  return false;
}

}  // namespace teskcore::threads
