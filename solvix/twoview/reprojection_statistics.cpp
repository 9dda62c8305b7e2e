/*
 * Measures how far, in pixels, the reconstructed points project from their tracked positions. The
 * first function visits each camera and point, skips pairs where the track was not observed, and
 * gathers count, mean and maximum. The second is a thin wrapper that passes on the mean and
 * maximum but not the count.
 */
#include "solvix/twoview/reprojection_statistics.h"

#include <cmath>

namespace solvix {

void reprojection_error_statistics(reprojection_statistics& out,
                                   const nview_reconstruction& reconstruction,
                                   const track_segment* segments,
                                   const tracking::tracking_feature<float>* grid,
                                   std::uint64_t columns) {
  double sum = 0.0, maximum = 0.0;
  std::uint64_t count = 0;
  const std::size_t points = reconstruction.points3d.size();
  for (const auto& [frame_key, camera] : reconstruction.cameras) {
    const std::int32_t frame = static_cast<std::int32_t>(frame_key);
    const double* R = camera.rotation.data();
    const double* t = camera.translation.data();
    for (std::size_t k = 0; k < points; ++k) {
      // points3d_tracks runs parallel to points3d: index k gives both the position and the track
      // it came from.
      const track_segment& s = segments[reconstruction.points3d_tracks[k]];
      if (!s.observes(frame)) continue;
      const auto& X = reconstruction.points3d[k];
      // (u, v, w) is the point in camera coordinates, R X + t with R read row by row.
      const double u = R[0] * X[0] + R[1] * X[1] + R[2] * X[2] + t[0];
      const double v = R[3] * X[0] + R[4] * X[1] + R[5] * X[2] + t[1];
      const double w = R[6] * X[0] + R[7] * X[1] + R[8] * X[2] + t[2];
      // With focal 1000, u = 0.2, w = 2 and cx = 640 this gives 100 + 640 = 740.
      const double px = camera.focal * u / w + camera.cx;
      const double py = camera.focal * camera.aspect * v / w + camera.cy;
      // The grid has one row of `columns` cells per frame, so with 100 columns, frame 3 and column
      // 5 give cell 305.
      const auto& cell = grid[static_cast<std::uint64_t>(frame) * columns +
                              static_cast<std::uint64_t>(s.column)];
      const double dx = static_cast<double>(cell.x) - px;
      const double dy = static_cast<double>(cell.y) - py;
      const double error = std::sqrt(dx * dx + dy * dy);
      sum += error;
      if (error > maximum) maximum = error;
      ++count;
    }
  }
  out.count = count;
  // 0/0 stays NaN: the results label shows no average rather than 0.00.
  out.mean = sum / static_cast<double>(count);
  // With no observation the maximum is 0 while the mean is NaN, so the maximum alone cannot show
  // that nothing was measured.
  out.maximum = maximum;
}

void compute_reprojection_errors(const nview_reconstruction& reconstruction,
                                 const track_segment* segments,
                                 const tracking::tracking_feature<float>* grid,
                                 std::uint64_t columns, double& mean, double& maximum) {
  reprojection_statistics statistics;
  reprojection_error_statistics(statistics, reconstruction, segments, grid, columns);
  mean = statistics.mean;
  maximum = statistics.maximum;
}

}  // namespace solvix
