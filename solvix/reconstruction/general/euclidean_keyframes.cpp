/*
 * Places a keyframe camera of known intrinsics in two stages: a RANSAC search gives a starting
 * pose and, where wanted, inlier flags, then a nonlinear refinement polishes it. One function
 * returns the bare pose for given points; the other takes its points from an existing
 * reconstruction and inserts the refined camera there, triangulating with it. Failures come back
 * as negative codes, with a log line for each.
 */
#include "solvix/reconstruction/general/euclidean_keyframes.h"

#include <algorithm>

#include "solvix/math/log.h"
#include "solvix/reconstruction/general/calibrated_resection.h"
#include "solvix/reconstruction/general/camera_resection_euclidean.h"
#include "solvix/reconstruction/general/keyframe_points.h"

namespace solvix {

// Returns 1 on success, -1 when the search fails and -2 when the refinement fails. R_out (9
// values, row-major) and t_out (3 values) are written on success alone. With 4 points or fewer the
// search fails at once, giving -1.
int keyframe_reconstruction_calibrated(std::uint64_t n, const double* points,
                                       const double* observations, double f, double cx, double cy,
                                       double a, double* R_out, double* t_out, double threshold,
                                       std::uint64_t max_trials, double confidence,
                                       std::uint64_t max_iterations, std::uint32_t log_level,
                                       std::mt19937& rng, const boost::function<void()>& progress) {
  const resection_matches matches{points, observations};
  const camera_intrinsics k{f, cx, cy, a};
  const calibrated_resection_result search =
      calibrated_resection_ransac(n, matches, k, threshold, max_trials, confidence, rng);
  if (search.failed) {
    log_printf("keyframe_reconstruction_calibrated(): RANSAC solver failed\n");
    return -1;
  }
  log_ransac_outcome(search.trials, search.outlier_count(), n);
  // Null flags select all n matches, RANSAC outliers included: the search supplies just the
  // starting pose here, unlike in the insertion below.
  const resection_problem refined =
      camera_resection_euclidean(n, matches, nullptr, k, search.rotation.data(),
                                 search.translation.data(), max_iterations, log_level, progress);
  if (refined.failed) {
    log_printf("keyframe_reconstruction_calibrated(): Nonlinear solver failed\n");
    return -2;
  }
  std::copy(refined.rotation.begin(), refined.rotation.end(), R_out);
  std::copy(refined.translation.begin(), refined.translation.end(), t_out);
  return 1;
}

// Failure codes run from -4 to -7, and all of them are returned before the insertion call, so a
// camera is added only after both solvers and both allocations have succeeded.
int keyframe_insertion_euclidean(nview_reconstruction& r, std::uint64_t frame,
                                 const track_segment* segments, const track_segment* segments_end,
                                 const observation_cell* grid, std::uint64_t grid_columns, double f,
                                 double cx, double cy, double a, double threshold,
                                 std::uint64_t max_trials, double confidence,
                                 std::uint64_t max_iterations, std::uint32_t log_level,
                                 std::mt19937& rng, const boost::function<void()>& progress) {
  // The earlier of the two camera frames that bracket the new one, looked up before the new camera
  // goes in and later passed to the insertion as its reference.
  const std::uint64_t reference = r.bracketing_camera_frames(frame).first;
  const visible_points visible = gather_visible_points(r, frame, segments, grid, grid_columns);
  const std::uint64_t n = visible.size();
  const camera_intrinsics k{f, cx, cy, a};
  // A frame that sees 4 reconstructed points or fewer fails here and returns -4.
  const calibrated_resection_result search =
      calibrated_resection_ransac(n, visible.matches(), k, threshold, max_trials, confidence, rng);
  if (search.failed) {
    log_printf("keyframe_insertion_euclidean(): RANSAC solver failed.\n");
    return -4;
  }
  log_ransac_outcome(search.trials, search.outlier_count(), n);
  // The flags line up with the matches because both calls use the same visible set in the same
  // order; regathering or reordering it in between would select the wrong points. Outliers are
  // left out, and fewer than 3 inliers make the refinement fail.
  const resection_problem refined = camera_resection_euclidean(
      n, visible.matches(), search.inliers.data(), k, search.rotation.data(),
      search.translation.data(), max_iterations, log_level, progress);
  if (refined.failed) {
    log_printf("keyframe_insertion_euclidean(): Nonlinear solver failed.\n");
    return -5;
  }

  // Both helpers signal a failed allocation through their error member, so it has to be read
  // before they are handed on.
  triangulate_solver_optimal triangulator;
  triangulator.allocate();
  if (triangulator.error) {
    log_printf("keyframe_insertion_euclidean(): Triangulator allocation failed.\n");
    return -6;
  }
  f_matrix_epipole_solver epipoles;
  epipoles.allocate();
  if (epipoles.error) {
    log_printf("keyframe_insertion_euclidean(): Epipoloe solver allocation failed.\n");
    return -7;
  }
  // Twelve values: the row-major rotation in 0 to 8, then the translation in 9 to 11.
  double camera_block[12];
  std::copy(refined.rotation.begin(), refined.rotation.end(), camera_block);
  std::copy(refined.translation.begin(), refined.translation.end(), camera_block + 9);
  const nview_camera camera(0, k, camera_block);
  // The insertion's own result becomes the return value, sharing one int with the negative codes
  // above.
  return static_cast<int>(insert_keyframe_and_triangulate(r, frame, reference, camera, segments,
                                                          segments_end, grid, grid_columns,
                                                          triangulator, epipoles));
}

}  // namespace solvix
