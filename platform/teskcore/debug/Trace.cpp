#include "teskcore/debug/Trace.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace teskcore::debug {
namespace {

struct TraceSettings {
  std::mutex mutex;
  std::map<std::string, std::int32_t, std::less<>> levels;
  std::atomic<std::int32_t> change_count{0};

  std::mutex sink_mutex;
  TraceSink sink;

  void Changed() {
    // Skip -1 on wrap-around: callers start their caches with it.
    std::int32_t next = change_count.load() + 1;
    if (next == -1) next = 0;
    change_count.store(next);
  }
};

TraceSettings& Settings() {
  static TraceSettings settings;
  return settings;
}

}  // namespace

bool TraceEnabled(std::string_view category, std::int32_t level, bool /*flag*/) {
  auto& settings = Settings();
  const std::lock_guard lock(settings.mutex);
  const auto found = settings.levels.find(category);
  return found != settings.levels.end() && level <= found->second;
}

void Trace(std::string_view line) {
  auto& settings = Settings();
  const std::lock_guard lock(settings.sink_mutex);
  if (settings.sink) {
    settings.sink(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

std::int32_t TraceChangeCount() { return Settings().change_count.load(); }

void SetTraceLevel(std::string_view category, std::int32_t level) {
  auto& settings = Settings();
  const std::lock_guard lock(settings.mutex);
  settings.levels[std::string(category)] = level;
  settings.Changed();
}

void ClearTraceLevel(std::string_view category) {
  auto& settings = Settings();
  const std::lock_guard lock(settings.mutex);
  if (const auto found = settings.levels.find(category); found != settings.levels.end()) {
    settings.levels.erase(found);
  }
  settings.Changed();
}

void ClearTraceLevels() {
  auto& settings = Settings();
  const std::lock_guard lock(settings.mutex);
  settings.levels.clear();
  settings.Changed();
}

TraceSink SetTraceSink(TraceSink sink) {
  auto& settings = Settings();
  const std::lock_guard lock(settings.sink_mutex);
  return std::exchange(settings.sink, std::move(sink));
}

}  // namespace teskcore::debug
