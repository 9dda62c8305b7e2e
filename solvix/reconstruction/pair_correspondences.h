// The correspondences of two frames gathered into buffers of their own.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

struct pair_correspondences {
  std::vector<std::uint64_t> tracks;                 // segment positions, ascending
  std::vector<std::pair<double, double>> points_a;   // pixels in frame a
  std::vector<std::pair<double, double>> points_b;   // pixels in frame b

  std::uint64_t size() const { return tracks.size(); }
  // Interleaved (x, y) doubles, the layout the two-view solvers take.
  const double* xy_a() const { return reinterpret_cast<const double*>(points_a.data()); }
  const double* xy_b() const { return reinterpret_cast<const double*>(points_b.data()); }
};

static_assert(sizeof(std::pair<double, double>) == 2 * sizeof(double));

// Buffers are sized by the segment table, not the grid width, so a table
// with several segments of one column alive at once cannot overrun them.
pair_correspondences gather_pair_correspondences(std::uint64_t frame_a, std::uint64_t frame_b,
                                                 const track_segment* segments,
                                                 const track_segment* segments_end,
                                                 const observation_cell* grid,
                                                 std::uint64_t grid_columns);

}  // namespace solvix
