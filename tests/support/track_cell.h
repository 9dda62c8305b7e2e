#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace vistrel::support {

// One cell of the per-frame feature table, laid out as the tracker's
// tracking_feature<float> so tables convert by copy.
struct TrackCell {
  float x = 0.0f;  // pixels
  float y = 0.0f;
  std::int32_t status = kEmpty;
  std::int32_t fourth = 0;

  static constexpr std::int32_t kStart = 1;     // a track starts in this slot here
  static constexpr std::int32_t kContinue = 0;  // the slot's track goes on
  static constexpr std::int32_t kEmpty = -1;    // no track in this slot
};
static_assert(sizeof(TrackCell) == 16 && std::is_standard_layout_v<TrackCell>);
static_assert(offsetof(TrackCell, y) == 4 && offsetof(TrackCell, status) == 8 &&
              offsetof(TrackCell, fourth) == 12);

// A feature table as a TRK file holds it: rows of `points` cells, one row per
// frame from first_frame to end_frame (exclusive).
struct TrackTable {
  std::int32_t first_frame = 0;
  std::int32_t end_frame = 0;
  std::int32_t points = 0;
  std::vector<TrackCell> cells;

  std::int64_t frames() const { return std::int64_t{end_frame} - first_frame; }
  const TrackCell& at(std::int64_t row, std::int64_t slot) const { return cells[row * points + slot]; }
};

}  // namespace vistrel::support
