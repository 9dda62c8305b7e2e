// The tripod-pan (rotation-only) camera solve: keyframes, the initial pair,
// the keyframes between and outside it with bundle adjustment, the frames in
// between, and the result as cameras with zero translation and unit rays.
#pragma once

#include <cstddef>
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

// 0 for fewer than two frames; otherwise the driver's result. A failed
// adjustment leaves the mode unset so that the caller sees the failure.
// keyframe_frequency 0 throws std::runtime_error, the reconstruction untouched.
int rotation_reconstruction(nview_reconstruction& reconstruction, std::uint64_t first_frame,
                            std::uint64_t end_frame, const track_segment* segments,
                            const track_segment* segments_end, const observation_cell* grid,
                            std::uint64_t grid_columns, std::int64_t image_width,
                            std::int64_t image_height, double focal, double cx, double cy,
                            double aspect, std::uint32_t intrinsic_mode,
                            reconstruction_parameters& params, std::mt19937& rng,
                            const boost::function<void()>& progress);

// 0 when it ran to the end or found no initial pair, -1 when the two-view
// start or the adjustment after the between keyframes failed, -2 when an
// adjustment after an outer keyframe failed. Pairs already in `candidates`
// are not evaluated again.
int rotation_keyframe_reconstruction(const std::vector<std::uint64_t>& keyframe_indices,
                                     initial_pair_map& candidates,
                                     nview_reconstruction& reconstruction,
                                     std::uint64_t first_frame, std::uint64_t end_frame,
                                     const track_segment* segments,
                                     const track_segment* segments_end,
                                     const observation_cell* grid, std::uint64_t grid_columns,
                                     double focal, double cx, double cy, double aspect,
                                     std::uint32_t intrinsic_mode,
                                     const reconstruction_parameters& params, std::mt19937& rng,
                                     const boost::function<void()>& progress);

// Keyframes from first_frame every `frequency` frames, end_frame - 1 last:
// build_keyframe_indices with an integer step.
std::vector<std::uint64_t> rotation_keyframe_indices(std::uint64_t first_frame,
                                                     std::uint64_t end_frame,
                                                     std::uint64_t frequency);

}  // namespace solvix
