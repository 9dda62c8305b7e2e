// The planar solve: a shot whose tracked points lie on one plane, solved as
// a homography reconstruction over keyframes (start pair, keyframe
// insertions, each followed by a homography bundle adjustment, outlier
// removal and recovery), planar self-calibration, a planar euclidean
// bundle adjustment, the lift to 3D, a general bundle adjustment and the
// non-keyframe pass.
#pragma once

#include <cstdint>
#include <random>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// The frames [first_frame, end_frame); every camera starts from the given
// intrinsics. Returns 0 when the solve completed (mode 0), and also without
// any work for fewer than two frames; -1 when a step failed, the
// reconstruction then as that step left it. Throws std::runtime_error
// "planar_reconstruction(): keyframe_frequency must be at least 1" for a
// zero spacing, before anything is changed. The image size is not used.
int planar_reconstruction(nview_reconstruction& reconstruction, std::uint64_t first_frame,
                          std::uint64_t end_frame, const track_segment* segments,
                          const track_segment* segments_end, const observation_cell* grid,
                          std::uint64_t grid_columns, std::int64_t image_width,
                          std::int64_t image_height, double focal, double cx, double cy,
                          double aspect, std::uint32_t intrinsic_mode,
                          reconstruction_parameters& params, std::mt19937& rng,
                          const boost::function<void()>& progress);

}  // namespace solvix
