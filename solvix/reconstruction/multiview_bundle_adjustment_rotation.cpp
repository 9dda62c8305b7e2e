#include <cmath>
#include <vector>

#include "solvix/math/frame_stepping.h"
#include "solvix/math/log.h"
#include "solvix/math/remove_by_key.h"
#include "solvix/optim/point_direction_problem.h"
#include "solvix/reconstruction/rotation_bundle_adjustment.h"

namespace solvix {

std::uint64_t* remove_by_flag(std::uint64_t* first, std::uint64_t* last,
                              const std::uint32_t* flags, std::uint32_t value) {
  return remove_by_key(first, last, flags, value);
}

optim::point_direction_problem refine_point(std::size_t n, strided_view u, strided_view v,
                                            const double* matrices,
                                            const camera_intrinsics* intrinsics, double x0,
                                            double y0, std::uint64_t max_iterations,
                                            std::uint32_t log_level,
                                            const boost::function<void()>& progress) {
  optim::point_direction_problem problem(static_cast<std::int32_t>(log_level), progress);
  problem.resize(n);
  for (std::size_t j = 0; j < n; ++j) problem.observations[j] = {u[j], v[j]};
  std::copy(matrices, matrices + 9 * n, problem.matrices.begin());
  std::copy(intrinsics, intrinsics + n, problem.intrinsics.begin());
  problem.solve(x0, y0, max_iterations);
  return problem;
}

std::size_t reject_by_reprojection_rotation(const std::uint64_t* tracks,
                                            const std::pair<double, double>* points,
                                            std::size_t count, std::uint32_t* flags,
                                            const track_segment* segments,
                                            const observation_cell* row, std::size_t frame,
                                            const camera_intrinsics& k, const double* R,
                                            double threshold) {
  const double t2 = threshold * threshold;
  const auto f = static_cast<std::int32_t>(frame);
  std::size_t flagged = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (flags[i] != 0) continue;
    const track_segment& s = segments[tracks[i]];
    if (!s.observes(f)) continue;
    double d[3], X[3];
    angles_to_direction(points[i].first, points[i].second, d);
    mat3_mul_vec3(R, d, X);
    const double u = k.focal * X[0] / X[2] + k.cx;
    const double v = k.focal * k.aspect * X[1] / X[2] + k.cy;
    const observation_cell& cell = row[s.column];
    const double du = static_cast<double>(cell.x) - u, dv = static_cast<double>(cell.y) - v;
    const double e2 = du * du + dv * dv;
    // A non-finite error (a broken observation or ray) is an outlier too.
    if (e2 >= t2 || !std::isfinite(e2)) {
      flags[i] = 1;
      ++flagged;
      log_printf("Rejected by reprojector error: (%d, %d), (%f, %f)\n", static_cast<int>(frame),
                 static_cast<int>(tracks[i]), du, dv);
    }
  }
  return flagged;
}

std::size_t remove_outliers_rotation(nview_reconstruction& reconstruction,
                                     const track_segment* segments, const observation_cell* grid,
                                     std::uint64_t grid_columns, double threshold) {
  const std::size_t count = reconstruction.points2d.size();
  std::vector<std::uint32_t> flags(count, 0);
  std::size_t removed = 0;
  for (const auto& [frame, camera] : reconstruction.cameras)
    removed += reject_by_reprojection_rotation(
        reconstruction.points2d_tracks.data(), reconstruction.points2d.data(), count,
        flags.data(), segments, grid + frame * grid_columns, frame, camera.intrinsics(),
        camera.rotation.data(), threshold);

  std::vector<removal_record> records;
  for (std::size_t i = 0; i < count; ++i)
    if (flags[i] == 1)
      records.push_back({reconstruction.points2d_tracks[i], removed_by_2d_reprojection_threshold});
  reconstruction.add_removed_2d_points(records.data(), records.data() + records.size());

  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (flags[i] == 1) continue;
    reconstruction.points2d_tracks[kept] = reconstruction.points2d_tracks[i];
    reconstruction.points2d[kept] = reconstruction.points2d[i];
    ++kept;
  }
  reconstruction.points2d_tracks.resize(kept);
  reconstruction.points2d.resize(kept);
  log_printf("[Rotation] Removed %d outliers.\n", static_cast<int>(removed));
  return removed;
}

namespace {

void inverse3(const double* m, double* out) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
               i = m[8];
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double det = a * A + b * B + c * C;
  out[0] = A / det;
  out[1] = -(b * i - c * h) / det;
  out[2] = (b * f - c * e) / det;
  out[3] = B / det;
  out[4] = (a * i - c * g) / det;
  out[5] = -(a * f - c * d) / det;
  out[6] = C / det;
  out[7] = -(a * h - b * g) / det;
  out[8] = (a * e - b * d) / det;
}

}  // namespace

