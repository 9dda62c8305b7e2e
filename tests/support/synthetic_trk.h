#pragma once

#include <cstdint>
#include <filesystem>

#include "tests/support/track_cell.h"

namespace vistrel::support {

// A feature table of `frames` rows and `points` slots whose coordinates lie
// on the 1/32-pixel grid of the analysis wire, so they cross it exactly.
// Tracks start, continue and end; empty slots are -1; `fourth` varies.
TrackTable MakeGridTrackTable(std::int32_t frames, std::int32_t points, std::uint32_t seed);

// write_trk of MakeGridTrackTable; false when the file cannot be written.
bool WriteGridTrk(const std::filesystem::path& path, std::int32_t frames, std::int32_t points, std::uint32_t seed);

}  // namespace vistrel::support
