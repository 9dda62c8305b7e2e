#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "teskcore/utility/UTF16String.h"

namespace teskcore::config {

// One of the ^1 to ^4 values of an error message.
class ReplacementValue {
 public:
  ReplacementValue() = default;
  // Implicit, so callers pass texts where values are expected.
  ReplacementValue(utility::UTF16String text) : text_(std::move(text)) {}
  ReplacementValue(const char16_t* text) : text_(text) {}

  const utility::UTF16String& GetText() const { return text_; }

 private:
  utility::UTF16String text_;
};

// What ThrowError reported: the localised message with its values filled in,
// and the numbers the caller gave.
struct ConfigErrorRecord {
  std::int32_t level = 0;
  std::string key;
  utility::UTF16String message;
  std::int32_t error_number = 0;
  std::int32_t error_group = 0;
  bool show_to_user = false;
};

// The configuration error; what() is the message in UTF-8.
class ConfigError : public std::runtime_error {
 public:
  explicit ConfigError(ConfigErrorRecord record);

  const ConfigErrorRecord& GetRecord() const { return record_; }

 private:
  ConfigErrorRecord record_;
};

// Localises `key`, puts the four values for ^1 to ^4, records the error and
// throws it as ConfigError. The numbers and the flag travel with the error;
// the host decides how a level is presented.
[[noreturn]] void ThrowError(std::int32_t level, std::string_view key, std::int32_t error_number,
                             std::int32_t error_group, bool show_to_user, const ReplacementValue& value1 = {},
                             const ReplacementValue& value2 = {}, const ReplacementValue& value3 = {},
                             const ReplacementValue& value4 = {});

// Every error thrown by ThrowError since the last clear, oldest first.
std::vector<ConfigErrorRecord> GetRecordedErrors();
void ClearRecordedErrors();

// How a host presents the errors to its user: each listener is told every
// error ThrowError reports, on the reporting thread, before it is thrown.
// A listener must not report errors itself.
using ErrorListener = std::function<void(const ConfigErrorRecord&)>;
// Returns the id that removes the listener again.
std::uint64_t AddErrorListener(ErrorListener listener);
void RemoveErrorListener(std::uint64_t id);

}  // namespace teskcore::config
