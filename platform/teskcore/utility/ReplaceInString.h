#pragma once

#include <initializer_list>
#include <string_view>

#include "teskcore/utility/UTF16String.h"

namespace teskcore::utility {

// Replaces each placeholder "@0" to "@9" in `text` with the value of that
// number: values[0] for "@0" and so on. A placeholder without a value (the
// list is shorter) becomes empty. Replacements are not scanned again, so a
// value that itself holds "@1" stays as it is. An "@" not followed by a digit
// is kept.
UTF16String ReplaceInString(std::u16string_view text, std::initializer_list<std::u16string_view> values);

}  // namespace teskcore::utility