std::size_t reclaim_2d_outliers_rotation(nview_reconstruction& reconstruction,
                                         const track_segment* segments,
                                         const observation_cell* grid,
                                         std::uint64_t grid_columns, double threshold,
                                         std::uint64_t max_iterations, std::uint32_t log_level,
                                         const boost::function<void()>& progress) {
  const double t2 = threshold * threshold;
  const std::size_t cameras = reconstruction.cameras.size();
  std::vector<std::size_t> frames;
  std::vector<double> rotations, inverses;
  std::vector<camera_intrinsics> intrinsics;
  frames.reserve(cameras);
  rotations.reserve(9 * cameras);
  inverses.resize(9 * cameras);
  for (const auto& [frame, camera] : reconstruction.cameras) {
    inverse3(camera.rotation.data(), inverses.data() + rotations.size());
    frames.push_back(frame);
    rotations.insert(rotations.end(), camera.rotation.begin(), camera.rotation.end());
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
                     rotations.data() + 9 * j0, intrinsics.data() + j0, W[0] / W[2], W[1] / W[2],
                     max_iterations, log_level, progress);
    if (refinement.error_flag) continue;
    bool fits = true;
    for (std::size_t j = 0; j < n && fits; ++j) {
      const double rx = refinement.residuals[2 * j], ry = refinement.residuals[2 * j + 1];
      fits = rx * rx + ry * ry < t2;
    }
    if (!fits) continue;
    log_printf("Recovered: %d\n", static_cast<int>(t));
    double el, az;
    direction_to_angles(W[0], W[1], W[2], el, az);
    readmitted.push_back({t, el, az});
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
    std::uint64_t* te = remove_by_flag(reconstruction.removed2d_tracks.data(),
                                       reconstruction.removed2d_tracks.data() + log_size,
                                       flags.data(), 1);
    remove_by_flag(reconstruction.removed2d_reasons.data(),
                   reconstruction.removed2d_reasons.data() + log_size, flags.data(), 1);
    const auto kept = static_cast<std::size_t>(te - reconstruction.removed2d_tracks.data());
    reconstruction.removed2d_tracks.resize(kept);
    reconstruction.removed2d_reasons.resize(kept);
  }
  log_printf("[Rotation] Recovered %d 2D outliers.\n", static_cast<int>(readmitted.size()));
  return readmitted.size();
}

int multiview_bundle_adjustment_rotation(nview_reconstruction& reconstruction,
                                         const track_segment* segments,
                                         const observation_cell* grid,
                                         std::uint64_t grid_columns,
                                         std::uint32_t intrinsic_mode,
                                         const reconstruction_parameters& params,
                                         const boost::function<void()>& progress) {
  log_printf("\n[Rotation] Multi-view bundle adjustment (%d points, %d views): ",
             static_cast<int>(reconstruction.points2d.size()),
             static_cast<int>(reconstruction.cameras.size()));
  for (const auto& entry : reconstruction.cameras)
    log_printf("%d, ", static_cast<int>(entry.first));
  log_printf("\n");
  if (nview_bundle_adjustment_rotation(reconstruction, segments, grid, grid_columns,
                                       intrinsic_mode, params.nview_euclidean_sba_max_iterations,
                                       params.lm_log_status, progress) < 0)
    return -1;

  const double threshold = params.planar_outlier_threshold;
  log_printf("\n[Rotation] Removing outliers (threshold: %f)\n", threshold);
  remove_outliers_rotation(reconstruction, segments, grid, grid_columns, threshold);

  const std::size_t points = reconstruction.points2d.size();
  const std::size_t recovered = reclaim_2d_outliers_rotation(
      reconstruction, segments, grid, grid_columns, threshold,
      params.reclaim_3d_outlier_max_iterations, params.reclaim_log_status, progress);
  if (static_cast<double>(recovered) >=
      static_cast<double>(points) * params.reoptimize_after_reclaim_ratio) {
    log_printf(
        "[Rotation] Restart multi-view bundel adjustment because too many new point are "
        "recovered (%d)\n",
        static_cast<int>(recovered));
    if (nview_bundle_adjustment_rotation(reconstruction, segments, grid, grid_columns,
                                         intrinsic_mode,
                                         params.nview_euclidean_sba_max_iterations,
                                         params.lm_log_status, progress) < 0)
      return -1;
  }
  return 0;
}

}  // namespace solvix
