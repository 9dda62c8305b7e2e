/*
 * Converts text between the host's UTF-8 and UTF-16. Each conversion runs a loop that takes one
 * code point from the input through NextUtf16 or NextUtf8, which advance the caller's pointer, and
 * then encodes it for the other side. Broken input becomes U+FFFD and the loop goes on. The two
 * functions that fill a caller's buffer check the room for a whole code point plus the NUL before
 * they write, while the string versions simply grow their result.
 */
#include "lumora/host/HostText.h"

#include <cstring>

#include "teskcore/config/Localizer.h"
#include "teskcore/utility/TextConversion.h"

namespace lumora::host {
namespace {

constexpr size_t kReturnMessageBytes = 256;

// Next code point of NUL-terminated UTF-16, advancing `p`; 0 at the end.
char32_t NextUtf16(const uint16_t*& p) {
  const char32_t u = *p;
  if (u == 0) return 0;
  ++p;
  if (u >= 0xD800 && u <= 0xDBFF) {
    // The terminating NUL is no low surrogate, so a high surrogate at the very end fails this test
    // and `p` stays on the NUL.
    if (*p >= 0xDC00 && *p <= 0xDFFF) {
      const char32_t low = *p++;
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    // Only the lone high surrogate is consumed; the unit after it is read afresh by the next call.
    return 0xFFFD;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return 0xFFFD;
  return u;
}

size_t EncodeUtf8(char32_t c, char out[4]) {
  if (c < 0x80) { out[0] = static_cast<char>(c); return 1; }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Decodes one UTF-8 code point from [p, end); malformed bytes give U+FFFD.
char32_t NextUtf8(const unsigned char*& p, const unsigned char* end) {
  const unsigned char b = *p++;
  if (b < 0x80) return b;
  int extra = 0;
  char32_t c = 0;
  if ((b & 0xE0) == 0xC0) { extra = 1; c = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { extra = 2; c = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { extra = 3; c = b & 0x07; }
  else return 0xFFFD;
  for (int i = 0; i < extra; ++i) {
    // The byte that breaks the sequence is not consumed, so E2 41 gives U+FFFD and then 'A'.
    if (p == end || (*p & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (*p++ & 0x3F);
  }
  return c;
}

}  // namespace

size_t Utf16ToHostText(const uint16_t* text, char* destination, size_t capacity) {
  if (destination == nullptr || capacity == 0) return 0;
  size_t written = 0;
  if (text != nullptr) {
    for (const uint16_t* p = text;;) {
      const char32_t c = NextUtf16(p);
      if (c == 0) break;
      char bytes[4];
      const size_t n = EncodeUtf8(c, bytes);
      // With a capacity of 4, two 2-byte characters stop after the first: 2 + 2 + 1 is over 4, so
      // 2 is returned.
      if (written + n + 1 > capacity) break;  // keep room for the NUL
      std::memcpy(destination + written, bytes, n);
      written += n;
    }
  }
  destination[written] = '\0';
  return written;
}

size_t HostMessageToUtf16(const char* message, uint16_t* destination, size_t capacity_units) {
  if (destination == nullptr || capacity_units == 0) return 0;
  size_t length = 0;
  if (message != nullptr) {
    // A message without a NUL in its 256 bytes is taken whole; a null message keeps length 0 and
    // gives an empty string.
    const void* nul = std::memchr(message, 0, kReturnMessageBytes);
    length = nul ? static_cast<const char*>(nul) - message : kReturnMessageBytes;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(message);
  const auto* end = p + length;
  size_t written = 0;
  while (p < end) {
    const char32_t c = NextUtf8(p, end);
    // Code points from 0x10000 up need a surrogate pair, and both units must fit or neither is
    // written.
    const size_t n = c >= 0x10000 ? 2 : 1;
    if (written + n + 1 > capacity_units) break;
    if (n == 2) {
      destination[written++] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
      destination[written++] = static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      destination[written++] = static_cast<uint16_t>(c);
    }
  }
  destination[written] = 0;
  return written;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const char32_t c = NextUtf8(p, end);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string ShownText(const std::string& text) {
  // A key without '=' carries no default text, so it is returned unchanged.
  if (!text.starts_with("$$$/") || text.find('=') == std::string::npos) return text;
  return teskcore::utility::UTF16to8(teskcore::config::Localizer::Get(text));
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  // NextUtf16 stops at a NUL, which c_str() guarantees; a NUL inside the text ends the result
  // there too.
  const auto* p = reinterpret_cast<const uint16_t*>(text.c_str());
  for (;;) {
    const char32_t c = NextUtf16(p);
    if (c == 0) break;
    char bytes[4];
    out.append(bytes, EncodeUtf8(c, bytes));
  }
  return out;
}

}  // namespace lumora::host
