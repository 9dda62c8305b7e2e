/*
 * Converts UTF-16 and localised texts to the host's 8-bit form, with LocalizedHostText looking up
 * the key and passing the result to ToHostText.
 */
#include "plugin/effect/Vistrel/commands/HostText.h"

#include <vector>

#include "teskcore/config/Localizer.h"

namespace vistrel {

std::string ToHostText(const PrivateEffectSuite& suite, const teskcore::utility::UTF16String& text,
                       std::size_t capacity) {
  std::vector<char> buffer(capacity + 1, '\0');
  qel::effect::ThrowIfError(suite->utf16_to_host_text(reinterpret_cast<const uint16_t*>(text.c_str()),
                                                      static_cast<std::int32_t>(capacity), buffer.data()));
  // With capacity 256 the NUL lands at index 255, leaving at most 255 bytes; capacity 0 gives an
  // empty string.
  buffer[capacity > 0 ? capacity - 1 : 0] = '\0';
  return buffer.data();
}

std::string LocalizedHostText(const PrivateEffectSuite& suite, std::string_view key) {
  return ToHostText(suite, teskcore::config::Localizer::Get(key));
}

}  // namespace vistrel
