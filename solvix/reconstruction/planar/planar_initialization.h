// The homography reconstruction (mode 3) of the planar solve grows from one
// frame pair and then one keyframe at a time. Every camera holds the
// homography from the plane (X, Y, 1), the ray of the reference camera, to
// its normalised image, divided by the mean of its diagonal.
#pragma once

#include <cstdint>
#include <random>

#include <boost/function.hpp>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// The first two cameras from frames a and b, taken in increasing order (i
// first, with its intrinsics): the homography between them, camera i the
// identity and the reference (ref0_index = i, ref1_index none), camera j the
// homography; every correspondence that a per-point correction under it
// leaves within 2 threshold^2 becomes a plane point, the others go to the
// 2D removed-point log (reason 0), which then holds only them. Returns the
// number of plane points, or the homography estimation's negative result
// (or -1 for one whose diagonal vanishes) with the reconstruction untouched.
int twoview_initialization_planar(nview_reconstruction& reconstruction, std::uint64_t a,
                                  std::uint64_t b, const camera_intrinsics& intrinsics_a,
                                  const camera_intrinsics& intrinsics_b,
                                  const track_segment* segments, const track_segment* segments_end,
                                  const observation_cell* grid, std::uint64_t grid_columns,
                                  double threshold, double confidence, std::uint64_t max_trials,
                                  std::uint64_t max_iterations, std::uint32_t log_level,
                                  std::mt19937& rng, const boost::function<void()>& progress);

// Camera k from the homography between the last camera before k (nb) and
// k, chained onto nb's; the tracks of the pair that are neither plane
// points nor logged become plane points when their transfer into k errs by
// less than the threshold, else they are logged with reason 1. Returns the
// number of new points, or the estimation's negative result, or -1 when
// nb's homography cannot be inverted (|det| < 1e-10) or the chained one has
// a vanishing diagonal; the reconstruction is then untouched.
int keyframe_insertion_planar(nview_reconstruction& reconstruction, std::uint64_t k,
                              const track_segment* segments, const track_segment* segments_end,
                              const observation_cell* grid, std::uint64_t grid_columns,
                              const camera_intrinsics& intrinsics, double threshold,
                              std::uint64_t max_trials, double confidence,
                              std::uint64_t max_iterations, std::uint32_t log_level,
                              std::mt19937& rng, const boost::function<void()>& progress);

}  // namespace solvix
