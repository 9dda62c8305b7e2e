// Frames between the keyframes of a tripod solve, and the final form of its
// result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// Gives every frame between two consecutive cameras a camera of its own.
void nonkeyframe_reconstruction_rotation(nview_reconstruction& reconstruction,
                                         const track_segment* segments,
                                         const observation_cell* grid,
                                         std::uint64_t grid_columns, double cx, double cy,
                                         double aspect, std::uint32_t intrinsic_mode,
                                         const reconstruction_parameters& params,
                                         const boost::function<void()>& progress);

// Camera of frame k between the cameras of a and b, from the records (5
// doubles: ray direction, then the pixel in frame k, filled here) of the
// 2D points `indices`. 0 when a camera was inserted, -1 when the resection
// failed. Too few points keep the interpolated start (and, in mode 2, the
// interpolated focal).
int nonkeyframe_insertion_rotation(nview_reconstruction& reconstruction, std::size_t a,
                                   std::size_t b, std::size_t k, double cx, double cy,
                                   double aspect, std::uint32_t intrinsic_mode,
                                   const std::size_t* indices_first,
                                   const std::size_t* indices_last, double* records,
                                   const track_segment* segments, const observation_cell* grid,
                                   std::uint64_t grid_columns, double robust_sigma,
                                   std::uint64_t max_iterations, std::uint32_t log_level,
                                   const boost::function<void()>& progress);

// The longest run of consecutive frame keys, the earliest on a tie.
std::pair<camera_map::iterator, camera_map::iterator> consecutive_camera_run(
    camera_map::iterator first, camera_map::iterator last);

// Zero translations, unit 3D points from the rays, the 3D removed-point log
// a copy of the 2D one.
void finalize_rotation_reconstruction(nview_reconstruction& reconstruction);

}  // namespace solvix
