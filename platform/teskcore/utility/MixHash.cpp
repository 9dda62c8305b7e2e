#include "teskcore/utility/MixHash.h"

#include <bit>
#include <cstring>

namespace teskcore::utility {
namespace {

static_assert(std::endian::native == std::endian::little, "pieces are read as little-endian words");

constexpr std::uint64_t kP0 = 0xA0761D6478BD642Full;
constexpr std::uint64_t kP1 = 0xE7037ED1A0B428DBull;
constexpr std::uint64_t kP2 = 0x8EBC6AF09C88C6E3ull;

// 64x64 -> 128-bit multiply folded to 64 bits: one multiply per 8 bytes.
inline std::uint64_t Fold(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// x carries the fast-changing mix; y is updated bijectively, so a round whose
// multiply happens to yield zero cannot erase what was mixed in before.
inline void Round(std::uint64_t& x, std::uint64_t& y, std::uint64_t word) {
  const std::uint64_t a = x ^ word;
  x = Fold(a ^ kP0, y ^ kP1);
  y = std::rotl(y ^ a, 29) + kP2;
}

// The 0 to 7 bytes at `bytes` as a little-endian word, read with fixed-size
// loads (a variable-length copy costs more than the rest of a short piece).
// Overlapping loads put the same byte in the same place, so OR joins them.
inline std::uint64_t LoadPartial(const unsigned char* bytes, std::size_t count) {
  if (count >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + count - 4, 4);
    return std::uint64_t{low} | (std::uint64_t{high} << (8 * (count - 4)));
  }
  if (count == 0) return 0;
  return std::uint64_t{bytes[0]} | (std::uint64_t{bytes[count / 2]} << (8 * (count / 2))) |
         (std::uint64_t{bytes[count - 1]} << (8 * (count - 1)));
}

}  // namespace

Guid HashValue::AsGuid() const {
  Guid guid;
  guid.Data1 = h0;
  guid.Data2 = static_cast<std::uint16_t>(h1 >> 16);
  guid.Data3 = static_cast<std::uint16_t>(h1);
  guid.Data4 = {static_cast<std::uint8_t>(h2 >> 24), static_cast<std::uint8_t>(h2 >> 16),
                static_cast<std::uint8_t>(h2 >> 8),  static_cast<std::uint8_t>(h2),
                static_cast<std::uint8_t>(n >> 24),  static_cast<std::uint8_t>(n >> 16),
                static_cast<std::uint8_t>(n >> 8),   static_cast<std::uint8_t>(n)};
  return guid;
}

void MixHash::MixInData(HashValue& state, const void* data, std::size_t length) {
  state.n += static_cast<std::uint32_t>(length);
  const auto* bytes = static_cast<const unsigned char*>(data);

  std::uint64_t x = (std::uint64_t{state.h0} << 32) | state.h1;
  std::uint64_t y = (std::uint64_t{state.h2} << 32) | state.n;
  std::size_t remaining = length;
  while (remaining >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    Round(x, y, word);
    bytes += 8;
    remaining -= 8;
  }
  // The tail word carries its own length, so a piece ending in zero bytes
  // differs from the same piece without them.
  std::uint64_t tail = static_cast<std::uint64_t>(remaining) << 56;
  tail |= LoadPartial(bytes, remaining);
  Round(x, y, tail);

  // x is already a folded product; h2 folds it once more with y so all 96
  // bits depend on every byte.
  state.h0 = static_cast<std::uint32_t>(x >> 32);
  state.h1 = static_cast<std::uint32_t>(x);
  state.h2 = static_cast<std::uint32_t>(Fold(x ^ kP2, y ^ kP0) >> 32);
}

}  // namespace teskcore::utility

