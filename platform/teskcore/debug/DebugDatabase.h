#pragma once

#include <istream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace teskcore::debug {

// The environment variable that names a file of entries for a program to read
// at start-up (ReadEnvironmentFile).
inline constexpr const char* kDebugDatabaseFileVariable = "TESKCORE_DEBUG_DATABASE";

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

  // A key is not empty and holds no '=', blank or control character.
  static bool IsKey(std::string_view key);
  // Splits one `KEY=VALUE` entry at its first '='. The value is kept as
  // written (spaces included: "true " is not "true"), less a final carriage
  // return. False, leaving both untouched, when `text` is no such entry.
  static bool ParseEntry(std::string_view text, std::string& key, std::string& value);

  // Sets the entries of a text of `KEY=VALUE` lines, one a line; empty lines
  // and lines whose first character is '#' are skipped. Returns what is
  // wrong, naming the first bad line ("line 3: ..."), and then sets none of
  // the text's entries; empty when all were set.
  std::string ReadEntries(std::istream& text);
  // ReadEntries of the file that kDebugDatabaseFileVariable names, when it is
  // set and not empty. The answer names the file.
  std::string ReadEnvironmentFile();

  DebugDatabase(const DebugDatabase&) = delete;
  DebugDatabase& operator=(const DebugDatabase&) = delete;

 private:
  DebugDatabase() = default;

  mutable std::mutex mutex_;
  std::map<std::string, std::string> entries_;
};

}  // namespace teskcore::debug
