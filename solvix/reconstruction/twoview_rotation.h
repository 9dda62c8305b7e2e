// The start of a tripod solve from one pair of frames: their relative
// rotation (and focal lengths, as the intrinsic mode leaves them open) by
// RANSAC and a two-camera adjustment, then the first two cameras and the
// rays of the tracks the rotation explains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/math/tracking_feature.h"

namespace solvix {

using observation_cell = tracking::tracking_feature<float>;

// rotation maps view-a rays onto view-b rays (row-major). Returns 0, or -1,
// -2, -3 when the RANSAC fit of intrinsic mode 0, 1, 2 failed, -4 when the
// adjustment failed; another mode logs, then throws.
int twoview_computation_rotation(double* rotation, double& focal_a, double& focal_b,
                                 std::uint64_t n, const std::pair<double, double>* points_a,
                                 const std::pair<double, double>* points_b, double cx_a,
                                 double cy_a, double aspect_a, double cx_b, double cy_b,
                                 double aspect_b, std::uint32_t intrinsic_mode, double threshold,
                                 double confidence, std::uint64_t max_trials,
                                 std::uint64_t max_iterations, std::uint32_t log_level,
                                 std::mt19937& rng, const boost::function<void()>& progress);

// Sets the reconstruction to the rotation-only mode with the cameras of the
// two frames (the earlier one the identity) and one ray per correspondence
// within threshold in both views; the others go to the removed-point log
// with reason 0. Returns the number of rays, or the negative result of the
// computation with the reconstruction untouched.
int twoview_initialization_rotation(nview_reconstruction& reconstruction, std::uint64_t frame_a,
                                    std::uint64_t frame_b, double focal_a, double cx_a,
                                    double cy_a, double aspect_a, double focal_b, double cx_b,
                                    double cy_b, double aspect_b, std::uint32_t intrinsic_mode,
                                    const track_segment* segments,
                                    const track_segment* segments_end,
                                    const observation_cell* grid, std::uint64_t grid_columns,
                                    double threshold, double confidence, std::uint64_t max_trials,
                                    std::uint64_t max_iterations, std::uint32_t log_level,
                                    std::mt19937& rng, const boost::function<void()>& progress);

}  // namespace solvix
