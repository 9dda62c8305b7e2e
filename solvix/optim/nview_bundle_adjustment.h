// Bundle adjustment of a whole reconstruction with rejection of the points
// the adjuster cannot use, and the dispatch by reconstruction mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/function.hpp>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"
#include "solvix/math/tracking_feature.h"

namespace solvix::optim {

using observation_grid_entry = tracking::tracking_feature<float>;

// Euclidean reconstruction: the camera at ref0_index held fixed, the one at
// ref1_index free with |t| = 1, all others free; intrinsics as camera_model
// (39, 9 or 7) says. robust_sigma is not used. max_iterations 0 returns 0 at
// once. Returns 0 (points may have been removed, reason 2) or -1 when the
// adjuster failed; the reconstruction is then unchanged.
int nview_bundle_adjustment_euclidean(nview_reconstruction& reconstruction,
                                      const track_segment* segments,
                                      const observation_grid_entry* grid,
                                      std::size_t grid_columns,
                                      const camera_intrinsics& intrinsics,
                                      std::uint32_t camera_model, double robust_sigma,
                                      std::uint64_t max_iterations, std::uint32_t log_level,
                                      const boost::function<void()>& progress);

// Projective reconstruction: the camera at ref0_index fixed, every other
// adjusted in full (11 unknowns) under a Huber residual of threshold sigma;
// intrinsics are neither read nor written. max_iterations 0 means no limit.
int nview_bundle_adjustment_projective(nview_reconstruction& reconstruction,
                                       const track_segment* segments,
                                       const observation_grid_entry* grid,
                                       std::size_t grid_columns, const double* intrinsics,
                                       double sigma, std::uint64_t max_iterations,
                                       std::uint32_t log_level,
                                       const boost::function<void()>& progress);

// By reconstruction mode: 0 euclidean (camera model from intrinsic_mode,
// the mean focal as the shared focal), 2 projective, 1 returns -1. Throws
// std::runtime_error "Unknown reconstruction mode" or "Unknown
// intrinsic_mode".
int nview_bundle_adjustment(nview_reconstruction* reconstruction, const track_segment* segments,
                            const observation_grid_entry* grid, std::uint64_t grid_columns,
                            double cx, double cy, double aspect, std::uint32_t intrinsic_mode,
                            const reconstruction_parameters* parameters,
                            const boost::function<void()>& progress);

}  // namespace solvix::optim
