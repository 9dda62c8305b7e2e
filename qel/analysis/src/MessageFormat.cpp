/*
 * Checks a printf format against the conversions its caller has values for, and prints one value
 * into the host's return message. ChooseFormat reduces the localised text to its letters with
 * ConversionsOf and falls back to DefaultTextOf when they differ. WriteMessageWithText does not
 * repeat that check, so its format has to be vetted beforehand.
 */
#include "qel/analysis/src/MessageFormat.h"

#include <cstdio>
#include <cstring>

#include "qel/effect/ReturnMessage.h"

namespace qel::analysis {
namespace {

using qel::effect::CutUTF8;
using qel::effect::kReturnMessageText;

constexpr std::string_view kFlags = "-+ #0'";
constexpr std::string_view kLengths = "hlLqjzt";
constexpr std::string_view kConversions = "diouxXeEfFgGaAcspn";

}  // namespace

std::string ConversionsOf(std::string_view format) {
  std::string letters;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && kFlags.find(format[i]) != std::string_view::npos) ++i;
    while (i < format.size() && ((format[i] >= '0' && format[i] <= '9') || format[i] == '*' || format[i] == '.')) {
      // A star consumes an argument of its own, so it is listed too: "%*d" gives "*d", while
      // "%5.2f" gives just "f".
      if (format[i] == '*') letters.push_back('*');
      ++i;
    }
    while (i < format.size() && kLengths.find(format[i]) != std::string_view::npos) ++i;
    if (i < format.size() && kConversions.find(format[i]) != std::string_view::npos) {
      letters.push_back(format[i]);
    } else {
      letters.push_back('?');
    }
  }
  return letters;
}

std::string_view DefaultTextOf(std::string_view key) {
  const std::size_t equals = key.find('=');
  return equals == std::string_view::npos ? std::string_view{} : key.substr(equals + 1);
}

std::string ChooseFormat(const std::string& localized, std::string_view key, std::string_view expected) {
  if (ConversionsOf(localized) == expected) return localized;
  // The default text is not compared with `expected`, so each key must carry the right conversions
  // itself.
  return std::string(DefaultTextOf(key));
}

void WriteMessageWithText(const LF_InData& in_data, LF_OutData& out_data, const std::string& format,
                          std::string_view value) {
  std::string text(value);
  const int length = std::snprintf(nullptr, 0, format.c_str(), text.c_str());
  if (length > static_cast<int>(kReturnMessageText)) {
    // The print callback is given no size, so the length is measured first. With a 300-byte result
    // and a 100-byte value, the excess is 45 and at most 55 bytes of the value stay.
    const std::size_t excess = static_cast<std::size_t>(length) - kReturnMessageText;
    text = std::string(CutUTF8(text, text.size() > excess ? text.size() - excess : 0));
  }
  if (std::snprintf(nullptr, 0, format.c_str(), text.c_str()) > static_cast<int>(kReturnMessageText)) {
    // The format alone is too long: show as much of it as fits.
    qel::effect::WriteReturnMessage(&in_data, &out_data, format);
    return;
  }
  in_data.utils->ansi_sprintf(out_data.return_msg, format.c_str(), text.c_str());
}

}  // namespace qel::analysis
