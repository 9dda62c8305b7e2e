// How well a reconstruction explains its tracks: the mean and the largest
// pixel distance between each 3D point's projection and its observation,
// over every camera whose frame lies in the point's segment.
#pragma once

#include <cstdint>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/math/tracking_feature.h"

namespace solvix {

struct reprojection_statistics {
  std::uint64_t count = 0;  // observations measured
  double mean = 0.0;        // pixels; NaN when count is 0
  double maximum = 0.0;     // pixels; 0 when count is 0
};

// Cameras are walked in frame order, points in storage order; a segment's end
// frame is exclusive. grid: frame-major rows of `columns` cells.
void reprojection_error_statistics(reprojection_statistics& out,
                                   const nview_reconstruction& reconstruction,
                                   const track_segment* segments,
                                   const tracking::tracking_feature<float>* grid,
                                   std::uint64_t columns);

// The same numbers for the Solver, which keeps no count.
void compute_reprojection_errors(const nview_reconstruction& reconstruction,
                                 const track_segment* segments,
                                 const tracking::tracking_feature<float>* grid,
                                 std::uint64_t columns, double& mean, double& maximum);

}  // namespace solvix
