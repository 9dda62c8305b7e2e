// Consistency of a euclidean reconstruction's points with its cameras:
// points that reproject badly in some camera go to the 3D removed-point log
// (reason 4), and logged tracks that fit every camera observing them again
// come back.
#pragma once

#include <cstdint>
#include <utility>

#include <boost/function.hpp>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/track_segment.h"
#include "solvix/reconstruction/twoview_rotation.h"

namespace solvix {

// One camera's test over the points whose flag is still 0 and whose track
// observes `frame` (grid_row: that frame's row of the grid): an error of at
// least threshold pixels, or one that is not finite, flags the point and
// logs "Rejected by reprojector error". s scales the focal. Returns the
// number flagged. The sign of the depth is not tested.
std::uint64_t reject_by_reprojection(const std::uint64_t* tracks_first,
                                     const std::uint64_t* tracks_last,
                                     const std::array<double, 3>* points, std::uint32_t* flags,
                                     const track_segment* segments,
                                     const observation_cell* grid_row, std::uint64_t frame,
                                     const camera_intrinsics& intrinsics, double s,
                                     const double* R, const double* t, double threshold);

// Every camera in frame order; a point is logged once, with reason 4.
// Returns (number removed, 0).
std::pair<std::uint64_t, std::uint64_t> remove_outliers_euclidean(
    nview_reconstruction& reconstruction, const track_segment* segments,
    const observation_cell* grid, std::uint64_t grid_columns, double threshold);

// Re-triangulates every logged track from the first and last camera of the
// run of cameras observing it, refines it over all of them and re-admits it
// when every residual is below threshold and its normal matrix is well
// conditioned; its log entry goes. Returns the number re-admitted (0 also
// when a set-up fails). A throwing progress leaves the reconstruction as
// it was.
std::uint64_t reclaim_3d_outliers(nview_reconstruction& reconstruction,
                                  const track_segment* segments, const observation_cell* grid,
                                  std::uint64_t grid_columns, double threshold,
                                  std::uint64_t max_iterations, std::uint32_t log_level,
                                  const boost::function<void()>& progress);

// S += L^T M for row-major L (rows x columns) and M (rows x m_columns).
void add_transposed_product(const double* L, std::uint64_t rows, std::uint64_t columns,
                            const double* M, std::uint64_t m_columns, double* S);

}  // namespace solvix
