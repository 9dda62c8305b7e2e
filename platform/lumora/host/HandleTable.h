// Host memory handles: a byte block with a real size and a nesting lock
// count. The handle value is the record's address, checked against the table
// before use, so a stale or foreign handle is recognised.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "lumora/LF_Types.h"

namespace lumora::host {

class HandleTable {
 public:
  // Null when memory cannot hold `size` bytes.
  LF_Handle New(uint64_t size);
  // Null for an unknown handle. Locks nest.
  void* Lock(LF_Handle handle);
  // False for an unknown or unlocked handle.
  bool Unlock(LF_Handle handle);
  // Returns the lock count the handle still had; -1 when unknown.
  int Dispose(LF_Handle handle);
  bool Known(LF_Handle handle) const;
  uint64_t Size(LF_Handle handle) const;
  int LockCount(LF_Handle handle) const;
  size_t Count() const;

 private:
  struct Record {
    std::vector<uint8_t> bytes;  // at least one byte, so a locked block has an address
    uint64_t size = 0;           // as requested
    int locks = 0;
  };
  mutable std::mutex mutex_;
  std::map<LF_Handle, std::unique_ptr<Record>> records_;
};

}  // namespace lumora::host
