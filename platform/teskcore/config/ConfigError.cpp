#include "teskcore/config/ConfigError.h"

#include <map>
#include <mutex>
#include <utility>

#include "teskcore/config/Localizer.h"
#include "teskcore/utility/TextConversion.h"

namespace teskcore::config {
namespace {

std::mutex& RecordMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<ConfigErrorRecord>& Records() {
  static std::vector<ConfigErrorRecord> records;
  return records;
}

struct Listeners {
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, ErrorListener> by_id;
};

Listeners& GetListeners() {
  static Listeners listeners;
  return listeners;
}

// ^1 to ^4 take the four values; any other "^" stays.
utility::UTF16String FillValues(const utility::UTF16String& text, const ReplacementValue* const (&values)[4]) {
  utility::UTF16String out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'^' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'4') {
      out.append(values[text[i + 1] - u'1']->GetText());
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

ConfigError::ConfigError(ConfigErrorRecord record)
    : std::runtime_error(utility::UTF16to8(record.message)), record_(std::move(record)) {}

void ThrowError(std::int32_t level, std::string_view key, std::int32_t error_number, std::int32_t error_group,
                bool show_to_user, const ReplacementValue& value1, const ReplacementValue& value2,
                const ReplacementValue& value3, const ReplacementValue& value4) {
  const ReplacementValue* const values[4] = {&value1, &value2, &value3, &value4};
  ConfigErrorRecord record;
  record.level = level;
  record.key = std::string(key);
  record.message = FillValues(Localizer::Get(key), values);
  record.error_number = error_number;
  record.error_group = error_group;
  record.show_to_user = show_to_user;
  {
    const std::lock_guard lock(RecordMutex());
    Records().push_back(record);
    for (const auto& [id, listener] : GetListeners().by_id) listener(record);
  }
  throw ConfigError(std::move(record));
}

std::vector<ConfigErrorRecord> GetRecordedErrors() {
  const std::lock_guard lock(RecordMutex());
  return Records();
}

void ClearRecordedErrors() {
  const std::lock_guard lock(RecordMutex());
  Records().clear();
}

std::uint64_t AddErrorListener(ErrorListener listener) {
  const std::lock_guard lock(RecordMutex());
  Listeners& listeners = GetListeners();
  const std::uint64_t id = listeners.next_id++;
  listeners.by_id.emplace(id, std::move(listener));
  return id;
}

void RemoveErrorListener(std::uint64_t id) {
  const std::lock_guard lock(RecordMutex());
  GetListeners().by_id.erase(id);
}

}  // namespace teskcore::config
