// Outlier removal and recovery of the solves whose points have two
// parameters (the rotation-only solve's ray angles, the planar solve's
// plane coordinates). A camera maps a point through its 3x3 matrix (the
// rotation or the plane homography, held in nview_camera::rotation) after
// the solve lifts the point to a homogeneous 3-vector; the pixel is then
// (f X/Z + cx, f a Y/Z + cy).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/frame_stepping.h"
#include "solvix/math/log.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/remove_by_key.h"
#include "solvix/math/track_segment.h"
#include "solvix/optim/point_direction_problem.h"
#include "solvix/reconstruction/rotation_resection.h"
#include "solvix/reconstruction/twoview_rotation.h"
#include "solvix/twoview/cofactor_inverse.h"

namespace solvix {

// Refines the point (x, y, 1) against n observations (u, v) through n 3 x 3
// matrices (9 doubles each, row-major) and intrinsics, from (x0, y0). Fewer
// than two observations or a stop code above 9 set the error flag.
optim::point_direction_problem refine_point(std::size_t n, strided_view u, strided_view v,
                                            const double* matrices,
                                            const camera_intrinsics* intrinsics, double x0,
                                            double y0, std::uint64_t max_iterations,
                                            std::uint32_t log_level,
                                            const boost::function<void()>& progress);

// Flags (and logs "Rejected by reprojector error: (%d, %d), (%f, %f)\n")
// the unflagged points that the camera of `frame` (grid row `row`, matrix
// M) sees with a squared error of at least threshold^2, or a non-finite
// one; returns how many it flagged. lift(point, out) writes the point's
// homogeneous 3-vector.
template <class Lift>
std::size_t reject_by_reprojection_2d(const std::uint64_t* tracks,
                                      const std::pair<double, double>* points, std::size_t count,
                                      std::uint32_t* flags, const track_segment* segments,
                                      const observation_cell* row, std::size_t frame,
                                      const camera_intrinsics& k, const double* M,
                                      double threshold, Lift lift) {
  const double t2 = threshold * threshold;
  const auto f = static_cast<std::int32_t>(frame);
  std::size_t flagged = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (flags[i] != 0) continue;
    const track_segment& s = segments[tracks[i]];
    if (!s.observes(f)) continue;
    double d[3], X[3];
    lift(points[i], d);
    mat3_mul_vec3(M, d, X);
    const double u = k.focal * X[0] / X[2] + k.cx;
    const double v = k.focal * k.aspect * X[1] / X[2] + k.cy;
    const observation_cell& cell = row[s.column];
    const double du = static_cast<double>(cell.x) - u, dv = static_cast<double>(cell.y) - v;
    if (du * du + dv * dv < t2) continue;  // a NaN error is an outlier too
    flags[i] = 1;
    ++flagged;
    log_printf("Rejected by reprojector error: (%d, %d), (%f, %f)\n", static_cast<int>(frame),
               static_cast<int>(tracks[i]), du, dv);
  }
  return flagged;
}

// Every camera in frame order tests every point not yet flagged; the flagged
// ones are removed with reason 6. Returns how many.
template <class Lift>
std::size_t remove_outliers_2d(nview_reconstruction& reconstruction, const track_segment* segments,
                               const observation_cell* grid, std::uint64_t grid_columns,
                               double threshold, Lift lift) {
  const std::size_t count = reconstruction.points2d.size();
  std::vector<std::uint32_t> flags(count, 0);
  std::size_t removed = 0;
  for (const auto& [frame, camera] : reconstruction.cameras)
    removed += reject_by_reprojection_2d(reconstruction.points2d_tracks.data(),
                                         reconstruction.points2d.data(), count, flags.data(),
                                         segments, grid + frame * grid_columns, frame,
                                         camera.intrinsics(), camera.rotation.data(), threshold,
                                         lift);
  reconstruction.remove_flagged_2d_points(flags.data(), removed_by_2d_reprojection_threshold);
  return removed;
}

