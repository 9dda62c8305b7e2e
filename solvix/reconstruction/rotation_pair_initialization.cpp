#include "solvix/reconstruction/rotation_pair_initialization.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solvix/math/two_frame_correspondences.h"
#include "solvix/optim/homography_point_problem.h"
#include "solvix/twoview/denormalize_3x3.h"

namespace solvix {

pair_score rotation_pair_initialization(
    std::uint64_t frame_a, std::uint64_t frame_b, std::uint32_t intrinsic_mode,
    const camera_intrinsics& view_a_in, const camera_intrinsics& view_b_in,
    const track_segment* segments, const track_segment* segments_end,
    const observation_cell* grid, std::uint64_t grid_columns, double ransac_threshold,
    double confidence, std::uint64_t max_trials, double outlier_threshold,
    std::uint64_t max_iterations, std::uint32_t log_level, std::uint64_t min_points,
    std::mt19937& rng, const boost::function<void()>& progress) {
  camera_intrinsics va = view_a_in, vb = view_b_in;
  if (frame_a > frame_b) {
    std::swap(frame_a, frame_b);
    std::swap(va, vb);
  }
  const std::size_t capacity = static_cast<std::size_t>(segments_end - segments);
  std::vector<std::uint64_t> tracks(capacity);
  std::vector<std::pair<double, double>> pa(capacity), pb(capacity);
  const std::uint64_t* end = gather_two_frame_correspondences(
      static_cast<std::int32_t>(frame_a), static_cast<std::int32_t>(frame_b), segments,
      segments_end, grid + frame_a * grid_columns, grid + frame_b * grid_columns, tracks.data(),
      pa.data(), pb.data());
  const std::uint64_t n = static_cast<std::uint64_t>(end - tracks.data());
  if (n < min_points) return {n, -1.0, -1.0, -1.0, -1.0};

  double R[9];
  double fa = va.focal, fb = vb.focal;
  const int code = twoview_computation_rotation(
      R, fa, fb, n, pa.data(), pb.data(), va.cx, va.cy, va.aspect, vb.cx, vb.cy, vb.aspect,
      intrinsic_mode, ransac_threshold, confidence, max_trials, max_iterations, log_level, rng,
      progress);
  if (code < 0) return {n, -2.0, static_cast<double>(code - 5), -2.0, -2.0};

  double H[9];
  denormalize_3x3(R, fa, fa * va.aspect, va.cx, va.cy, fb, fb * vb.aspect, vb.cx, vb.cy, H);
  const std::int32_t quiet = 3;
  optim::homography_point_problem correction(quiet, progress);
  const double t2 = outlier_threshold * outlier_threshold;
  std::vector<double> errors, displacements;
  errors.reserve(n);
  displacements.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    optim::homography_point_correction(correction, pa[i].first, pa[i].second, pa[i].first,
                                       pa[i].second, pb[i].first, pb[i].second, 1.0, 1.0, 1.0,
                                       1.0, H, 3);
    const double* f = correction.f;
    const double e1 = f[0] * f[0] + f[1] * f[1];
    const double e2 = f[2] * f[2] + f[3] * f[3];
    if (correction.error_flag || !(e1 <= t2) || !(e2 <= t2)) continue;
    errors.push_back((e1 + e2) * 0.5);
    const double dx = pa[i].first - pb[i].first, dy = pa[i].second - pb[i].second;
    displacements.push_back(dx * dx + dy * dy);
  }
  // Nothing explained is a failed pair: a 0 could win the searches.
  if (errors.empty()) return {n, -3.0, -1.0, -3.0, -1.0};
  const auto k = static_cast<std::ptrdiff_t>(0.8 * static_cast<double>(errors.size()));
  std::nth_element(errors.begin(), errors.begin() + k, errors.end());
  std::nth_element(displacements.begin(), displacements.begin() + k, displacements.end());
  return {n, -3.0, std::sqrt(errors[static_cast<std::size_t>(k)]), -3.0,
          std::sqrt(displacements[static_cast<std::size_t>(k)])};
}

}  // namespace solvix
