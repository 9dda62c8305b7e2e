#pragma once

#include <string>

namespace teskcore::utility {

// The framework's UTF-16 text. libstdc++ keeps up to 7 code units inline, so
// the short labels and numbers that dominate never allocate.
using UTF16String = std::u16string;

}  // namespace teskcore::utility
