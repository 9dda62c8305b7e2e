#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace teskcore::threads {

// A one-time rendezvous of a fixed number of parties. Wait returns true once
// all have arrived. A party that gives up (a timed Wait that runs out)
// abandons the rendezvous: it and every party still waiting or arriving later
// get false at once, so a late party never blocks.
//
// A party that may give up cannot know when the others arrive, so the timed
// Wait is only allowed on a SyncPoint held by shared_ptr (Create): each party
// keeps it alive for as long as it needs it.
class SyncPoint : public std::enable_shared_from_this<SyncPoint> {
 public:
  explicit SyncPoint(std::int32_t parties);
  static std::shared_ptr<SyncPoint> Create(std::int32_t parties);

  SyncPoint(const SyncPoint&) = delete;
  SyncPoint& operator=(const SyncPoint&) = delete;

  // Arrives and waits without limit.
  bool Wait();
  // Arrives and waits up to `timeout_ms` milliseconds (0 only tests, negative
  // is without limit). Throws std::logic_error on a SyncPoint that is not
  // owned by a shared_ptr.
  bool Wait(std::int32_t timeout_ms);

  bool IsAbandoned() const;

 private:
  bool Arrive(std::int32_t timeout_ms);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const std::int32_t parties_;
  std::int32_t arrived_ = 0;
  bool complete_ = false;
  bool abandoned_ = false;
};

}  // namespace teskcore::threads
