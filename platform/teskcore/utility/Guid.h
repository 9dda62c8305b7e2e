#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

namespace teskcore::utility {

// A 16-byte identifier in the Windows GUID layout. All zero is the nil GUID,
// which the system uses for "none yet".
struct Guid {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};

  // A fresh random identifier; never the nil GUID.
  static Guid CreateUnique();

  // Memory order of the Windows layout: Data1, Data2 and Data3 little-endian,
  // then Data4 as it stands.
  std::array<std::uint8_t, 16> GuidToBytes() const;
  static Guid GuidFromBytes(std::span<const std::uint8_t, 16> bytes);

  // 36 characters, upper-case hexadecimal, 8-4-4-4-12 with hyphens.
  std::string AsUTF8String() const;

  // Parses the 8-4-4-4-12 form in either case from at most `length` bytes of
  // `text`, stopping early at a NUL. Text that is shorter than 36 characters,
  // misplaces a hyphen or holds a non-hex digit gives the nil GUID. Only the
  // first 36 characters are looked at.
  static Guid StringToGUID(const char* text, std::size_t length);

  bool IsNil() const { return *this == Guid{}; }

  friend bool operator==(const Guid&, const Guid&) = default;
  friend auto operator<=>(const Guid&, const Guid&) = default;
};

// Streams the AsUTF8String form, as trace lines show identifiers.
std::ostream& operator<<(std::ostream& out, const Guid& guid);

}  // namespace teskcore::utility
