#pragma once

#include <string_view>

#include "teskcore/utility/UTF16String.h"

namespace teskcore::config {

// Resolves a localisation key "$$$/path/Name=default text". Only the built-in
// English default is known: the text after the first "=", with translator
// notes ("{{*COMMENT*}}" up to the end of the key) removed, only the Windows
// wording kept of a text that has one (what follows "{{*MSWindows*}}"), and
// the entities
// #{rsquo} #{ldquo} #{rdquo} #{cr} turned into ’ “ ” and a carriage return.
// A key without "=" has no default and gives an empty text.
class Localizer {
 public:
  static utility::UTF16String Get(std::string_view key);
};

}  // namespace teskcore::config
