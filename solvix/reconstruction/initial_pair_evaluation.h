// Scores of candidate initial pairs: the general evaluation (inliers of a
// two-view reconstruction, their distance from one homography and, on
// request, how well a pure rotation explains the pair) and the rotation-only
// score of the tripod solve.
#pragma once

#include <cstdint>
#include <random>

#include <boost/function.hpp>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_planar.h"
#include "solvix/reconstruction/twoview_reconstruction.h"
#include "solvix/reconstruction/twoview_rotation.h"
#include "solvix/twoview/initial_pair.h"

namespace solvix {

// intrinsic_mode 0 runs the calibrated reconstruction, any other the
// projective one (and passes the mode to the rotation fit). Scores, never
// an error:
//   fewer than min_points correspondences    {n, -1, -1, -1, -1}
//   reconstruction failed or no inlier       {n, -2, -2, -2, -2}
//   planar fit failed                        {n_in, -2, -2, -2, -2}
//   test_rotation false                      {n_in, planar, -5, median, -3}
//   rotation fit failed with c               {n_in, planar, c - 5, median, -6}
//   otherwise                                {n_in, planar, rotation, median, displacement}
// with the 0.8 and 0.5 quantiles of the inliers' planar error, the 0.8
// quantile of their rotation error and of the displacement of every
// correspondence within outlier_threshold of the rotation in both views (0
// when there is none). Stages draw from rng in the order reconstruction,
// planar fit, rotation fit.
pair_score evaluate_initial_pair(
    std::uint64_t frame_a, std::uint64_t frame_b, std::uint32_t intrinsic_mode,
    const camera_intrinsics& view_a, const camera_intrinsics& view_b,
    const track_segment* segments, const track_segment* segments_end,
    const observation_cell* grid, std::uint64_t grid_columns, bool test_rotation,
    double ransac_threshold, double confidence, std::uint64_t max_trials,
    double outlier_threshold, std::uint64_t max_iterations, std::uint64_t max_cycles,
    std::uint32_t log_level, std::uint64_t min_points, std::mt19937& rng,
    const boost::function<void()>& progress);

namespace detail {

// The fits the evaluations run, replaceable by tests and benchmarks.
struct pair_eval_stages {
  decltype(&twoview_reconstruction_calibrated) calibrated = twoview_reconstruction_calibrated;
  decltype(&twoview_reconstruction_projective) projective = twoview_reconstruction_projective;
  decltype(&twoview_computation_planar) planar = twoview_computation_planar;
  decltype(&twoview_computation_rotation) rotation = twoview_computation_rotation;
};

pair_score evaluate_initial_pair_with(
    const pair_eval_stages& stages, std::uint64_t frame_a, std::uint64_t frame_b,
    std::uint32_t intrinsic_mode, const camera_intrinsics& view_a,
    const camera_intrinsics& view_b, const track_segment* segments,
    const track_segment* segments_end, const observation_cell* grid,
    std::uint64_t grid_columns, bool test_rotation, double ransac_threshold, double confidence,
    std::uint64_t max_trials, double outlier_threshold, std::uint64_t max_iterations,
    std::uint64_t max_cycles, std::uint32_t log_level, std::uint64_t min_points,
    std::mt19937& rng, const boost::function<void()>& progress);

pair_score rotation_pair_initialization_with(
    const pair_eval_stages& stages, std::uint64_t frame_a, std::uint64_t frame_b,
    std::uint32_t intrinsic_mode, const camera_intrinsics& view_a,
    const camera_intrinsics& view_b, const track_segment* segments,
    const track_segment* segments_end, const observation_cell* grid,
    std::uint64_t grid_columns, double ransac_threshold, double confidence,
    std::uint64_t max_trials, double outlier_threshold, std::uint64_t max_iterations,
    std::uint32_t log_level, std::uint64_t min_points, std::mt19937& rng,
    const boost::function<void()>& progress);

}  // namespace detail
}  // namespace solvix
