/*
 * Keeps a bounded record of calls: a window of recent lines, a count per distinct line and a
 * total, all guarded by one mutex so readers never see them half updated.
 */
#include "lumora/host/CallLog.h"

namespace lumora::host {

bool CallMatches(std::string_view pattern, std::string_view call) {
  if (call.size() < pattern.size() || call.compare(0, pattern.size(), pattern) != 0) return false;
  // The space test keeps "fn1" from matching "fn10".
  return call.size() == pattern.size() || call[pattern.size()] == ' ';
}

void CallLog::Record(std::string line) noexcept {
  const std::lock_guard lock(mutex_);
  // Counted before anything that can allocate, so the total stays right when memory runs out.
  ++total_;
  try {
    const auto known = counts_.find(line);
    if (known != counts_.end()) {
      ++known->second;
    } else if (counts_.size() < kDistinctLines) {
      // Copies the line, because the original is moved into recent_ below.
      counts_.emplace(line, 1);
    }
    if (recent_.size() == kWindow) recent_.pop_front();
    recent_.push_back(std::move(line));
  } catch (...) {
    // Out of memory: the line is counted in the total alone.
  }
}

std::vector<std::string> CallLog::Entries() const {
  const std::lock_guard lock(mutex_);
  return {recent_.begin(), recent_.end()};
}

std::size_t CallLog::Count(std::string_view call) const {
  const std::lock_guard lock(mutex_);
  std::size_t n = 0;
  // Lines that match begin with the pattern: they sort from it on.
  for (auto it = counts_.lower_bound(call); it != counts_.end() && it->first.starts_with(call); ++it)
    n += CallMatches(call, it->first) ? it->second : 0;
  return n;
}

std::size_t CallLog::Total() const {
  const std::lock_guard lock(mutex_);
  return total_;
}

void CallLog::Clear() {
  const std::lock_guard lock(mutex_);
  recent_.clear();
  counts_.clear();
  total_ = 0;
}

}  // namespace lumora::host
