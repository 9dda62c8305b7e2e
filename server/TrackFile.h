#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentari::server {

// A TRK file's table: rows of `points` cells, one per frame from `first`
// to `end` (exclusive).
struct TrackFile {
  struct Cell {
    float x;  // pixels
    float y;
    std::int32_t status;
    std::int32_t fourth;
  };
  std::int32_t first = 0;
  std::int32_t end = 0;
  std::int32_t points = 0;
  std::vector<Cell> cells;

  std::int64_t frames() const { return std::int64_t{end} - first; }
};

// Reads and checks a TRK file: its header (-11, -1, first <= end, points
// >= 0) and its exact size, in 64-bit arithmetic, before the body is read.
// On failure `error` says why, for the job's failure text.
std::optional<TrackFile> ReadTrackFile(const std::string& path, std::string& error);

}  // namespace zentari::server
