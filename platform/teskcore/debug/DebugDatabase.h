#pragma once

#include <map>
#include <mutex>
#include <string>

namespace teskcore::debug {

// Process-wide key -> text store for developer switches ("true"/"false" flags,
// overrides). Every method is safe to call from any thread.
class DebugDatabase {
 public:
  static DebugDatabase& Instance();

  // The entry for `key`, or `default_value` when there is none.
  std::string GetEntry(const std::string& key, const std::string& default_value) const;
  void SetEntry(const std::string& key, const std::string& value);
  void RemoveEntry(const std::string& key);
  void Clear();

  DebugDatabase(const DebugDatabase&) = delete;
  DebugDatabase& operator=(const DebugDatabase&) = delete;

 private:
  DebugDatabase() = default;

  mutable std::mutex mutex_;
  std::map<std::string, std::string> entries_;
};

}  // namespace teskcore::debug
