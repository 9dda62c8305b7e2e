#include "lumora/host/CallLog.h"

namespace lumora::host {

bool CallMatches(std::string_view pattern, std::string_view call) {
  if (call.size() < pattern.size() || call.compare(0, pattern.size(), pattern) != 0) return false;
  return call.size() == pattern.size() || call[pattern.size()] == ' ';
}

void CallLog::Record(std::string line) {
  const std::lock_guard lock(mutex_);
  entries_.push_back(std::move(line));
}

std::vector<std::string> CallLog::Entries() const {
  const std::lock_guard lock(mutex_);
  return entries_;
}

size_t CallLog::Count(std::string_view call) const {
  const std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& e : entries_) n += CallMatches(call, e) ? 1 : 0;
  return n;
}

void CallLog::Clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace lumora::host
