// Outlier removal and 2D outlier recovery of the homography reconstruction
// (mode 3): a plane point (X, Y) shows in a camera at its homography times
// (X, Y, 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include <boost/function.hpp>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// Flags (and logs) the unflagged points of frame k's row whose squared
// reprojection error through H is at least threshold^2 (or not finite);
// returns how many it flagged.
std::size_t reject_by_reprojection_planar(const std::uint64_t* tracks,
                                          const std::pair<double, double>* points,
                                          std::size_t count, std::uint32_t* flags,
                                          const track_segment* segments,
                                          const observation_cell* row, std::size_t k,
                                          const camera_intrinsics& intrinsics, const double* H,
                                          double threshold);

// Removes the points that fail in any camera (reason 6) and logs "[Planar]
// Removed %d outliers through reprojection thresholding\n"; returns their
// number.
std::size_t remove_outliers_planar(nview_reconstruction& reconstruction,
                                   const track_segment* segments, const observation_cell* grid,
                                   std::uint64_t grid_columns, double threshold);

// Brings back the logged tracks seen by two or more cameras whose refined
// plane point reprojects within the threshold in all of them; logs
// "[Planar] Recovered %d 2D outliers.\n" and returns their number.
std::size_t reclaim_2d_outliers_planar(nview_reconstruction& reconstruction,
                                       const track_segment* segments,
                                       const observation_cell* grid,
                                       std::uint64_t grid_columns, double threshold,
                                       std::uint64_t max_iterations, std::uint32_t log_level,
                                       const boost::function<void()>& progress);

}  // namespace solvix
