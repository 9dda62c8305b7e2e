/*
 * Estimates a homography between two views in two stages: RANSAC on raw pixels, then bundle
 * adjustment of the inliers. In between, the pixel homography is rewritten in normalised
 * coordinates, because the adjuster's cameras carry the intrinsics separately from H. The adjuster
 * gets the inliers as normalised first-view points plus the pixels of both views.
 */
#include "solvix/reconstruction/twoview_planar.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solvix/math/log.h"
#include "solvix/optim/planar_adjusters/planar_adjusters.h"
#include "solvix/reconstruction/planar/homography_bundle_adjustment.h"
#include "solvix/reconstruction/planar/homography_ransac.h"

namespace solvix {


int twoview_computation_planar(double* homography, std::uint64_t n,
                               const std::pair<double, double>* points_a,
                               const std::pair<double, double>* points_b, double focal_a,
                               double cx_a, double cy_a, double aspect_a, double focal_b,
                               double cx_b, double cy_b, double aspect_b, double threshold,
                               double confidence, std::uint64_t max_trials,
                               std::uint64_t max_iterations, std::uint32_t log_level,
                               std::mt19937& rng, const boost::function<void()>& progress) {
  // Four pairs are the least that fix the eight degrees of freedom of a homography, at two
  // equations each.
  if (n < 4) return -1;
  const double* view_a = &points_a[0].first;
  const double* view_b = &points_b[0].first;
  // The threshold goes in squared, so 3 pixels are passed as 9.
  const ransac_result<matrix3> search = homography_est_4point_ransac(
      n, view_a, view_b, threshold * threshold, max_trials, confidence, rng);
  if (search.status != ransac_status::success) return -1;

  optim::twoview_homography_problem problem;
  for (const std::uint32_t f : search.inliers) problem.count += f == 1;
  const std::size_t m = problem.count;
  // One buffer holds three blocks of 2m doubles: normalised points, pixels of view a, pixels of
  // view b. With m = 5 they start at 0, 10 and 20.
  problem.values.resize(6 * m);
  double* normalised = problem.values.data();
  double* pixels_a = normalised + 2 * m;
  double* pixels_b = pixels_a + 2 * m;
  for (std::uint64_t i = 0, k = 0; i < n; ++i) {
    if (search.inliers[i] != 1) continue;
    normalised[2 * k] = (points_a[i].first - cx_a) / focal_a;
    normalised[2 * k + 1] = (points_a[i].second - cy_a) / (focal_a * aspect_a);
    pixels_a[2 * k] = points_a[i].first;
    pixels_a[2 * k + 1] = points_a[i].second;
    pixels_b[2 * k] = points_b[i].first;
    pixels_b[2 * k + 1] = points_b[i].second;
    ++k;
  }

  // G = K_b^-1 H K_a.
  const matrix3& H = search.model;
  const double Ka[9] = {focal_a, 0.0, cx_a, 0.0, focal_a * aspect_a, cy_a, 0.0, 0.0, 1.0};
  double G[9];
  mat3_mul(H.data(), Ka, G, 0.0);
  // Applies the inverse of K_b without forming it. Row 2 stays as it is, since both other rows
  // need it: with cx_b = 500 and focal_b = 1000, an entry 700 above a 1 becomes 0.2.
  for (int j = 0; j < 3; ++j) {
    G[j] = (G[j] - cx_b * G[6 + j]) / focal_b;
    G[3 + j] = (G[3 + j] - cy_b * G[6 + j]) / (focal_b * aspect_b);
  }
  if (!normalise_homography(G)) return -2;

  optim::homography_camera cameras[2];
  // The first view is the reference with the identity as its H, so the second camera's H is the
  // whole mapping between the views.
  cameras[0] = {focal_a, cx_a, cy_a, aspect_a, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
  cameras[1] = {focal_b, cx_b, cy_b, aspect_b, {}, 1};
  std::copy(G, G + 9, cameras[1].H.begin());
  optim::homography_bundle_adjuster adjuster;
  const std::int32_t level = static_cast<std::int32_t>(log_level);
  optim::solve_twoview_homography(adjuster, problem, cameras, true, max_iterations, &level,
                                  progress);
  if (adjuster.error_flag) {
    log_printf("twoview_computation_planar(): bundle adjustment solver failed\n");
    return -2;
  }
  // Normalised in a local copy, so that a failure here still leaves the caller's array unwritten.
  double refined[9];
  std::copy(adjuster.cameras[1].H.begin(), adjuster.cameras[1].H.end(), refined);
  if (!normalise_homography(refined)) return -2;
  std::copy(refined, refined + 9, homography);
  return 0;
}

}  // namespace solvix
