/*
 * Collects written bytes in 1 MiB chunks and finally joins them into one string, freeing each
 * chunk once it is copied.
 */
#include "plugin/effect/Vistrel/state/PayloadChunks.h"

#include <algorithm>
#include <cstring>

namespace vistrel {

int PayloadChunks::WriteBlock(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // A full last chunk and no chunk at all look alike, since last_used_ starts at kChunkBytes; so
    // the first write allocates, and back() below is valid.
    if (last_used_ == kChunkBytes) {
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkBytes));
      last_used_ = 0;
    }
    const std::size_t n = std::min(size, kChunkBytes - last_used_);
    std::memcpy(chunks_.back().get() + last_used_, bytes, n);
    last_used_ += n;
    size_ += n;
    bytes += n;
    size -= n;
  }
  return 0;
}

void PayloadChunks::MoveInto(std::string& target) {
  target.reserve(target.size() + size_);
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    // Every chunk but the last is full.
    target.append(chunks_[i].get(), i + 1 == chunks_.size() ? last_used_ : kChunkBytes);
    chunks_[i].reset();
  }
  chunks_.clear();
  last_used_ = kChunkBytes;
  size_ = 0;
}

}  // namespace vistrel
