// The header of an instance's sequence-data handle: 24 bytes, little-endian,
// then the payload. A handle is payload + 31 bytes long, never under 32.
// A live handle holds the state's address and no payload anybody reads; a
// flattened one holds the saved state and no address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vistrel {

inline constexpr std::uint32_t kSavedStateVersion = 24;
inline constexpr std::uint32_t kOldestSavedStateVersion = 3;

struct EffectSequenceData {
  std::uint32_t formatVersion;  // compared as signed
  std::uint8_t isFlat;          // 1: the payload is valid
  std::uint8_t isUncompressed;  // 1: the payload is the plain body
  std::uint8_t reserved[2];
  std::uint64_t state;       // live: the VistrelState's address
  std::uint64_t dataLength;  // payload bytes
};
static_assert(sizeof(EffectSequenceData) == 24);
static_assert(offsetof(EffectSequenceData, state) == 8 && offsetof(EffectSequenceData, dataLength) == 16);

// The address of the state a handle holds: only a live handle holds one; a
// flattened handle's word is data.
inline std::uint64_t LiveStateAddress(const EffectSequenceData& header) {
  return header.isFlat == 0 ? header.state : 0;
}

inline constexpr std::size_t kSequenceHeaderSize = sizeof(EffectSequenceData);
inline constexpr std::size_t kSequenceHandleSlack = 31;     // bytes allocated beyond the payload
inline constexpr std::size_t kSequenceHandleMinimum = 32;

}  // namespace vistrel
