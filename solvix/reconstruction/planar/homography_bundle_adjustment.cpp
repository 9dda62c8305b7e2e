/*
 * Refines the homographies and plane points of a reconstruction jointly. Cameras are copied into
 * records in map order, the adjuster runs on them and on the observations of the kept tracks, and
 * the results return by position. The tests that can fail come before the first write to the
 * reconstruction.
 */
#include "solvix/reconstruction/planar/homography_bundle_adjustment.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solvix/math/log.h"
#include "solvix/optim/planar_adjusters/planar_adjusters.h"

namespace solvix {

bool normalise_homography(double* h) {
  double largest = 0.0;
  for (int i = 0; i < 9; ++i) largest = std::max(largest, std::fabs(h[i]));
  const double mean = (h[0] + h[4] + h[8]) / 3.0;
  // Relative to the largest entry, so the scale of h does not matter. The negated form also
  // refuses a NaN mean and an all-zero h (0 > 0 is false). A diagonal of (2, 2, 2) has mean 2; (1,
  // 1, -2) sums to 0 and is refused.
  if (!(std::fabs(3.0 * mean) > 1e-12 * largest)) return false;
  double out[9];
  for (int i = 0; i < 9; ++i) {
    out[i] = h[i] / mean;
    if (!std::isfinite(out[i])) return false;
  }
  std::copy(out, out + 9, h);
  return true;
}

double determinant3(const double* m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

int nview_bundle_adjustment_homography(nview_reconstruction& rec, const track_segment* segments,
                                       const observation_cell* grid, std::uint64_t grid_columns,
                                       std::uint64_t max_iterations, std::uint32_t log_level,
                                       const boost::function<void()>& progress) {
  if (rec.cameras.empty()) return 0;
  std::vector<std::size_t> frames;
  std::vector<optim::homography_camera> records;
  for (const auto& [frame, camera] : rec.cameras) {
    frames.push_back(frame);
    // The last field is 0 for the held camera. Without one, a common homography could be moved
    // between cameras and points without changing a pixel.
    optim::homography_camera h{camera.focal, camera.cx, camera.cy, camera.aspect, camera.rotation,
                               frame == rec.ref0_index ? 0u : 1u};
    records.push_back(h);
  }
  optim::sba_2d_problem problem(frames.data(), frames.data() + frames.size());
  problem.build_observations(rec.points2d_tracks.data(),
                             rec.points2d_tracks.data() + rec.points2d_tracks.size(), segments,
                             rec.points2d_tracks.data(), rec.points2d.data(), grid, grid_columns);
  optim::homography_bundle_adjuster adjuster;
  const std::int32_t level = static_cast<std::int32_t>(log_level);
  optim::solve_nview_homography(adjuster, problem, records.data(), true, max_iterations, &level,
                                progress);
  if (adjuster.error_flag) return -1;

  // Every camera passes before any is written.
  std::vector<double> homographies(9 * records.size());
  for (std::size_t c = 0; c < records.size(); ++c) {
    double* h = homographies.data() + 9 * c;
    std::copy(adjuster.cameras[c].H.begin(), adjuster.cameras[c].H.end(), h);
    // Tested after the scaling, so 1e-10 means the same for any input scale; a negative or NaN
    // determinant fails too.
    if (!normalise_homography(h) || !(determinant3(h) >= 1e-10)) return -1;
  }
  // The records were built by walking this same map, so counting along it pairs each result with
  // its camera.
  std::size_t c = 0;
  for (auto& entry : rec.cameras) {
    std::copy(homographies.begin() + 9 * c, homographies.begin() + 9 * (c + 1),
              entry.second.rotation.begin());
    ++c;
  }
  // The points follow the first reduced_order() parameters, two values each: point 3 sits at
  // offsets 6 and 7.
  const double* points = adjuster.parameters.data() + adjuster.reduced_order();
  for (std::size_t p = 0; p < rec.points2d.size(); ++p)
    rec.points2d[p] = {points[2 * p], points[2 * p + 1]};

  // Position p means the same point in flags, tracks and excluded, so removal waits until the loop
  // has finished.
  std::vector<std::uint32_t> flags(rec.points2d.size(), 0);
  for (std::size_t p = 0; p < flags.size(); ++p) {
    if (adjuster.excluded[p] != 1) continue;
    flags[p] = 1;
    log_printf("Rejected by SBA: %d\n", static_cast<int>(rec.points2d_tracks[p]));
  }
  rec.remove_flagged_2d_points(flags.data(), removed_by_bundle_adjustment);
  return 0;
}

}  // namespace solvix
