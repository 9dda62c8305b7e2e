#pragma once

#include <type_traits>

namespace teskcore::utility {

// A set of bit flags kept in an unsigned integer, e.g. the modifier keys of a
// pointer event as Flags<unsigned char>.
template <class T>
  requires std::is_unsigned_v<T>
class Flags {
 public:
  constexpr Flags() = default;
  constexpr explicit Flags(T bits) : bits_(bits) {}

  constexpr T Value() const { return bits_; }
  constexpr bool IsEmpty() const { return bits_ == 0; }
  // True when every bit of `mask` is set.
  constexpr bool Has(T mask) const { return (bits_ & mask) == mask; }
  constexpr bool HasAny(T mask) const { return (bits_ & mask) != 0; }

  constexpr Flags& Set(T mask) {
    bits_ = static_cast<T>(bits_ | mask);
    return *this;
  }
  constexpr Flags& Clear(T mask) {
    bits_ = static_cast<T>(bits_ & ~mask);
    return *this;
  }
  // The same set with the bits of `mask` cleared.
  constexpr Flags Without(T mask) const { return Flags(static_cast<T>(bits_ & ~mask)); }

  friend constexpr Flags operator|(Flags a, Flags b) { return Flags(static_cast<T>(a.bits_ | b.bits_)); }
  friend constexpr Flags operator&(Flags a, Flags b) { return Flags(static_cast<T>(a.bits_ & b.bits_)); }
  friend constexpr bool operator==(Flags, Flags) = default;

 private:
  T bits_ = 0;
};

}  // namespace teskcore::utility
