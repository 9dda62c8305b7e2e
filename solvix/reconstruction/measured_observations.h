// A track table whose grid holds cells that are no measurement: coordinates
// that are not finite (NaN or infinite, from a damaged or hostile track file)
// or that lie far outside the image (no tracker reports a feature thousands
// of pixels off the frame). The entry treats each such cell as missing, here,
// before any solve reads the grid, so that no estimator, optimiser or root
// finder ever meets one: a single cell far off the image can pull a whole
// tripod solve off the truth while every frame still counts as solved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// The image a cell must fall near to count as measured: within a quarter of
// the image's width and height beyond its edges. An image without a positive
// size bounds nothing.
struct image_bounds {
  std::int64_t width = 0;
  std::int64_t height = 0;

  bool holds(double x, double y) const;
};

// The table the solves see instead of the caller's: every segment cut to its
// longest run of measured observations (the earliest of equal runs), runs
// shorter than `min_duration` frames dropped, the rest ordered by first frame.
struct measured_track_table {
  std::vector<track_segment> segments;
  std::vector<std::size_t> caller_track;  // per segment, its position in the caller's table
  std::size_t not_finite = 0;             // cells of the caller's segments dropped, by cause
  std::size_t off_image = 0;
};

// Nullopt when every observation the segments cover is a measurement, which
// leaves the caller's table as it is. The segments must fit the grid.
std::optional<measured_track_table> drop_unmeasured_observations(const track_segment* first,
                                                                 const track_segment* last,
                                                                 const observation_cell* grid,
                                                                 std::uint64_t grid_columns,
                                                                 const image_bounds& image,
                                                                 std::uint64_t min_duration);

// Turns the track indices a solve wrote into `reconstruction` (positions in
// the measured table) back into positions in the caller's table, keeping
// every track vector and removed-point log ascending by track.
void restore_caller_tracks(nview_reconstruction& reconstruction, const std::vector<std::size_t>& caller_track);

}  // namespace solvix
