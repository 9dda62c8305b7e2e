#pragma once

#include <string>
#include <string_view>

#include "teskcore/utility/UTF16String.h"

namespace teskcore::utility {

// Every conversion replaces what it cannot represent (a byte above 0x7F in
// ASCII text, malformed UTF-8, an unpaired surrogate) with U+FFFD, so damaged
// text stays visible instead of being dropped or read past its end.

UTF16String AsciiToUTF16(std::string_view ascii);
UTF16String UTF8to16(std::string_view utf8);
std::string UTF16to8(std::u16string_view utf16);

// Appends the UTF-8 form of one code point (at most U+10FFFF).
void AppendUTF8(std::string& out, char32_t code);

// The code point that starts at unit `i` of `text` (U+FFFD for an unpaired
// surrogate); `i` moves past its units.
char32_t NextCodePoint(std::u16string_view text, std::size_t& i);

}  // namespace teskcore::utility
