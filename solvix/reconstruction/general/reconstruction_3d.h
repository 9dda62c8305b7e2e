// The general 3D camera solve: keyframes, the best initial pair, a
// calibrated or projective two-view start, keyframes added between, before
// and after it with bundle adjustment, outlier removal and reclaim, a
// self-calibration that makes a projective solve metric, and finally the
// frames between the keyframes.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"
#include "solvix/twoview/initial_pair.h"

namespace solvix {

// Always 0: the outcome is the reconstruction's state (mode 0 with the
// non-keyframes solved, mode 2 when never made metric, unset when no
// reconstruction started). Fewer than two frames or fewer than
// self_calib_cameras leave it untouched; keyframe_frequency 0 throws
// std::runtime_error, the reconstruction untouched.
int reconstruction_3d(nview_reconstruction& reconstruction, std::uint64_t first_frame,
                      std::uint64_t end_frame, const track_segment* segments,
                      const track_segment* segments_end, const observation_cell* grid,
                      std::uint64_t grid_columns, std::int64_t image_width,
                      std::int64_t image_height, double focal, double cx, double cy,
                      double aspect, std::uint32_t intrinsic_mode,
                      reconstruction_parameters& params, std::mt19937& rng,
                      const boost::function<void()>& progress);

// The solve on given keyframes; pairs already in pair_map are not scored
// again and every pair scored is added to it. Always 0.
int nview_keyframe_reconstruction(const std::vector<std::uint64_t>& keyframes,
                                  initial_pair_map& pair_map,
                                  nview_reconstruction& reconstruction, std::uint64_t first_frame,
                                  std::uint64_t end_frame, const track_segment* segments,
                                  const track_segment* segments_end,
                                  const observation_cell* grid, std::uint64_t grid_columns,
                                  std::int64_t image_width, std::int64_t image_height,
                                  double focal, double cx, double cy, double aspect,
                                  std::uint32_t intrinsic_mode, reconstruction_parameters& params,
                                  std::mt19937& rng, const boost::function<void()>& progress);

// Turns the reconstruction round (every translation and point negated)
// when fewer than half the point observations lie in front of their cameras.
void enforce_cheirality(nview_reconstruction& reconstruction, const track_segment* segments);

}  // namespace solvix
