#include "teskcore/debug/Assert.h"

#include <fstream>
#include <mutex>
#include <string_view>

namespace teskcore::debug {
namespace {

std::mutex& RecordMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<AssertionRecord>& Records() {
  static std::vector<AssertionRecord> records;
  return records;
}

std::string TextOrEmpty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

bool BreakAfterAssertDialog(const char* condition, const char* message, const char* file, std::int32_t line,
                            const char* function, bool* /*ignore_from_now_on*/) {
  AssertionRecord record{TextOrEmpty(condition), TextOrEmpty(message), TextOrEmpty(file), line,
                         TextOrEmpty(function)};
  const std::lock_guard lock(RecordMutex());
  Records().push_back(std::move(record));
  return false;
}

bool IsDebuggerAttached() {
  std::ifstream status("/proc/self/status");
  constexpr std::string_view kTracer = "TracerPid:";
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(kTracer)) return std::stol(line.substr(kTracer.size())) != 0;
  }
  return false;
}

std::vector<AssertionRecord> GetRecordedAssertions() {
  const std::lock_guard lock(RecordMutex());
  return Records();
}

void ClearRecordedAssertions() {
  const std::lock_guard lock(RecordMutex());
  Records().clear();
}

}  // namespace teskcore::debug
