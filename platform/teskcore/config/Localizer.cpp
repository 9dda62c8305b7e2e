#include "teskcore/config/Localizer.h"

#include <array>
#include <string>

#include "teskcore/utility/TextConversion.h"

namespace teskcore::config {
namespace {

constexpr std::string_view kCommentMarker = "{{*COMMENT*}}";
constexpr std::string_view kWindowsMarker = "{{*MSWindows*}}";

struct Entity {
  std::string_view name;
  std::string_view utf8;
};

constexpr std::array<Entity, 4> kEntities{{
    {"#{rsquo}", "\xE2\x80\x99"},
    {"#{ldquo}", "\xE2\x80\x9C"},
    {"#{rdquo}", "\xE2\x80\x9D"},
    {"#{cr}", "\r"},
}};

}  // namespace

utility::UTF16String Localizer::Get(std::string_view key) {
  const std::size_t equals = key.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view text = key.substr(equals + 1);
  // The wording for Windows follows the other platforms' own; the host's
  // context click is Windows' right button.
  if (const std::size_t windows = text.find(kWindowsMarker); windows != std::string_view::npos) {
    text = text.substr(windows + kWindowsMarker.size());
  }
  if (const std::size_t comment = text.find(kCommentMarker); comment != std::string_view::npos) {
    text = text.substr(0, comment);
  }
  std::string resolved;
  resolved.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '#') {
      for (const Entity& entity : kEntities) {
        if (text.substr(i).starts_with(entity.name)) {
          resolved.append(entity.utf8);
          i += entity.name.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) resolved.push_back(text[i++]);
  }
  return utility::UTF8to16(resolved);
}

}  // namespace teskcore::config
