// Whole-reconstruction refinement of a tripod solve and its outlier
// handling: one rotation bundle adjustment, removal of rays that reproject
// badly in any camera, re-admission of removed tracks that now fit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"
#include "solvix/optim/point_direction_problem.h"
#include "solvix/reconstruction/outliers_2d.h"
#include "solvix/reconstruction/rotation_resection.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// Direction of the ray (elevation e, azimuth a).
inline void angles_to_direction(double e, double a, double* d) {
  const double ce = std::cos(e);
  d[0] = ce * std::cos(a);
  d[1] = ce * std::sin(a);
  d[2] = std::sin(e);
}

// Adjusts every camera (the one at ref0_index held) and every ray; removes
// the rays the adjuster found bad (reason 2). 0 when done or nothing to do,
// -1 when the adjuster failed, the reconstruction then unchanged.
int nview_bundle_adjustment_rotation(nview_reconstruction& reconstruction,
                                     const track_segment* segments, const observation_cell* grid,
                                     std::uint64_t grid_columns, std::uint32_t intrinsic_mode,
                                     std::uint64_t max_iterations, std::uint32_t log_level,
                                     const boost::function<void()>& progress);

// Adjustment, removal, reclaiming and, when many came back, a second
// adjustment. 0, or -1 when an adjustment failed.
int multiview_bundle_adjustment_rotation(nview_reconstruction& reconstruction,
                                         const track_segment* segments,
                                         const observation_cell* grid,
                                         std::uint64_t grid_columns,
                                         std::uint32_t intrinsic_mode,
                                         const reconstruction_parameters& params,
                                         const boost::function<void()>& progress);

// Flags (and logs) the unflagged rays of frame f's row whose reprojection
// error is at least threshold; returns how many it flagged.
std::size_t reject_by_reprojection_rotation(const std::uint64_t* tracks,
                                            const std::pair<double, double>* points,
                                            std::size_t count, std::uint32_t* flags,
                                            const track_segment* segments,
                                            const observation_cell* row, std::size_t frame,
                                            const camera_intrinsics& intrinsics,
                                            const double* rotation, double threshold);

// Removes the rays that fail in any camera (reason 6); returns their number.
std::size_t remove_outliers_rotation(nview_reconstruction& reconstruction,
                                     const track_segment* segments, const observation_cell* grid,
                                     std::uint64_t grid_columns, double threshold);

// Re-admits removed tracks seen by two or more cameras whose refined ray
// reprojects within threshold everywhere; returns their number.
std::size_t reclaim_2d_outliers_rotation(nview_reconstruction& reconstruction,
                                         const track_segment* segments,
                                         const observation_cell* grid,
                                         std::uint64_t grid_columns, double threshold,
                                         std::uint64_t max_iterations, std::uint32_t log_level,
                                         const boost::function<void()>& progress);

// Stable in-place removal of the elements whose parallel flag equals value.
std::uint64_t* remove_by_flag(std::uint64_t* first, std::uint64_t* last,
                              const std::uint32_t* flags, std::uint32_t value);

}  // namespace solvix
