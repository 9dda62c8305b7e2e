// The planar solve is not built yet. It reports that it is not available,
// leaves the reconstruction untouched and returns -1.
#pragma once

#include <cstdint>
#include <random>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

#define SOLVIX_SOLVE_ARGUMENTS                                                                \
  nview_reconstruction &reconstruction, std::uint64_t first_frame, std::uint64_t end_frame,  \
      const track_segment *segments, const track_segment *segments_end,                       \
      const observation_cell *grid, std::uint64_t grid_columns, std::int64_t image_width,     \
      std::int64_t image_height, double focal, double cx, double cy, double aspect,           \
      std::uint32_t intrinsic_mode, reconstruction_parameters &params, std::mt19937 &rng,     \
      const boost::function<void()> &progress

int planar_reconstruction(SOLVIX_SOLVE_ARGUMENTS);

#undef SOLVIX_SOLVE_ARGUMENTS

}  // namespace solvix
