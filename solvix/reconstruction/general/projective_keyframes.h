// Keyframe cameras of a projective reconstruction from its 3D points: one
// between the frames of the initial pair (camera only), and one beyond the
// reconstructed frames (camera, then new points against the nearest camera
// below it). Cameras are estimated in pixels and kept in normalised image
// coordinates, P' = K^-1 P, beside the intrinsics they were estimated with.
#pragma once

#include <cstdint>
#include <random>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// The camera of n points (rows of three) observed at n pixels (rows of
// two): RANSAC, then the Huber refinement over all n. Writes the block and
// vector and returns 1, or returns -1 (outputs untouched) when the search
// or the refinement fails.
int keyframe_reconstruction_projective(std::uint64_t n, const double* points,
                                       const double* observations, double f, double cx, double cy,
                                       double a, double* block_out, double* vector_out,
                                       double threshold, std::uint64_t max_trials,
                                       double confidence, double sigma,
                                       std::uint64_t max_iterations, std::uint32_t log_level,
                                       std::mt19937& rng, const boost::function<void()>& progress);

// Adds the camera of `frame` (kind 0, the given intrinsics) and the new
// points. Returns their number, or with the reconstruction unchanged -4
// (search failed), -5 (refinement failed), -6 or -7 (triangulator or
// epipole solver set-up failed).
int keyframe_insertion_projective(nview_reconstruction& reconstruction, std::uint64_t frame,
                                  const track_segment* segments, const track_segment* segments_end,
                                  const observation_cell* grid, std::uint64_t grid_columns,
                                  double f, double cx, double cy, double a, double threshold,
                                  std::uint64_t max_trials, double confidence, double sigma,
                                  std::uint64_t max_iterations, std::uint32_t log_level,
                                  std::mt19937& rng, const boost::function<void()>& progress);

}  // namespace solvix
