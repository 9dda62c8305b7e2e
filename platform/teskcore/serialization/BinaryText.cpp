#include "teskcore/serialization/BinaryText.h"

#include <array>
#include <bit>
#include <cstring>

namespace teskcore::utility {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Any character outside the alphabet sets this bit, far above the 24 data bits.
constexpr std::uint32_t kBad = 0x80000000u;

// One table per position in a group of four characters, each sextet already
// shifted to its place in the 24-bit group, so a group decodes with four
// loads and three ORs.
struct DecodeTables {
  std::array<std::array<std::uint32_t, 256>, 4> shifted{};
};

constexpr DecodeTables MakeDecodeTables() {
  DecodeTables tables;
  for (auto& table : tables.shifted) table.fill(kBad);
  for (std::uint32_t value = 0; value < 64; ++value) {
    const auto c = static_cast<unsigned char>(kAlphabet[value]);
    tables.shifted[0][c] = value << 18;
    tables.shifted[1][c] = value << 12;
    tables.shifted[2][c] = value << 6;
    tables.shifted[3][c] = value;
  }
  return tables;
}

constexpr DecodeTables kTables = MakeDecodeTables();

inline std::uint32_t DecodeGroup(const unsigned char* in) {
  return kTables.shifted[0][in[0]] | kTables.shifted[1][in[1]] | kTables.shifted[2][in[2]] |
         kTables.shifted[3][in[3]];
}

inline void StoreBigEndian(std::uint64_t value, std::uint8_t* out) {
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  std::memcpy(out, &value, sizeof value);
}

inline void StoreBigEndian(std::uint32_t value, std::uint8_t* out) {
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
  std::memcpy(out, &value, sizeof value);
}

}  // namespace

std::string EncodeBinaryDataToUTF8String(const void* data, std::size_t size) {
  const auto* in = static_cast<const std::uint8_t*>(data);
  std::string text((size + 2) / 3 * 4, '=');
  char* out = text.data();
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3, out += 4) {
    const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    out[0] = kAlphabet[group >> 18];
    out[1] = kAlphabet[(group >> 12) & 63];
    out[2] = kAlphabet[(group >> 6) & 63];
    out[3] = kAlphabet[group & 63];
  }
  if (const std::size_t rest = size - i; rest > 0) {
    std::uint32_t group = std::uint32_t{in[i]} << 16;
    if (rest == 2) group |= std::uint32_t{in[i + 1]} << 8;
    out[0] = kAlphabet[group >> 18];
    out[1] = kAlphabet[(group >> 12) & 63];
    if (rest == 2) out[2] = kAlphabet[(group >> 6) & 63];
  }
  return text;
}

std::string EncodeBinaryDataToUTF8String(const std::vector<std::uint8_t>& bytes) {
  return EncodeBinaryDataToUTF8String(bytes.data(), bytes.size());
}

bool DecodeBinaryDataFromUTF8String(std::string_view text, std::vector<std::uint8_t>& bytes) {
  const std::size_t length = text.size();
  if (length % 4 != 0) {
    bytes.clear();
    return false;
  }
  if (length == 0) {
    bytes.clear();
    return true;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t padding = in[length - 1] != '=' ? 0 : in[length - 2] != '=' ? 1 : 2;
  const std::size_t size = length / 4 * 3 - padding;
  bytes.resize(size);
  std::uint8_t* out = bytes.data();

  // Every group but the last decodes to three bytes. The wide stores spill
  // into bytes that a later group rewrites: the 8-byte store of a pair only
  // while a full group follows it, the 4-byte store into at most the last
  // group's first byte, which always exists.
  const std::size_t full_groups = length / 4 - 1;
  std::uint32_t bad = 0;
  std::size_t group = 0;
  for (; group + 2 < full_groups; group += 2) {
    const std::uint32_t first = DecodeGroup(in + 4 * group);
    const std::uint32_t second = DecodeGroup(in + 4 * group + 4);
    bad |= first | second;
    StoreBigEndian((std::uint64_t{first} << 40) | (std::uint64_t{second} << 16), out + 3 * group);
  }
  for (; group < full_groups; ++group) {
    const std::uint32_t value = DecodeGroup(in + 4 * group);
    bad |= value;
    StoreBigEndian(value << 8, out + 3 * group);
  }

  const unsigned char* last = in + 4 * full_groups;
  std::uint8_t* tail = out + 3 * full_groups;
  std::uint32_t value;
  if (padding == 0) {
    value = DecodeGroup(last);
  } else {
    value = kTables.shifted[0][last[0]] | kTables.shifted[1][last[1]];
    if (padding == 1) value |= kTables.shifted[2][last[2]];
    // Bits the padding leaves unused must be zero, or two texts would decode
    // to the same bytes.
    if ((value & (padding == 1 ? 0xFFu : 0xFFFFu)) != 0) bad |= kBad;
  }
  bad |= value;
  tail[0] = static_cast<std::uint8_t>(value >> 16);
  if (padding < 2) tail[1] = static_cast<std::uint8_t>(value >> 8);
  if (padding < 1) tail[2] = static_cast<std::uint8_t>(value);

  if ((bad & kBad) != 0) {
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace teskcore::utility
