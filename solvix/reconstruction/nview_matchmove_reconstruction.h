// The one entry of a camera solve: seeds the solve's generator, copies the
// progress callback and dispatches on the solve type.
#pragma once

#include <cstdint>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// algo_mode 0 automatic, 1 general 3D, 2 planar, 3 rotation-only. Returns the
// solve that ran (1, 2, 3; the automatic solve's own result in mode 0), not
// whether it succeeded: the reconstruction's mode tells that. Throws
// std::runtime_error for another algo_mode and, with the reconstruction
// untouched, for a track table that does not fit the grid.
//
// Before any solve runs: an observation that is not finite, or that lies
// outside the image by more than a quarter of its width or height, counts as
// missing (its segment is cut to its longest run of the others; the
// reconstruction's track indices still name the caller's segments; the log
// counts both kinds); with no segment left nothing is
// solved and the result is algo_mode, or -1 in mode 0; the range is cut to
// the frames from the first observation to the last (nothing is solved when
// none of them is in it); and the keyframe spacing is held between 1 and the
// number of frames in the range.
int nview_matchmove_reconstruction(nview_reconstruction* reconstruction,
                                   std::uint64_t first_frame, std::uint64_t end_frame,
                                   const track_segment* segments,
                                   const track_segment* segments_end,
                                   const observation_cell* grid, std::uint64_t grid_columns,
                                   std::int64_t image_width, std::int64_t image_height,
                                   double focal, double cx, double cy, double aspect,
                                   std::uint32_t intrinsic_mode, std::uint32_t algo_mode,
                                   reconstruction_parameters* params,
                                   boost::function<void()> progress);

}  // namespace solvix
