// Score of one keyframe pair for the initial-pair search of a tripod solve:
// a pure rotation is fitted, every correspondence corrected under its image
// homography, and the error and image displacement of those it explains are
// summarised by their 0.8 quantiles.
#pragma once

#include <cstdint>
#include <random>

#include <boost/function.hpp>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"
#include "solvix/twoview/initial_pair.h"

namespace solvix {

// {n, -1, -1, -1, -1} with fewer than min_points correspondences;
// {n, -2, c - 5, -2, -2} when the rotation fit fails with c; {n, -3, -1, -3,
// -1} when no correspondence is explained; else {n, -3, error, -3,
// displacement}.
pair_score rotation_pair_initialization(
    std::uint64_t frame_a, std::uint64_t frame_b, std::uint32_t intrinsic_mode,
    const camera_intrinsics& view_a, const camera_intrinsics& view_b,
    const track_segment* segments, const track_segment* segments_end,
    const observation_cell* grid, std::uint64_t grid_columns, double ransac_threshold,
    double confidence, std::uint64_t max_trials, double outlier_threshold,
    std::uint64_t max_iterations, std::uint32_t log_level, std::uint64_t min_points,
    std::mt19937& rng, const boost::function<void()>& progress);

}  // namespace solvix