// Re-admits the logged tracks seen by two or more cameras whose point,
// refined from the first observation lifted through its camera's inverse,
// reprojects within the threshold in every camera (logging "Recovered:
// %d\n"); finish(start, refined) gives the point to keep from the start's
// homogeneous 3-vector and the refined (x, y). Returns how many came back.
template <class Finish>
std::size_t reclaim_2d_outliers(nview_reconstruction& reconstruction, const track_segment* segments,
                                const observation_cell* grid, std::uint64_t grid_columns,
                                double threshold, std::uint64_t max_iterations,
                                std::uint32_t log_level, const boost::function<void()>& progress,
                                Finish finish) {
  const double t2 = threshold * threshold;
  const std::size_t cameras = reconstruction.cameras.size();
  std::vector<std::size_t> frames;
  std::vector<double> matrices, inverses(9 * cameras);
  std::vector<camera_intrinsics> intrinsics;
  frames.reserve(cameras);
  matrices.reserve(9 * cameras);
  for (const auto& [frame, camera] : reconstruction.cameras) {
    invert3_by_cofactors(camera.rotation.data(), inverses.data() + matrices.size());
    frames.push_back(frame);
    matrices.insert(matrices.end(), camera.rotation.begin(), camera.rotation.end());
    intrinsics.push_back(camera.intrinsics());
  }

  const std::size_t log_size = reconstruction.removed2d_tracks.size();
  std::vector<std::uint32_t> flags(log_size, 0);
  std::vector<point2_record> readmitted;
  std::vector<double> observed(2 * cameras);  // reused for every removed track
  for (std::size_t e = 0; e < log_size; ++e) {
    const std::uint64_t t = reconstruction.removed2d_tracks[e];
    const track_segment& s = segments[t];
    const std::size_t j0 = static_cast<std::size_t>(
        std::lower_bound(frames.begin(), frames.end(),
                         static_cast<std::size_t>(std::max(s.first_frame, 0))) -
        frames.begin());
    std::size_t n = 0;
    while (j0 + n < cameras && static_cast<std::int64_t>(frames[j0 + n]) < s.end_frame) ++n;
    if (s.first_frame < 0 || n < 2) continue;

    for (std::size_t j = 0; j < n; ++j) {
      const observation_cell& cell = grid[frames[j0 + j] * grid_columns + s.column];
      observed[2 * j] = static_cast<double>(cell.x);
      observed[2 * j + 1] = static_cast<double>(cell.y);
    }
    const camera_intrinsics& k0 = intrinsics[j0];
    const double ray[3] = {(observed[0] - k0.cx) / k0.focal,
                           (observed[1] - k0.cy) / (k0.focal * k0.aspect), 1.0};
    double W[3];
    mat3_mul_vec3(inverses.data() + 9 * j0, ray, W);
    const optim::point_direction_problem refinement =
        refine_point(n, {observed.data(), 2, 0}, {observed.data(), 2, 1},
                     matrices.data() + 9 * j0, intrinsics.data() + j0, W[0] / W[2], W[1] / W[2],
                     max_iterations, log_level, progress);
    if (refinement.error_flag) continue;
    bool fits = true;
    for (std::size_t j = 0; j < n && fits; ++j) {
      const double rx = refinement.residuals[2 * j], ry = refinement.residuals[2 * j + 1];
      fits = rx * rx + ry * ry < t2;
    }
    if (!fits) continue;
    log_printf("Recovered: %d\n", static_cast<int>(t));
    const std::pair<double, double> kept = finish(W, refinement.x, refinement.y);
    readmitted.push_back({t, kept.first, kept.second});
    flags[e] = 1;
  }

  if (!readmitted.empty()) {
    std::vector<point2_record> existing(reconstruction.points2d.size());
    for (std::size_t i = 0; i < existing.size(); ++i)
      existing[i] = {reconstruction.points2d_tracks[i], reconstruction.points2d[i].first,
                     reconstruction.points2d[i].second};
    const std::size_t total = existing.size() + readmitted.size();
    reconstruction.points2d_tracks.resize(total);
    reconstruction.points2d.resize(total);
    merge_keyed_pairs(existing.data(), existing.data() + existing.size(), readmitted.data(),
                      readmitted.data() + readmitted.size(),
                      reconstruction.points2d_tracks.data(), reconstruction.points2d.data());
    const std::uint32_t key = 1;
    std::uint64_t* te = remove_by_key(reconstruction.removed2d_tracks.data(),
                                      reconstruction.removed2d_tracks.data() + log_size,
                                      flags.data(), key);
    remove_by_key(reconstruction.removed2d_reasons.data(),
                  reconstruction.removed2d_reasons.data() + log_size, flags.data(), key);
    const auto kept = static_cast<std::size_t>(te - reconstruction.removed2d_tracks.data());
    reconstruction.removed2d_tracks.resize(kept);
    reconstruction.removed2d_reasons.resize(kept);
  }
  return readmitted.size();
}

}  // namespace solvix
