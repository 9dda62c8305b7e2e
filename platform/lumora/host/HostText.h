// The host's 8-bit text is UTF-8. Conversions honour the caller's capacity,
// never split a code point and always NUL-terminate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumora::host {

// UTF-16 (NUL-terminated) into at most `capacity` bytes, NUL included.
// Unpaired surrogates become U+FFFD. Returns the bytes written before the NUL.
size_t Utf16ToHostText(const uint16_t* text, char* destination, size_t capacity);

// The host's return message (a 256-byte buffer) into at most `capacity_units`
// UTF-16 units, NUL included. Reads to the first NUL and never past 256 bytes.
size_t HostMessageToUtf16(const char* message, uint16_t* destination, size_t capacity_units);

// What the host shows of an effect's 8-bit text (a return message, an info
// line): a localisation key ("$$$/path/Name=default text") as its default
// text, resolved as the core library's localiser does; other text as it is.
std::string ShownText(const std::string& text);

std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace lumora::host
