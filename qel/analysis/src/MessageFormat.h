#pragma once
// Formats for messages shown to the user: a localised format is used only
// when it has the conversions the caller passes values for, and a formatted
// message never outgrows the host's return message.

#include <string>
#include <string_view>

#include "lumora/LF_Records.h"

namespace qel::analysis {

// The conversion letters of a printf format in order ("%%" is text), or
// "?" for a conversion that is cut off.
std::string ConversionsOf(std::string_view format);

// The text after the first "=" of a localisation key.
std::string_view DefaultTextOf(std::string_view key);

// `localized` when its conversions are exactly `expected`, else the key's
// default text.
std::string ChooseFormat(const std::string& localized, std::string_view key, std::string_view expected);

// Formats `format` (one "%s") with `value` into the return message through
// the host's print callback, cutting the value at a UTF-8 boundary so the
// message keeps to 255 bytes.
void WriteMessageWithText(const LF_InData& in_data, LF_OutData& out_data, const std::string& format,
                          std::string_view value);

}  // namespace qel::analysis
