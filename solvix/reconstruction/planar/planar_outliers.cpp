/*
 * Fits the shared 2D outlier routines to the plane model by handing them callbacks that turn a
 * stored pair (X, Y) into the vector a homography multiplies, or refined parameters back into a
 * pair.
 */
#include "solvix/reconstruction/planar/planar_outliers.h"

#include "solvix/math/log.h"
#include "solvix/reconstruction/outliers_2d.h"

namespace solvix {

namespace {

// Appends the 1 that a 3x3 homography needs: (0.2, -0.1) becomes (0.2, -0.1, 1).
void lift_plane_point(const std::pair<double, double>& p, double* out) {
  out[0] = p.first;
  out[1] = p.second;
  out[2] = 1.0;
}

}  // namespace

std::size_t reject_by_reprojection_planar(const std::uint64_t* tracks,
                                          const std::pair<double, double>* points,
                                          std::size_t count, std::uint32_t* flags,
                                          const track_segment* segments,
                                          const observation_cell* row, std::size_t k,
                                          const camera_intrinsics& intrinsics, const double* H,
                                          double threshold) {
  // Works on a single frame: row must be that frame's row of the grid and H its homography. Points
  // already flagged are passed over, so calls for several frames can share one flags array.
  return reject_by_reprojection_2d(tracks, points, count, flags, segments, row, k, intrinsics, H,
                                   threshold, lift_plane_point);
}

std::size_t remove_outliers_planar(nview_reconstruction& reconstruction,
                                   const track_segment* segments, const observation_cell* grid,
                                   std::uint64_t grid_columns, double threshold) {
  // Uses the same lift as the single-frame test, so both judge a point by the same projection.
  const std::size_t removed = remove_outliers_2d(reconstruction, segments, grid, grid_columns,
                                                 threshold, lift_plane_point);
  log_printf("[Planar] Removed %d outliers through reprojection thresholding\n",
             static_cast<int>(removed));
  return removed;
}

std::size_t reclaim_2d_outliers_planar(nview_reconstruction& reconstruction,
                                       const track_segment* segments,
                                       const observation_cell* grid,
                                       std::uint64_t grid_columns, double threshold,
                                       std::uint64_t max_iterations, std::uint32_t log_level,
                                       const boost::function<void()>& progress) {
  // The refined parameters are already the plane coordinates, so the callback returns them
  // unchanged and ignores its first argument.
  const std::size_t recovered = reclaim_2d_outliers(
      reconstruction, segments, grid, grid_columns, threshold, max_iterations, log_level,
      progress, [](const double*, double x, double y) { return std::pair<double, double>{x, y}; });
  log_printf("[Planar] Recovered %d 2D outliers.\n", static_cast<int>(recovered));
  return recovered;
}

}  // namespace solvix
