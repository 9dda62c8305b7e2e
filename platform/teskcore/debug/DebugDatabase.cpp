#include "teskcore/debug/DebugDatabase.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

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

bool DebugDatabase::IsKey(std::string_view key) {
  // A blank beside the '=' ("Key = true") would otherwise set a key no reader asks for.
  return !key.empty() && std::none_of(key.begin(), key.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '=' || c == ' ' || byte < 0x20 || byte == 0x7f;
  });
}

bool DebugDatabase::ParseEntry(std::string_view text, std::string& key, std::string& value) {
  if (text.ends_with('\r')) text.remove_suffix(1);  // a file written on Windows
  const auto equals = text.find('=');
  if (equals == std::string_view::npos || !IsKey(text.substr(0, equals))) return false;
  key = text.substr(0, equals);
  value = text.substr(equals + 1);
  return true;
}

std::string DebugDatabase::ReadEntries(std::istream& text) {
  std::vector<std::pair<std::string, std::string>> read;
  std::string line;
  for (int number = 1; std::getline(text, line); ++number) {
    if (line.empty() || line == "\r" || line.front() == '#') continue;
    std::string key, value;
    if (!ParseEntry(line, key, value)) {
      return "line " + std::to_string(number) + ": \"" + line + "\" is not KEY=VALUE (a key without '=' or blanks)";
    }
    read.emplace_back(std::move(key), std::move(value));
  }
  if (text.bad()) return "cannot read the entries";
  const std::lock_guard lock(mutex_);
  for (auto& [key, value] : read) entries_[key] = std::move(value);
  return {};
}

std::string DebugDatabase::ReadEnvironmentFile() {
  const char* path = std::getenv(kDebugDatabaseFileVariable);
  if (path == nullptr || *path == '\0') return {};
  const std::string where = std::string(kDebugDatabaseFileVariable) + " file " + path;
  std::ifstream file(path);
  if (!file) return "cannot read the " + where;
  const std::string error = ReadEntries(file);
  return error.empty() ? error : "the " + where + ", " + error;
}

}  // namespace teskcore::debug
