// A track table whose grid holds observations that are not finite (NaN or
// infinite coordinates, from a damaged or hostile track file): the entry
// treats each such observation as missing, here, before any solve reads the
// grid, so that no estimator, optimiser or root finder ever meets one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// The table the solves see instead of the caller's: every segment cut to its
// longest run of finite observations (the earliest of equal runs), runs
// shorter than `min_duration` frames dropped, the rest ordered by first frame.
struct finite_track_table {
  std::vector<track_segment> segments;
  std::vector<std::size_t> caller_track;  // per segment, its position in the caller's table
};

// Nullopt when every observation the segments cover is finite, which leaves
// the caller's table as it is. The segments must fit the grid.
std::optional<finite_track_table> drop_non_finite_observations(const track_segment* first,
                                                               const track_segment* last,
                                                               const observation_cell* grid,
                                                               std::uint64_t grid_columns,
                                                               std::uint64_t min_duration);

// Turns the track indices a solve wrote into `reconstruction` (positions in
// the finite table) back into positions in the caller's table, keeping every
// track vector and removed-point log ascending by track.
void restore_caller_tracks(nview_reconstruction& reconstruction, const std::vector<std::size_t>& caller_track);

}  // namespace solvix
