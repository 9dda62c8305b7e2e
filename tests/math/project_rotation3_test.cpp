/*
 * Checks the projection of a 3x3 matrix, stored row by row, onto its nearest rotation. A helper
 * asks for the workspace size, allocates it and then projects, and the tests compare the result
 * with known rotations or check its determinant.
 */
#include "solvix/math/project_rotation3.h"
#include "solvix/math/rodrigues.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace solvix {
namespace {

using mat3 = std::array<double, 9>;

// The call with null pointers and length -1 only yields the workspace size in doubles; r stays
// uninitialised until the second call fills it.
mat3 project(const mat3& m) {
  std::vector<double> work(project_rotation3(nullptr, nullptr, -1, nullptr));
  mat3 r;
  project_rotation3(m.data(), r.data(), static_cast<std::int64_t>(work.size()), work.data());
  return r;
}

double det(const mat3& a) {
  return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
         a[2] * (a[3] * a[7] - a[4] * a[6]);
}

mat3 transposed(const mat3& a) { return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]}; }

void expect_near(const mat3& a, const mat3& b, double tol) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

TEST(ProjectRotation3, Table) {
  const mat3 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_GT(project_rotation3(nullptr, nullptr, -1, nullptr), 0u);
  expect_near(project({2, 0, 0, 0, 3, 0, 0, 0, 4}), identity, 1e-15);
  // This input is orthogonal with determinant -1 and has several equally near rotations, so only
  // the determinant is checked, not the entries.
  const mat3 reflection = project({1, 0, 0, 0, 1, 0, 0, 0, -1});
  EXPECT_NEAR(det(reflection), 1.0, 1e-15);

  mat3 rotation;
  const double r[3] = {0.3, -0.5, 0.9};
  rodrigues(r, rotation.data());
  expect_near(project(rotation), rotation, 1e-14);

  // In place.
  mat3 m = {2, 0, 0, 0, 3, 0, 0, 0, 4};
  std::vector<double> work(project_rotation3(nullptr, nullptr, -1, nullptr));
  project_rotation3(m.data(), m.data(), static_cast<std::int64_t>(work.size()), work.data());
  expect_near(m, identity, 1e-15);
}

TEST(ProjectRotation3, RecoversARotationFromNoisyRayPairs) {
  // M = sum w_k u_k^T with w_k = R u_k: the result is R, not its transpose,
  // and the nearest rotation of M^T is R^T.
  mat3 rotation;
  const double r[3] = {0.2, 0.7, -0.4};
  rodrigues(r, rotation.data());
  std::mt19937 rng(5489);
  std::normal_distribution<double> gauss;
  mat3 m{};
  // Without noise M = R (sum u_k u_k^T), and that sum is symmetric positive definite once three
  // u_k are independent, so the nearest rotation is R itself. Noise of 1e-9 explains the 1e-8
  // tolerance.
  for (int k = 0; k < 5; ++k) {
    const double u[3] = {gauss(rng), gauss(rng), gauss(rng)};
    double w[3];
    for (int i = 0; i < 3; ++i)
      w[i] = rotation[3 * i] * u[0] + rotation[3 * i + 1] * u[1] + rotation[3 * i + 2] * u[2];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[3 * i + j] += (w[i] + 1e-9 * gauss(rng)) * u[j];
  }
  expect_near(project(m), rotation, 1e-8);
  expect_near(project(transposed(m)), transposed(rotation), 1e-8);
}

}  // namespace
}  // namespace solvix
