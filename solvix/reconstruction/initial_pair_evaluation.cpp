/*
 * Scores two frames by how badly a plane, and then a pure rotation, explains the matches they
 * share; large errors mean the views carry real depth. The full evaluation first runs a two-view
 * reconstruction, whose inlier flags decide which matches the two error measures cover. The
 * rotation-only variant skips that step and keeps the matches its rotation explains. Both order
 * the frames, gather matches, fit, map the fit to pixels and correct each match under it, and both
 * report failure through negative score fields.
 */
#include "solvix/reconstruction/initial_pair_evaluation.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "solvix/math/camera_model.h"
#include "solvix/optim/homography_point_problem.h"
#include "solvix/reconstruction/pair_correction.h"
#include "solvix/reconstruction/pair_correspondences.h"
#include "solvix/twoview/denormalize_3x3.h"

namespace solvix {

namespace {

// Correction runs of the evaluations stay silent.
constexpr std::int32_t correction_log_level = 3;

// Truncates: 0.8 of 7 values is 5.6, so index 5, the sixth smallest. For q below 1 the index is
// inside a non-empty vector, but size 0 gives 0, so callers must rule out empty input first.
std::size_t quantile_position(double q, std::size_t size) {
  return static_cast<std::size_t>(q * static_cast<double>(size));
}

// Takes squared values and roots only the selected one, as the root keeps their order. It reorders
// the vector, so entries no longer line up with matches or with a parallel vector afterwards. k
// must be below the size.
double selected_root(std::vector<double>& values, std::size_t k) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k),
                   values.end());
  return std::sqrt(values[k]);
}

}  // namespace

pair_score evaluate_initial_pair(
    std::uint64_t frame_a, std::uint64_t frame_b, std::uint32_t intrinsic_mode,
    const camera_intrinsics& view_a, const camera_intrinsics& view_b,
    const track_segment* segments, const track_segment* segments_end,
    const observation_cell* grid, std::uint64_t grid_columns, bool test_rotation,
    double ransac_threshold, double confidence, std::uint64_t max_trials,
    double outlier_threshold, std::uint64_t max_iterations, std::uint64_t max_cycles,
    std::uint32_t log_level, std::uint64_t min_points, std::mt19937& rng,
    const boost::function<void()>& progress) {
  return detail::evaluate_initial_pair_with(
      detail::pair_eval_stages{}, frame_a, frame_b, intrinsic_mode, view_a, view_b, segments,
      segments_end, grid, grid_columns, test_rotation, ransac_threshold, confidence, max_trials,
      outlier_threshold, max_iterations, max_cycles, log_level, min_points, rng, progress);
}

