// The homography bundle adjustment of a planar reconstruction (mode 3):
// every camera's homography (the one at ref0_index held) and every plane
// point refined together; the points the adjuster finds bad are removed.
#pragma once

#include <cstdint>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// 0 on success: every camera's homography written back divided by the mean
// of its diagonal, the points written back, the bad ones logged ("Rejected
// by SBA: %d\n") and removed with reason 2. -1 when the adjuster failed or
// a normalised homography has a determinant below 1e-10 (or is not
// finite, or has a vanishing diagonal): nothing is changed then. Without
// cameras it returns 0 at once.
int nview_bundle_adjustment_homography(nview_reconstruction& reconstruction,
                                       const track_segment* segments,
                                       const observation_cell* grid, std::uint64_t grid_columns,
                                       std::uint64_t max_iterations, std::uint32_t log_level,
                                       const boost::function<void()>& progress);

// Divides h (row-major) by the mean of its diagonal; false, h unchanged,
// when that mean vanishes against the entries or the result is not finite.
bool normalise_homography(double* h);

// det of a row-major 3x3.
double determinant3(const double* m);

}  // namespace solvix
