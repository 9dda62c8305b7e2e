/*
 * Forwards to the zentari::trk codec under local names, turning paths into strings and handing the
 * results back unchanged.
 */
#pragma once
// The shared TRK codec under the names the tests and tools use.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "server/TrkCodec.h"
#include "tests/support/track_cell.h"

namespace vistrel::support {

inline constexpr std::int32_t kTrkMagic = zentari::trk::kMagic;
inline constexpr std::int32_t kTrkVersion = zentari::trk::kVersion;
// A file takes kTrkHeaderBytes plus kTrkRecordBytes for each cell: 3 frames of 2 slots give 20 + 6
// * 16 = 116 bytes.
inline constexpr std::size_t kTrkHeaderBytes = zentari::trk::kHeaderBytes;
inline constexpr std::size_t kTrkRecordBytes = zentari::trk::kRecordBytes;

using TrkReadResult = zentari::trk::ReadResult;

inline std::vector<std::uint8_t> encode_trk(const TrackTable& table) { return zentari::trk::Encode(table); }
inline TrkReadResult decode_trk(std::span<const std::uint8_t> bytes) { return zentari::trk::Decode(bytes); }
inline bool write_trk(const std::filesystem::path& path, const TrackTable& table) {
  return zentari::trk::WriteFile(path.string(), table);
}
inline TrkReadResult read_trk(const std::filesystem::path& path) { return zentari::trk::ReadFile(path.string()); }

}  // namespace vistrel::support