namespace detail {

// The stages come in as an argument so that they can be replaced; the public function passes
// default ones. Exits before the inliers are known put the number of matches n in the count field,
// later ones the inlier count.
pair_score evaluate_initial_pair_with(
    const pair_eval_stages& stages, std::uint64_t frame_a, std::uint64_t frame_b,
    std::uint32_t intrinsic_mode, const camera_intrinsics& view_a_in,
    const camera_intrinsics& view_b_in, const track_segment* segments,
    const track_segment* segments_end, const observation_cell* grid,
    std::uint64_t grid_columns, bool test_rotation, double ransac_threshold, double confidence,
    std::uint64_t max_trials, double outlier_threshold, std::uint64_t max_iterations,
    std::uint64_t max_cycles, std::uint32_t log_level, std::uint64_t min_points,
    std::mt19937& rng, const boost::function<void()>& progress) {
  // The intrinsics are copied because they must swap together with the frames. A call with (12, 4)
  // becomes (4, 12), and ka then holds what was passed for frame 4; swapping the frames alone
  // would pair pixels with the wrong camera.
  camera_intrinsics ka = view_a_in, kb = view_b_in;
  if (frame_a > frame_b) {
    std::swap(frame_a, frame_b);
    std::swap(ka, kb);
  }
  const pair_correspondences c =
      gather_pair_correspondences(frame_a, frame_b, segments, segments_end, grid, grid_columns);
  const std::uint64_t n = c.size();
  if (n < min_points) return {n, -1.0, -1.0, -1.0, -1.0};

  std::vector<std::uint32_t> flags(n, 0);
  {
    // Points and cameras are scratch output, dropped at the end of this block; just the flags are
    // used later. The 24 doubles hold a run of 9 and a run of 3 for each view, at offsets 0, 9, 12
    // and 21.
    std::vector<double> points(3 * n, 0.0);
    double cameras[24];
    const auto reconstruct = intrinsic_mode == intrinsic_focal_known ? stages.calibrated : stages.projective;
    const twoview_status status = reconstruct(
        cameras, cameras + 9, cameras + 12, cameras + 21, flags.data(), points.data(), n,
        c.xy_a(), c.xy_b(), ka.focal, ka.cx, ka.cy, ka.aspect, kb.focal, kb.cx, kb.cy, kb.aspect,
        ransac_threshold, confidence, max_trials, outlier_threshold, max_iterations, max_cycles,
        log_level, rng, progress);
    if (status != twoview_status::ok) return {n, -2.0, -2.0, -2.0, -2.0};
  }
  std::uint64_t n_in = 0;
  for (const std::uint32_t f : flags) n_in += f == 1;
  // Success without an inlier leaves nothing to measure: a failed pair.
  if (n_in == 0) return {n, -2.0, -2.0, -2.0, -2.0};

  double H[9];
  // The plane is fitted to all n matches, not just the flagged ones, while its error below is
  // measured on the flagged ones.
  if (stages.planar(H, n, c.points_a.data(), c.points_b.data(), ka.focal, ka.cx, ka.cy,
                    ka.aspect, kb.focal, kb.cx, kb.cy, kb.aspect, ransac_threshold, confidence,
                    max_trials, max_iterations, log_level, rng, progress) < 0)
    return {n_in, -2.0, -2.0, -2.0, -2.0};

  optim::homography_point_problem problem(correction_log_level, progress);
  double Hp[9];
  // The fit is relative to the intrinsics, whereas the matches are corrected in pixels, so both
  // cameras are folded in first. The vertical focal length is focal * aspect.
  denormalize_3x3(H, ka.focal, ka.focal * ka.aspect, ka.cx, ka.cy, kb.focal,
                  kb.focal * kb.aspect, kb.cx, kb.cy, Hp);
  std::vector<double> planar;
  planar.reserve(n_in);
  for (std::uint64_t k = 0; k < n; ++k) {
    if (flags[k] == 0) continue;
    // No threshold is applied here: a match far off the plane is the very evidence of depth being
    // measured.
    planar.push_back(mean_squared_error(
        correct_under_homography(problem, c.points_a[k], c.points_b[k], Hp)));
  }
  // Two quantiles are read from this vector, hence a full sort instead of selected_root.
  std::sort(planar.begin(), planar.end());
  // At least one match is flagged by now, so both indices exist; 10 inliers give 8 and 5, the
  // ninth and sixth smallest errors.
  const std::size_t k80 = quantile_position(0.8, planar.size());
  const std::size_t k50 = quantile_position(0.5, planar.size());
  const double planar_error = std::sqrt(planar[k80]);
  const double planar_median_error = std::sqrt(planar[k50]);
  // -5 and -3 mark a rotation that was not tested. The planar median is still valid, so the pair
  // can be ranked by it but not by displacement.
  if (!test_rotation) return {n_in, planar_error, -5.0, planar_median_error, -3.0};

  double R[9];
  // Hr is built from these copies and not from ka and kb, so any focal length the rotation stage
  // leaves in them is the one used.
  double fa = ka.focal, fb = kb.focal;
  const int code = stages.rotation(R, fa, fb, n, c.points_a.data(), c.points_b.data(), ka.cx,
                                   ka.cy, ka.aspect, kb.cx, kb.cy, kb.aspect, intrinsic_mode,
                                   ransac_threshold, confidence, max_trials, max_iterations,
                                   log_level, rng, progress);
  // A code of -1 is stored as -6, so a failed rotation cannot be mistaken for the untested -5.
  if (code < 0)
    return {n_in, planar_error, static_cast<double>(code - 5), planar_median_error, -6.0};

  double Hr[9];
  denormalize_3x3(R, fa, fa * ka.aspect, ka.cx, ka.cy, fb, fb * kb.aspect, kb.cx, kb.cy, Hr);
  // e1 and e2 are squared errors, so the limit is squared too: 3 pixels become 9.
  const double T = outlier_threshold * outlier_threshold;
  std::vector<double> rotation, displacement;
  rotation.reserve(n_in);
  displacement.reserve(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    const auto& a = c.points_a[k];
    const auto& b = c.points_b[k];
    const correction_errors e = correct_under_homography(problem, a, b, Hr);
    if (flags[k] != 0) rotation.push_back(mean_squared_error(e));
    // The two vectors cover different matches: rotation takes the reconstruction's inliers
    // whatever their error, displacement any match the rotation explains, flagged or not.
    if (!e.failed && e.e1 <= T && e.e2 <= T) {
      // Raw pixel motion: (100, 50) to (103, 54) stores 9 + 16 = 25, which the root later turns
      // into 5.
      const double dx = a.first - b.first, dy = a.second - b.second;
      displacement.push_back(dx * dx + dy * dy);
    }
  }
  // k80 came from planar, but it fits here because both vectors hold one entry per flagged match.
  const double rotation_error = selected_root(rotation, k80);
  const double moved = displacement.empty()
                           ? 0.0
                           : selected_root(displacement,
                                           quantile_position(0.8, displacement.size()));
  return {n_in, planar_error, rotation_error, planar_median_error, moved};
}

// Without a reconstruction there are no inlier flags, so the count is all n matches, even those
// the rotation does not explain. The planar fields stay negative, which leaves displacement as the
// statistic to rank by.
pair_score rotation_pair_initialization_with(
    const pair_eval_stages& stages, std::uint64_t frame_a, std::uint64_t frame_b,
    std::uint32_t intrinsic_mode, const camera_intrinsics& view_a_in,
    const camera_intrinsics& view_b_in, const track_segment* segments,
    const track_segment* segments_end, const observation_cell* grid,
    std::uint64_t grid_columns, double ransac_threshold, double confidence,
    std::uint64_t max_trials, double outlier_threshold, std::uint64_t max_iterations,
    std::uint32_t log_level, std::uint64_t min_points, std::mt19937& rng,
    const boost::function<void()>& progress) {
  camera_intrinsics ka = view_a_in, kb = view_b_in;
  if (frame_a > frame_b) {
    std::swap(frame_a, frame_b);
    std::swap(ka, kb);
  }
  const pair_correspondences c =
      gather_pair_correspondences(frame_a, frame_b, segments, segments_end, grid, grid_columns);
  const std::uint64_t n = c.size();
  if (n < min_points) return {n, -1.0, -1.0, -1.0, -1.0};

  double R[9];
  double fa = ka.focal, fb = kb.focal;
  const int code = stages.rotation(R, fa, fb, n, c.points_a.data(), c.points_b.data(), ka.cx,
                                   ka.cy, ka.aspect, kb.cx, kb.cy, kb.aspect, intrinsic_mode,
                                   ransac_threshold, confidence, max_trials, max_iterations,
                                   log_level, rng, progress);
  if (code < 0) return {n, -2.0, static_cast<double>(code - 5), -2.0, -2.0};

  double Hr[9];
  denormalize_3x3(R, fa, fa * ka.aspect, ka.cx, ka.cy, fb, fb * kb.aspect, kb.cx, kb.cy, Hr);
  optim::homography_point_problem problem(correction_log_level, progress);
  const double T = outlier_threshold * outlier_threshold;
  std::vector<double> errors, displacements;
  errors.reserve(n);
  displacements.reserve(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    const auto& a = c.points_a[k];
    const auto& b = c.points_b[k];
    const correction_errors e = correct_under_homography(problem, a, b, Hr);
    // The negated comparisons also drop a NaN error. Both vectors are filled past this point only,
    // so they have equal length.
    if (e.failed || !(e.e1 <= T) || !(e.e2 <= T)) continue;
    errors.push_back(mean_squared_error(e));
    const double dx = a.first - b.first, dy = a.second - b.second;
    displacements.push_back(dx * dx + dy * dy);
  }
  // Nothing explained is a failed pair: the tripod driver reads a negative
  // displacement as failure, and a 0 could win its searches.
  if (errors.empty()) return {n, -3.0, -1.0, -3.0, -1.0};
  // One index serves both vectors, but each is selected on its own, so the two results may come
  // from different matches. With 5 matches the index is 4, the largest value.
  const std::size_t k = quantile_position(0.8, errors.size());
  return {n, -3.0, selected_root(errors, k), -3.0, selected_root(displacements, k)};
}

}  // namespace detail
}  // namespace solvix
