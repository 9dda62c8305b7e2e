// Keyframes of a tripod solve after its initial pair: those between the two
// pair cameras (interpolated, then resected) and those outside the
// reconstructed range (matched with the nearest camera).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// Camera of frame k between the cameras of frames a and b from n known ray
// directions (n x 3) and their pixels in frame k (n x 2). Writes the
// rotation and the focal (the known or shared one, or in mode 2 the refined
// one). Returns 0, or -1 when the resection fails (rotation untouched, focal
// the start value). A missing pair camera throws "keyframe_reconstruction_rotation()".
int keyframe_reconstruction_rotation(const nview_reconstruction& reconstruction, std::size_t a,
                                     std::size_t b, std::size_t k, double* rotation,
                                     double& focal, double cx, double cy, double aspect,
                                     std::uint32_t intrinsic_mode, std::size_t n,
                                     const double* directions, const double* observations,
                                     double robust_sigma, std::size_t max_iterations,
                                     std::uint32_t log_level,
                                     const boost::function<void()>& progress);

// Adds a camera for `frame` outside the reconstructed range, and rays for the
// tracks it shares with the nearest camera that the reconstruction does not
// hold yet (or a removal with reason 1 when they reproject badly). Returns
// the number of new rays, -1 when RANSAC found no rotation, -2 when the pair
// adjustment failed (reconstruction unchanged in both cases).
int keyframe_insertion_rotation(nview_reconstruction& reconstruction, std::uint64_t frame,
                                const track_segment* segments, const track_segment* segments_end,
                                const observation_cell* grid, std::uint64_t grid_columns,
                                double focal, double cx, double cy, double aspect,
                                std::uint32_t intrinsic_mode, double threshold,
                                std::uint64_t max_trials, double confidence,
                                std::uint64_t max_iterations, std::uint32_t log_level,
                                std::mt19937& rng, const boost::function<void()>& progress);

}  // namespace solvix
