// The automatic solve type: a few keyframe pairs decide whether the camera
// only turned (tripod), the scene is one plane, or a general 3D solve is
// needed, and that solve runs. Pairs scored here are handed to the 3D solve.
#pragma once

#include <cstdint>
#include <random>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// 3 rotation-only (keyframe_frequency doubled in params first), 2 planar,
// 1 general 3D, -1 for an empty or too short range (reconstruction
// untouched). keyframe_frequency 0 throws std::runtime_error.
int automatic_reconstruction(nview_reconstruction& reconstruction, std::uint64_t first_frame,
                             std::uint64_t end_frame, const track_segment* segments,
                             const track_segment* segments_end, const observation_cell* grid,
                             std::uint64_t grid_columns, std::int64_t image_width,
                             std::int64_t image_height, double focal, double cx, double cy,
                             double aspect, std::uint32_t intrinsic_mode,
                             reconstruction_parameters& params, std::mt19937& rng,
                             const boost::function<void()>& progress);

}  // namespace solvix
