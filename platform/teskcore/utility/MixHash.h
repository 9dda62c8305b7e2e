#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "teskcore/utility/Guid.h"

namespace teskcore::utility {

// Digest state: three mixed words and the number of bytes mixed in so far.
struct HashValue {
  std::uint32_t h0 = 0;
  std::uint32_t h1 = 0;
  std::uint32_t h2 = 0;
  std::uint32_t n = 0;

  // Data1 = h0; Data2, Data3 = high and low half of h1; Data4 = h2 then n,
  // each most significant byte first.
  Guid AsGuid() const;

  friend bool operator==(const HashValue&, const HashValue&) = default;
};

// The digest behind job, tracker, deleted-points and button-state
// identifiers. Each call mixes in one piece; pieces are order sensitive and
// their boundaries count, so callers feed fields one at a time at their own
// widths. The mixing function is fixed: stored identifiers depend on it.
// Not a cryptographic hash.
class MixHash {
 public:
  // n grows by `length` first, then the piece is mixed into the state.
  static void MixInData(HashValue& state, const void* data, std::size_t length);

  void MixInData(const void* data, std::size_t length) { MixInData(value_, data, length); }
  void MixInText(std::string_view text) { MixInData(text.data(), text.size()); }

  // One arithmetic field as its bytes lie in memory (little-endian); a bool
  // is one byte.
  template <class T>
    requires std::is_arithmetic_v<T>
  void MixInValue(T field) {
    MixInData(&field, sizeof field);
  }

  const HashValue& GetValue() const { return value_; }
  Guid AsGuid() const { return value_.AsGuid(); }

 private:
  HashValue value_;
};

}  // namespace teskcore::utility
