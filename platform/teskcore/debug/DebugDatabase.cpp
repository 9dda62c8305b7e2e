#include "teskcore/debug/DebugDatabase.h"

namespace teskcore::debug {

DebugDatabase& DebugDatabase::Instance() {
  static DebugDatabase instance;
  return instance;
}

std::string DebugDatabase::GetEntry(const std::string& key, const std::string& default_value) const {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  return found == entries_.end() ? default_value : found->second;
}

void DebugDatabase::SetEntry(const std::string& key, const std::string& value) {
  const std::lock_guard lock(mutex_);
  entries_[key] = value;
}

void DebugDatabase::RemoveEntry(const std::string& key) {
  const std::lock_guard lock(mutex_);
  entries_.erase(key);
}

void DebugDatabase::Clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace teskcore::debug
