// Rotation between two views from one centre (a tripod pan), with or without
// a focal factor, from minimal samples of two correspondences under RANSAC.
// The rotation maps view-1 rays onto view-2 rays: ray2 ~ R ray1, row-major.
// A focal factor multiplies the focal length the caller gave.
#pragma once

#include "solvix/math/matrix3.h"
#include "solvix/math/ransac.h"
#include "solvix/math/rotation_scorer.h"

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace solvix {

// Common arguments of the rotation estimators, in the callers' order.
struct rotation_estimation_input {
  std::uint64_t n;  // correspondences
  point_column x1, y1, x2, y2;
  double focal1, cx1, cy1, aspect1;
  double focal2, cx2, cy2, aspect2;
  double threshold;  // pixels
  std::uint64_t max_trials;
  double confidence;
};

// Minimal solvers. Each keeps its LAPACK workspace; a failed decomposition or a
// degenerate sample (two correspondences on one ray) gives no model.
struct rotation3_est_2view_2point {
  using model_type = rotation_model<0>;
  projection_scales view1, view2;
  std::vector<double> work;
  std::size_t solve(std::span<const point_correspondence> sample, std::span<model_type> out);
};

struct rotation3_fl1_est_2view_2point {
  using model_type = rotation_model<1>;  // factor of view 2's focal length, rotation
  projection_scales view1, view2;
  std::vector<double> work;
  std::size_t solve(std::span<const point_correspondence> sample, std::span<model_type> out);
};

struct rotation3_fl_est_2view_2point {
  using model_type = rotation_model<1>;  // factor common to both focal lengths, rotation
  projection_scales view1, view2;
  std::vector<double> work;
  std::size_t solve(std::span<const point_correspondence> sample, std::span<model_type> out);
};

// Intrinsics known: the rotation alone. Throws std::runtime_error
// "rotation3_est_2view_2point::allocate(): LAPACK call failed" when the
// workspace query fails.
class rotation3_est_2view_2point_ransac {
 public:
  rotation3_est_2view_2point_ransac(const rotation_estimation_input& in, std::mt19937& rng);
  ransac_result<rotation_model<0>> result;
  matrix3 rotation{};  // written on success
};

// One factor on view 2's focal length (a focal length per frame).
class rotation3_fl1_est_2view_2point_ransac {
 public:
  rotation3_fl1_est_2view_2point_ransac(const rotation_estimation_input& in, std::mt19937& rng);
  ransac_result<rotation_model<1>> result;
  double focal_factor = 0.0;  // written on success
  matrix3 rotation{};
};

// One factor common to both focal lengths (one focal length for the shot).
class rotation3_fl_est_2view_2point_ransac {
 public:
  rotation3_fl_est_2view_2point_ransac(const rotation_estimation_input& in, std::mt19937& rng);
  ransac_result<rotation_model<1>> result;
  double focal_factor = 0.0;  // written on success
  matrix3 rotation{};
};

}  // namespace solvix
