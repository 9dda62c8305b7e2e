// Keyframe cameras of a euclidean reconstruction from its 3D points: one
// between the frames of the initial pair (pose only), and one beyond the
// reconstructed frames (pose, then new points against the nearest earlier
// camera). The pose comes from the calibrated resection.
#pragma once

#include <cstdint>
#include <random>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// The pose of n points (rows of three) observed at n pixels (rows of two):
// RANSAC, then the refinement over all n, outliers included. Writes R
// (row-major) and t and returns 1; -1 when the search fails, -2 when the
// refinement fails (outputs untouched).
int keyframe_reconstruction_calibrated(std::uint64_t n, const double* points,
                                       const double* observations, double f, double cx, double cy,
                                       double a, double* R_out, double* t_out, double threshold,
                                       std::uint64_t max_trials, double confidence,
                                       std::uint64_t max_iterations, std::uint32_t log_level,
                                       std::mt19937& rng, const boost::function<void()>& progress);

// Adds the camera of `frame` (kind 0, the given intrinsics) and the new
// points. Returns their number, or with the reconstruction unchanged -4
// (search failed), -5 (refinement failed), -6 or -7 (triangulator or
// epipole solver set-up failed).
int keyframe_insertion_euclidean(nview_reconstruction& reconstruction, std::uint64_t frame,
                                 const track_segment* segments, const track_segment* segments_end,
                                 const observation_cell* grid, std::uint64_t grid_columns, double f,
                                 double cx, double cy, double a, double threshold,
                                 std::uint64_t max_trials, double confidence,
                                 std::uint64_t max_iterations, std::uint32_t log_level,
                                 std::mt19937& rng, const boost::function<void()>& progress);

}  // namespace solvix
