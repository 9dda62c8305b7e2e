// Calibrated pairs from the test support, in the shapes the estimators take.
#pragma once

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/ransac.h"
#include "tests/support/two_view.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <vector>

namespace solvix::test {

struct pair_arrays {
  vistrel::support::CalibratedPair pair;
  std::vector<double> view1, view2;  // interleaved pixels
  std::vector<std::uint32_t> truth;  // 1 for the true inliers
  camera_intrinsics k1, k2;

  explicit pair_arrays(const vistrel::support::CalibratedPairRecipe& pair_recipe)
      : pair(vistrel::support::make_calibrated_pair(pair_recipe)) {
    for (std::size_t i = 0; i < pair.x1.size(); ++i) {
      view1.push_back(pair.x1[i].x());
      view1.push_back(pair.x1[i].y());
      view2.push_back(pair.x2[i].x());
      view2.push_back(pair.x2[i].y());
      truth.push_back(pair.outlier[i] ? 0u : 1u);
    }
    k1 = {pair.view1.f, pair.view1.cx, pair.view1.cy, pair.view1.aspect};
    k2 = {pair.view2.f, pair.view2.cx, pair.view2.cy, pair.view2.aspect};
  }

  std::uint64_t size() const { return truth.size(); }
  correspondence_columns columns() const {
    return make_correspondence_columns(view1.data(), view2.data());
  }
};

// A noise-free pair of `points` correspondences with a share of gross
// outliers placed beyond `threshold`.
inline vistrel::support::CalibratedPairRecipe exact_pair_recipe(int points, double outliers = 0.0,
                                                            double threshold = 1.0) {
  vistrel::support::CalibratedPairRecipe pair_recipe;
  pair_recipe.points = points;
  pair_recipe.outlier_fraction = outliers;
  pair_recipe.outlier_threshold_px = threshold;
  return pair_recipe;
}

// Distance between two matrices as directions in R⁹, blind to scale and sign.
inline double direction_distance(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
  const Eigen::Matrix3d an = a.normalized(), bn = b.normalized();
  return std::min((an - bn).norm(), (an + bn).norm());
}

inline Eigen::Matrix3d as_matrix(const matrix3& m) {
  Eigen::Matrix3d out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out(r, c) = m[3 * r + c];
  return out;
}

// How the flags of a run compare with the truth.
struct flag_agreement {
  std::size_t false_inliers = 0;  // outliers flagged as inliers
  std::size_t missed_inliers = 0;
  std::size_t inliers = 0;
};

inline flag_agreement compare_flags(const std::vector<std::uint32_t>& flags,
                                    const std::vector<std::uint32_t>& truth) {
  flag_agreement a;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    a.inliers += truth[i];
    a.false_inliers += flags[i] == 1u && truth[i] == 0u;
    a.missed_inliers += flags[i] == 0u && truth[i] == 1u;
  }
  return a;
}

inline matrix3 to_matrix3(const double* v) {
  matrix3 m;
  std::copy(v, v + 9, m.begin());
  return m;
}

inline matrix3 row_major_of(const Eigen::Matrix3d& a) {
  matrix3 m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[3 * r + c] = a(r, c);
  return m;
}

inline Eigen::Matrix3d cross_matrix(const Eigen::Vector3d& v) {
  Eigen::Matrix3d m;
  m << 0, -v.z(), v.y(), v.z(), 0, -v.x(), -v.y(), v.x(), 0;
  return m;
}

// Trial at which a random-mode loop over n correspondences first draws a
// sample of k true inliers, replaying the loop's own sampler from `seed`.
inline std::uint64_t first_clean_trial(std::uint64_t n, std::uint64_t k,
                                       const std::vector<std::uint32_t>& truth,
                                       std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint64_t> sample(k);
  for (std::uint64_t trial = 1;; ++trial) {
    random_sample(0, n, sample.data(), k, rng);
    bool clean = true;
    for (const auto i : sample) clean &= truth[i] == 1u;
    if (clean) return trial;
  }
}

}  // namespace solvix::test
