#pragma once
// Option values of the support programs.

#include <charconv>
#include <optional>
#include <string_view>

#include "tests/support/scene.h"

namespace vistrel::support {

// The whole text as a number of T; false for anything else.
template <class T>
bool parse_number(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// "general", "tripod" or "planar".
inline std::optional<SceneKind> scene_kind_named(std::string_view name) {
  for (const SceneKind kind : {SceneKind::general, SceneKind::tripod, SceneKind::planar})
    if (name == to_string(kind)) return kind;
  return std::nullopt;
}

}  // namespace vistrel::support
