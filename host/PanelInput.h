// What a script's pointer and key words mean to the host and to the
// interface library: modifier keys by name, keys by name, cursors by name.
#pragma once

#include <cstdint>
#include <string>

namespace lumora::driver {

// Modifier keys held with a pointer or key event: the event record's bits
// and the interface library's (teskui::ui::ModKeys). The library knows one
// control key, which command and control both press.
struct Modifiers {
  int32_t event_bits = 0;
  unsigned char keys = 0;
};

// Adds the key `word` names (shift, command, option, control) to `m`; false
// when it names none.
bool AddModifier(const std::string& word, Modifiers& m);

// The key code of a key by name (backspace, delete) or by number; throws
// std::runtime_error for anything else.
int32_t KeyCode(const std::string& key);

// How the host shows a cursor an effect set.
std::string CursorName(int32_t cursor);

}  // namespace lumora::driver
