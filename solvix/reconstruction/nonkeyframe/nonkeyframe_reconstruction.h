// Completion of a euclidean keyframe reconstruction: cameras for the frames
// between the keyframes (first every step-th as opt-keyframes when the
// cameras are few, then all), each resected from a pose interpolated
// between its two bracketing cameras; the points cleaned after each round;
// the longest gap-free run of cameras kept; new points triangulated from
// the new cameras; bundle adjustments after each round.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// The whole pass over the frames [first_frame, end_frame). The cameras' own
// focal lengths are used throughout; `focal` is accepted and not read.
void nonkeyframe_reconstruction(nview_reconstruction& reconstruction, std::uint64_t first_frame,
                                std::uint64_t end_frame, const track_segment* segments,
                                const track_segment* segments_end, const observation_cell* grid,
                                std::uint64_t grid_columns, double focal, double cx, double cy,
                                double aspect, std::uint32_t intrinsic_mode,
                                const reconstruction_parameters& params,
                                const boost::function<void()>& progress);

// For each pair of cameras neighbouring at entry, tries a camera at every
// step-th frame between them (step at least 1).
void nonkeyframe_insertion_pass(nview_reconstruction& reconstruction,
                                const track_segment* segments, const observation_cell* grid,
                                std::uint64_t grid_columns, double cx, double cy, double aspect,
                                std::uint32_t intrinsic_mode, std::uint64_t step,
                                const reconstruction_parameters& params,
                                const boost::function<void()>& progress);

// Camera of frame f between the cameras of k0 and k1 from the 3D points
// [indices_first, indices_last) and their records (5 doubles each: X, Y, Z,
// then u, v, which are filled here from frame f's grid row). 0 when a
// camera (kind 1) was inserted at f, -1 when the resection failed. A missing
// k0 or k1 camera throws std::runtime_error "nonkeyframe_insertion_euclidean()".
int nonkeyframe_insertion_euclidean(nview_reconstruction& reconstruction, std::size_t k0,
                                    std::size_t k1, std::size_t f, double cx, double cy,
                                    double aspect, std::uint32_t intrinsic_mode,
                                    const std::size_t* indices_first,
                                    const std::size_t* indices_last, double* records,
                                    const track_segment* segments, const observation_cell* grid,
                                    std::uint64_t grid_columns, double robust_sigma,
                                    std::uint64_t max_iterations, std::uint32_t log_level,
                                    const boost::function<void()>& progress);

}  // namespace solvix
