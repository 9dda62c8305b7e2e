// Texts formatted for the host's 8-bit fields.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "lumora/LF_Records.h"
#include "lumora/suites/EffectSuites.h"
#include "qel/effect/ReturnMessage.h"
#include "qel/effect/SuiteScoper.h"
#include "teskcore/utility/UTF16String.h"

namespace vistrel {

inline constexpr std::size_t kHostTextBytes = 256;  // 255 and the NUL

using PrivateEffectSuite = qel::effect::SuiteScoper<LF_QXPrivateEffectSuite3>;

// The text in the host's 8-bit form, through a buffer of `capacity` bytes
// (fn2); the host's error is thrown.
std::string ToHostText(const PrivateEffectSuite& suite, const teskcore::utility::UTF16String& text,
                       std::size_t capacity = kHostTextBytes);
// A localisation key's text in the host's 8-bit form.
std::string LocalizedHostText(const PrivateEffectSuite& suite, std::string_view key);

// `format` with `args` through the host's print callback. A result longer
// than 255 bytes is formatted here instead and cut at a UTF-8 boundary, so
// the host never writes past its 256 bytes.
template <class... Args>
std::string FormatHostText(const LF_InData* in_data, const std::string& format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format.c_str(), args...);
  if (length < 0) return {};
  if (static_cast<std::size_t>(length) < kHostTextBytes && in_data->utils->ansi_sprintf != nullptr) {
    char buffer[kHostTextBytes] = {};
    in_data->utils->ansi_sprintf(buffer, format.c_str(), args...);
    buffer[kHostTextBytes - 1] = '\0';
    return buffer;
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format.c_str(), args...);
  return std::string(qel::effect::CutUTF8(text, kHostTextBytes - 1));
}

}  // namespace vistrel
