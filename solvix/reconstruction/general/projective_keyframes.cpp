/*
 * Estimates a single projective camera from reconstructed 3D points and their pixels. Both entry
 * points follow one path: a RANSAC search in pixels, conversion of its camera to normalised
 * coordinates, then a nonlinear refinement starting there. The first entry point hands the refined
 * numbers back to its caller. The second gathers its matches from the reconstruction and passes
 * the camera on to be inserted and used for triangulation.
 */
#include "solvix/reconstruction/general/projective_keyframes.h"

#include <algorithm>

#include "solvix/math/log.h"
#include "solvix/reconstruction/general/keyframe_points.h"
#include "solvix/reconstruction/general/projective_camera_refinement.h"
#include "solvix/reconstruction/general/projective_resection.h"

namespace solvix {

int keyframe_reconstruction_projective(std::uint64_t n, const double* points,
                                       const double* observations, double f, double cx, double cy,
                                       double a, double* block_out, double* vector_out,
                                       double threshold, std::uint64_t max_trials,
                                       double confidence, double sigma,
                                       std::uint64_t max_iterations, std::uint32_t log_level,
                                       std::mt19937& rng, const boost::function<void()>& progress) {
  // Only pointers to the caller's arrays go in here, so both must stay alive through the search
  // and the refinement.
  const resection_matches matches{points, observations};
  const projective_resection_result search =
      projective_resection_ransac(n, matches, threshold, max_trials, confidence, rng);
  if (search.failed) {
    log_printf("keyframe_reconstruction_projective(): RANSAC solver failed\n");
    return -1;
  }
  log_ransac_outcome(search.trials(), search.outlier_count(), n);
  const camera_intrinsics k{f, cx, cy, a};
  double block[9], vector[3];
  // The camera array holds the 3x3 block in entries 0 to 8 and the vector in 9 to 11, hence the
  // offset of 9.
  normalise_projective_camera(k, search.camera.data(), search.camera.data() + 9, block, vector);
  // The null flags make the refinement use all n matches, RANSAC outliers included; the robust
  // cost has to limit their pull.
  const projective_camera_problem refined = refine_projective_camera(
      n, matches, nullptr, k, block, vector, sigma * sigma, max_iterations, progress, log_level);
  if (refined.failed) {
    log_printf("keyframe_reconstruction_projective(): Nonlinear solver failed\n");
    return -1;
  }
  // The outputs are written only after both solvers succeed, which keeps the caller's arrays
  // intact on a return of -1.
  std::copy(refined.block.begin(), refined.block.end(), block_out);
  std::copy(refined.vector.begin(), refined.vector.end(), vector_out);
  return 1;
}

int keyframe_insertion_projective(nview_reconstruction& r, std::uint64_t frame,
                                  const track_segment* segments, const track_segment* segments_end,
                                  const observation_cell* grid, std::uint64_t grid_columns,
                                  double f, double cx, double cy, double a, double threshold,
                                  std::uint64_t max_trials, double confidence, double sigma,
                                  std::uint64_t max_iterations, std::uint32_t log_level,
                                  std::mt19937& rng, const boost::function<void()>& progress) {
  // Read before the insertion, while `frame` itself is not yet among the cameras this call adds.
  const std::uint64_t reference = r.bracketing_camera_frames(frame).first;
  const visible_points visible = gather_visible_points(r, frame, segments, grid, grid_columns);
  const std::uint64_t n = visible.size();
  const projective_resection_result search =
      projective_resection_ransac(n, visible.matches(), threshold, max_trials, confidence, rng);
  if (search.failed) {
    log_printf("keyframe_insertion_projective(): RANSAC solver failed.\n");
    return -4;
  }
  log_ransac_outcome(search.trials(), search.outlier_count(), n);
  const camera_intrinsics k{f, cx, cy, a};
  double block[9], vector[3];
  normalise_projective_camera(k, search.camera.data(), search.camera.data() + 9, block, vector);
  // Unlike the function above, this refinement gets the search's inlier flags, so matches rejected
  // by RANSAC do not take part.
  const projective_camera_problem refined =
      refine_projective_camera(n, visible.matches(), search.inliers.data(), k, block, vector,
                               sigma * sigma, max_iterations, progress, log_level);
  if (refined.failed) {
    log_printf("keyframe_insertion_projective(): Nonlinear solver failed.\n");
    return -5;
  }

  // Both helper solvers are set up before the insertion, so an allocation failure can still return
  // with the reconstruction unchanged.
  triangulate_solver_optimal triangulator;
  triangulator.allocate();
  if (triangulator.error) {
    log_printf("keyframe_insertion_projective(): Triangulator allocation failed.\n");
    return -6;
  }
  f_matrix_epipole_solver epipoles;
  epipoles.allocate();
  if (epipoles.error) {
    log_printf("keyframe_insertion_projective(): Epipoloe solver allocation failed.\n");
    return -7;
  }
  // The camera is built from twelve consecutive doubles, block first and vector from entry 9, the
  // same layout the search uses.
  double camera_block[12];
  std::copy(refined.block.begin(), refined.block.end(), camera_block);
  std::copy(refined.vector.begin(), refined.vector.end(), camera_block + 9);
  const nview_camera camera(0, k, camera_block);
  // The count may be zero, which still means that the camera went in; callers must test for a
  // negative result, not for a positive one.
  return static_cast<int>(insert_keyframe_and_triangulate(r, frame, reference, camera, segments,
                                                          segments_end, grid, grid_columns,
                                                          triangulator, epipoles));
}

}  // namespace solvix
