/*
 * Translates a script's words for modifiers and keys into codes, and cursor codes back into words,
 * without keeping state between calls.
 */
#include "host/PanelInput.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "lumora/LF_Constants.h"
#include "teskui/ui/PointerEvent.h"

namespace lumora::driver {

bool AddModifier(const std::string& word, Modifiers& m) {
  struct Key {
    const char* name;
    int32_t event_bit;
    unsigned char key;
  };
  // Command and control set different event bits but the same library key, so `keys` alone cannot
  // tell them apart.
  static constexpr Key kKeys[] = {
      {"shift", LF_Modifier_SHIFT, teskui::ui::kModKeyShift},
      {"command", LF_Modifier_COMMAND, teskui::ui::kModKeyControl},
      {"option", LF_Modifier_OPTION, teskui::ui::kModKeyAlt},
      {"control", LF_Modifier_CONTROL, teskui::ui::kModKeyControl},
  };
  for (const Key& k : kKeys) {
    if (word != k.name) continue;
    m.event_bits |= k.event_bit;
    m.keys = static_cast<unsigned char>(m.keys | k.key);
    return true;
  }
  return false;
}

int32_t KeyCode(const std::string& key) {
  if (key == "backspace") return LF_Key_BACKSPACE;
  if (key == "delete") return LF_Key_DELETE;
  char* end = nullptr;
  // strtoll leaves errno alone on success, so an old error has to be cleared first.
  errno = 0;
  const long long code = std::strtoll(key.c_str(), &end, 0);
  // An empty string would parse as 0 without an error, hence its own check. Base 0 reads "0x41" as
  // 65 and "010" as 8; "12a" stops before its end and is refused.
  if (key.empty() || errno != 0 || *end != '\0' || code < 0 || code > std::numeric_limits<int32_t>::max())
    throw std::runtime_error("unknown key \"" + key + "\" (backspace, delete or a key code)");
  return static_cast<int32_t>(code);
}

std::string CursorName(int32_t cursor) {
  switch (cursor) {
    case LF_Cursor_HOST: return "the host's own";
    case LF_Cursor_RESIZE: return "resize (22)";
    case LF_Cursor_MOVE: return "move (75)";
    case LF_Cursor_LASSO: return "lasso (112)";
    default: return std::to_string(cursor);
  }
}

}  // namespace lumora::driver
