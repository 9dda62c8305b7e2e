/*
 * Converts a Guid between its fields, 16 raw bytes and 36-character text. Two byte layouts are in
 * use: GuidToBytes and GuidFromBytes put Data1, Data2 and Data3 least significant byte first,
 * while the text functions and CreateUnique go through helpers that put the most significant byte
 * first. Data4 keeps its order in both. Pairing a function of one layout with one of the other
 * would swap the bytes of the first three fields.
 */
#include "teskcore/utility/Guid.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <ostream>

namespace teskcore::utility {
namespace {

constexpr std::size_t kTextLength = 36;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Accepts both cases, though AsUTF8String writes capitals; -1 marks a character that is not a hex
// digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

// The 16 bytes in text order: Data1, Data2 and Data3 most significant first.
std::array<std::uint8_t, 16> TextOrderBytes(const Guid& guid) {
  std::array<std::uint8_t, 16> bytes{};
  bytes[0] = static_cast<std::uint8_t>(guid.Data1 >> 24);
  bytes[1] = static_cast<std::uint8_t>(guid.Data1 >> 16);
  bytes[2] = static_cast<std::uint8_t>(guid.Data1 >> 8);
  bytes[3] = static_cast<std::uint8_t>(guid.Data1);
  bytes[4] = static_cast<std::uint8_t>(guid.Data2 >> 8);
  bytes[5] = static_cast<std::uint8_t>(guid.Data2);
  bytes[6] = static_cast<std::uint8_t>(guid.Data3 >> 8);
  bytes[7] = static_cast<std::uint8_t>(guid.Data3);
  for (std::size_t i = 0; i < 8; ++i) bytes[8 + i] = guid.Data4[i];
  return bytes;
}

// The inverse of TextOrderBytes: leading bytes 12 34 56 78 (hex) give Data1 0x12345678.
Guid FromTextOrderBytes(const std::array<std::uint8_t, 16>& bytes) {
  Guid guid;
  // Each byte is widened to 32 unsigned bits first; a plain uint8_t would be promoted to int, and
  // 0x80 or more shifted by 24 would reach the sign bit.
  guid.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
               (std::uint32_t{bytes[2]} << 8) | bytes[3];
  guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (std::size_t i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

}  // namespace

Guid Guid::CreateUnique() {
  // One generator per thread, so concurrent calls share no generator state and need no lock.
  thread_local boost::uuids::random_generator generator;
  for (;;) {
    const boost::uuids::uuid id = generator();
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 16; ++i) bytes[i] = id.data[i];
    const Guid guid = FromTextOrderBytes(bytes);
    // A nil id is discarded and another drawn, so the result is never nil.
    if (!guid.IsNil()) return guid;
  }
}

// Data1 0x12345678 gives the bytes 78 56 34 12 on any machine, because the shifts work on values,
// not on memory.
std::array<std::uint8_t, 16> Guid::GuidToBytes() const {
  std::array<std::uint8_t, 16> bytes{};
  bytes[0] = static_cast<std::uint8_t>(Data1);
  bytes[1] = static_cast<std::uint8_t>(Data1 >> 8);
  bytes[2] = static_cast<std::uint8_t>(Data1 >> 16);
  bytes[3] = static_cast<std::uint8_t>(Data1 >> 24);
  bytes[4] = static_cast<std::uint8_t>(Data2);
  bytes[5] = static_cast<std::uint8_t>(Data2 >> 8);
  bytes[6] = static_cast<std::uint8_t>(Data3);
  bytes[7] = static_cast<std::uint8_t>(Data3 >> 8);
  for (std::size_t i = 0; i < 8; ++i) bytes[8 + i] = Data4[i];
  return bytes;
}

Guid Guid::GuidFromBytes(std::span<const std::uint8_t, 16> bytes) {
  Guid guid;
  guid.Data1 = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
               (std::uint32_t{bytes[3]} << 24);
  guid.Data2 = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
  guid.Data3 = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
  for (std::size_t i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

std::string Guid::AsUTF8String() const {
  const auto bytes = TextOrderBytes(*this);
  std::string text;
  text.reserve(kTextLength);
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHexDigits[bytes[i] >> 4]);
    text.push_back(kHexDigits[bytes[i] & 0x0F]);
  }
  return text;
}

// Rejected text gives a default Guid, not an exception. Characters after the 36th are ignored, so
// a longer string with a valid beginning still parses, while a leading brace or space is refused.
Guid Guid::StringToGUID(const char* text, std::size_t length) {
  if (text == nullptr || length < kTextLength) return Guid{};
  std::array<std::uint8_t, 16> bytes{};
  std::size_t nibble = 0;
  // Each character is checked before the next one is read, so a NUL inside
  // the first 36 characters ends the scan without touching what follows it.
  for (std::size_t i = 0; i < kTextLength; ++i) {
    const char c = text[i];
    if (c == '\0') return Guid{};
    if (IsHyphenPosition(i)) {
      if (c != '-') return Guid{};
      continue;
    }
    const int value = HexValue(c);
    if (value < 0) return Guid{};
    // Even digits fill the high half of a byte, odd ones the low half: for "3F", 3 is stored as
    // 0x30 and 15 then makes it 0x3F. nibble counts digits only, so hyphens do not upset the
    // pairing.
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (value << (nibble % 2 == 0 ? 4 : 0)));
    ++nibble;
  }
  return FromTextOrderBytes(bytes);
}

std::ostream& operator<<(std::ostream& out, const Guid& guid) { return out << guid.AsUTF8String(); }

}  // namespace teskcore::utility
