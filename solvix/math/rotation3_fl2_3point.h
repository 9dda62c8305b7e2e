// Rotation between two views from one centre together with a separate factor
// on each view's focal length, from minimal samples of three correspondences
// under RANSAC. A rotation keeps the angle between any two rays; the three
// pairwise angle equations reduce to a quintic in the square of view 2's
// factor, each real root to a quadratic in the square of view 1's factor.
#pragma once

#include "solvix/math/matrix3.h"
#include "solvix/math/ransac.h"
#include "solvix/math/rotation3_2point.h"
#include "solvix/math/rotation_scorer.h"
#include "solvix/math/polynomial_roots.h"

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace solvix {

class rotation3_fl2_est_2view_3point {
 public:
  using model_type = rotation_model<2>;  // s1, s2, rotation
  static constexpr std::size_t max_candidates = 10;

  // Sizes the workspaces; throws solvix::math::lapack_error
  // "gesvd: project_rotation3()" when the query fails.
  rotation3_fl2_est_2view_3point(const projection_scales& view1, const projection_scales& view2);

  // Three pixel rows in, up to 10 models out; returns their number.
  std::size_t solve_sample(std::span<const point_correspondence> sample, std::span<model_type> out);

  // The solver proper on normalised coordinates: x, y of p_a, p_b, p_c (view
  // 1), then of q_a, q_b, q_c (view 2). Leaves the candidates below and
  // returns their number. Nothing escapes: a failed root finder or two
  // points on one ray give no candidate, a failed decomposition drops that
  // candidate.
  std::size_t solve(const double* points);

  std::array<double, max_candidates> s1{}, s2{};
  std::array<matrix3, max_candidates> rotations{};

 private:
  projection_scales view1_, view2_;
  std::vector<double> lapack_work_;
  rpoly roots_;
  std::vector<double> roots_work_;
};

class rotation3_fl2_est_2view_3point_ransac {
 public:
  rotation3_fl2_est_2view_3point_ransac(const rotation_estimation_input& in, std::mt19937& rng);
  ransac_result<rotation_model<2>> result;
  double focal_factor1 = 0.0;  // written on success
  double focal_factor2 = 0.0;
  matrix3 rotation{};
};

}  // namespace solvix
