// The planar euclidean reconstruction (mode 4, left by planar
// self-calibration): its bundle adjustment and its lift to a general 3D
// reconstruction (mode 0). The ground is the plane n.P = 1 in the reference
// camera's frame; a plane point (X, Y) is the ray (X, Y, 1) of that camera.
#pragma once

#include <cstdint>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// Refines every camera's pose (the reference's held) and, by intrinsic_mode
// (0 none, 1 one shared focal, 2 a focal per camera), its focal length,
// every plane point and the normal; the points the adjuster excludes are
// logged ("Rejected by SBA: %d\n") and removed with reason 2. 0 on success
// or without cameras; -1 when the adjuster fails, nothing written then.
// Another intrinsic mode throws std::runtime_error
// "nview_bundle_adjustment_planar(): unknown intrinsic_mode".
int nview_bundle_adjustment_planar(nview_reconstruction& reconstruction,
                                   const track_segment* segments, const observation_cell* grid,
                                   std::uint64_t grid_columns, std::uint32_t intrinsic_mode,
                                   std::uint64_t max_iterations, std::uint32_t log_level,
                                   const boost::function<void()>& progress);

// Fixes the scale by the end camera farther from the reference (the first
// when the reference is in the second half of the cameras, else the last),
// whose translation gets length 1, lifts every plane point into the first
// camera at or after its track's first frame, drops those behind it (or
// without such a camera, or at no finite depth) with reason 9, moves the 2D
// removed-point log to the 3D one and sets mode 0 and ref1_index. Returns
// the number dropped, or -1 with nothing changed when that camera's
// translation has no length (|t| <= 1e-12 or not finite) or the reference
// camera is missing.
std::int64_t convert_planar_to_3d(nview_reconstruction& reconstruction,
                                  const track_segment* segments);

}  // namespace solvix
