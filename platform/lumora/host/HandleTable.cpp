/*
 * Owns zero-filled memory blocks in a map keyed by each record's address, with one mutex around
 * every lookup. A block's address holds from New until Dispose, so a pointer from Lock outlives
 * the mutex.
 */
#include "lumora/host/HandleTable.h"

#include <new>

namespace lumora::host {

// The size is tested against max_size first because assign would throw std::length_error there,
// which the catch below does not take. New(0) stores one byte but records size 0.
LF_Handle HandleTable::New(uint64_t size) {
  auto record = std::make_unique<Record>();
  // A block memory cannot hold is no handle, as a host answers.
  if (size > record->bytes.max_size()) return nullptr;
  try {
    record->bytes.assign(size ? size : 1, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  record->size = size;
  const auto handle = reinterpret_cast<LF_Handle>(record.get());
  const std::lock_guard lock(mutex_);
  records_.emplace(handle, std::move(record));
  return handle;
}

void* HandleTable::Lock(LF_Handle handle) {
  const std::lock_guard lock(mutex_);
  const auto it = records_.find(handle);
  if (it == records_.end()) return nullptr;
  ++it->second->locks;
  return it->second->bytes.data();
}

bool HandleTable::Unlock(LF_Handle handle) {
  const std::lock_guard lock(mutex_);
  const auto it = records_.find(handle);
  if (it == records_.end() || it->second->locks == 0) return false;
  --it->second->locks;
  return true;
}

// Frees the block even while it is locked. After two Locks and one Unlock it returns 1, and
// pointers from Lock are then dangling.
int HandleTable::Dispose(LF_Handle handle) {
  const std::lock_guard lock(mutex_);
  const auto it = records_.find(handle);
  if (it == records_.end()) return -1;
  const int locks = it->second->locks;
  records_.erase(it);
  return locks;
}

bool HandleTable::Known(LF_Handle handle) const {
  const std::lock_guard lock(mutex_);
  return records_.count(handle) > 0;
}

uint64_t HandleTable::Size(LF_Handle handle) const {
  const std::lock_guard lock(mutex_);
  const auto it = records_.find(handle);
  return it == records_.end() ? 0 : it->second->size;
}

int HandleTable::LockCount(LF_Handle handle) const {
  const std::lock_guard lock(mutex_);
  const auto it = records_.find(handle);
  return it == records_.end() ? -1 : it->second->locks;
}

size_t HandleTable::Count() const {
  const std::lock_guard lock(mutex_);
  return records_.size();
}

}  // namespace lumora::host
