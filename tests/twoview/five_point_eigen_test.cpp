// The five-point solve's eigen-step against DGEEV, the call it replaces: on
// the action matrix the solve leaves in its buffer, DGEEV's right
// eigenvectors read as the roots (entries 7, 8, 9 over entry 10) give the
// oracle candidates. Equal results: the same candidates, in the same order,
// equal to 1e-9 after normalisation and sign. Where they differ by more, the
// root is ill-conditioned (a nearly repeated eigenvalue) and DGEEV's own
// rounding is that large: both must then lie within a small multiple of the
// root's sensitivity to rounding from the exact root of the same matrix.
#include "solvix/math/lapack.h"
#include "solvix/twoview/action_matrix_roots.h"
#include "solvix/twoview/e_matrix_est_5point.h"
#include "tests/twoview/two_view_scene.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace solvix {
namespace {

using root = std::array<double, 3>;  // x, y, z
using candidate = std::array<double, 9>;

constexpr double kEqual = 1e-9;
// Backward-stable eigen-solvers move a root by a small multiple of its
// sensitivity to rounding of M; DGEEV's and ours stay below 1.5 times it here.
constexpr double kRoundingGrowth = 10.0;

// Real roots by DGEEV on the action matrix, in its order (Part's steps 7, 8).
std::vector<root> dgeev_roots(const double* action) {
  double a[100], real[10], imaginary[10], vectors[100], work[1000], unused = 0.0;
  std::copy_n(action, 100, a);
  const int n = 10, lwork = 1000;
  int info = -1;
  dgeev_("N", "V", &n, a, &n, real, imaginary, &unused, &n, vectors, &n, work, &lwork, &info, 1,
         1);
  EXPECT_EQ(info, 0);
  std::vector<root> roots;
  for (int i = 0; i < 10; ++i) {
    if (imaginary[i] != 0.0) continue;
    const double* v = vectors + 10 * i;
    roots.push_back({v[6] / v[9], v[7] / v[9], v[8] / v[9]});
  }
  return roots;
}

std::vector<root> our_roots(const double* action) {
  double out[40];
  const int count = action_matrix_roots(action, out);
  EXPECT_GE(count, 0);
  std::vector<root> roots;
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(out[4 * i + 3], 1.0);
    roots.push_back({out[4 * i], out[4 * i + 1], out[4 * i + 2]});
  }
  return roots;
}

struct exact {
  root at;
  // How far rounding of M's entries (relative eps ‖M‖) can move the root:
  // eps ‖M‖ ‖b‖ ‖J⁻¹‖ with J the jacobian of the six equations at the root.
  double sensitivity;
};

// The exact root of the action matrix M near a start: Newton in long double
// on rows 1 to 6 of M b = x b with b = (x², xy, y², xz, yz, z², x, y, z, 1),
// unknowns x, y, z, y², yz, z².
exact exact_root(const double* m, const root& start) {
  using real = long double;
  double last_sensitivity = 0.0;
  real u[6] = {start[0], start[1], start[2], start[1] * start[1], start[1] * start[2],
               start[2] * start[2]};
  for (int iteration = 0; iteration < 12; ++iteration) {
    const real x = u[0], y = u[1], z = u[2];
    const real b[10] = {x * x, x * y, u[3], x * z, u[4], u[5], x, y, z, 1};
    const real db[10][6] = {{2 * x, 0, 0, 0, 0, 0}, {y, x, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0},
                            {z, 0, x, 0, 0, 0},     {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1},
                            {1, 0, 0, 0, 0, 0},     {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0}};
    Eigen::Matrix<real, 6, 6> jacobian;
    Eigen::Matrix<real, 6, 1> residual;
    for (int r = 0; r < 6; ++r) {
      real f = -x * b[r];
      for (int c = 0; c < 10; ++c) f += static_cast<real>(m[r + 10 * c]) * b[c];
      residual(r) = f;
      for (int j = 0; j < 6; ++j) {
        real g = (j == 0 ? -b[r] : 0) - x * db[r][j];
        for (int c = 0; c < 10; ++c) g += static_cast<real>(m[r + 10 * c]) * db[c][j];
        jacobian(r, j) = g;
      }
    }
    const Eigen::Matrix<real, 6, 1> step = jacobian.fullPivLu().solve(residual);
    for (int j = 0; j < 6; ++j) u[j] -= step(j);
    if (iteration == 11) {
      const Eigen::Matrix<double, 6, 6> j = jacobian.template cast<double>();
      const double inverse_norm = j.inverse().norm();
      double m_norm2 = 0.0, b_norm2 = 0.0;
      for (int i = 0; i < 100; ++i) m_norm2 += m[i] * m[i];
      for (const real v : b) b_norm2 += static_cast<double>(v * v);
      last_sensitivity = std::numeric_limits<double>::epsilon() * std::sqrt(m_norm2) *
                         std::sqrt(b_norm2) * inverse_norm;
    }
  }
  return {{static_cast<double>(u[0]), static_cast<double>(u[1]), static_cast<double>(u[2])},
          last_sensitivity};
}

// E = x X + y Y + z Z + W over the solve's basis, unit Frobenius norm.
candidate candidate_of(const double* basis, const root& r) {
  candidate e;
  double norm2 = 0.0;
  for (int i = 0; i < 9; ++i) {
    e[i] = r[0] * basis[i] + r[1] * basis[9 + i] + r[2] * basis[18 + i] + basis[27 + i];
    norm2 += e[i] * e[i];
  }
  for (double& v : e) v /= std::sqrt(norm2);
  return e;
}

// Distance of two unit candidates up to sign.
double distance(const candidate& a, const candidate& b) {
  double plus = 0.0, minus = 0.0;
  for (int i = 0; i < 9; ++i) {
    plus += (a[i] - b[i]) * (a[i] - b[i]);
    minus += (a[i] + b[i]) * (a[i] + b[i]);
  }
  return std::sqrt(std::min(plus, minus));
}

TEST(FivePointEigenStep, CandidatesEqualDgeevsOverRandomScenes) {
  e_matrix_est_5point solver;
  solver.allocate();
  std::mt19937 rng(20240501);  // the scenes of the solver's own accuracy test
  constexpr int kScenes = 1000;
  int candidates = 0, ill_conditioned = 0;
  for (int scene = 0; scene < kScenes; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    const auto points = test::five_point_sample(test::make_scene(5, rng));
    solver.solve(points.data());
    const double* action = solver.buffer.data() + 181;  // left there by the solve
    const double* basis = solver.buffer.data() + 45;
    const std::vector<root> oracle = dgeev_roots(action);
    ASSERT_EQ(solver.solution_count, oracle.size());
    for (std::size_t c = 0; c < oracle.size(); ++c) {
      candidate ours;
      std::copy_n(solver.candidate(c), 9, ours.begin());
      const candidate theirs = candidate_of(basis, oracle[c]);
      ++candidates;
      if (distance(ours, theirs) <= kEqual) continue;
      const exact root_of_m = exact_root(action, oracle[c]);
      const candidate truth = candidate_of(basis, root_of_m.at);
      const double allowed = std::max(kEqual, kRoundingGrowth * root_of_m.sensitivity);
      EXPECT_LE(distance(theirs, truth), allowed) << "candidate " << c << ": DGEEV's";
      EXPECT_LE(distance(ours, truth), allowed) << "candidate " << c;
      ++ill_conditioned;
    }
  }
  RecordProperty("candidates", candidates);
  RecordProperty("ill_conditioned", ill_conditioned);
  EXPECT_LE(ill_conditioned, candidates / 200);
}

// Action matrices built from chosen roots: M = B diag(x) B⁻¹ with B's columns
// b at each root, complex roots in conjugate pairs so M is real. Rows 7 to 10
// of M are then the unit rows of the solve's action matrix.
Eigen::Matrix<double, 10, 10> action_with_roots(const std::vector<std::array<std::complex<double>, 3>>& roots) {
  using complex_matrix = Eigen::Matrix<std::complex<double>, 10, 10>;
  complex_matrix b, d = complex_matrix::Zero();
  for (int i = 0; i < 10; ++i) {
    const auto [x, y, z] = roots[i];
    b.col(i) << x * x, x * y, y * y, x * z, y * z, z * z, x, y, z, 1.0;
    d(i, i) = x;
  }
  return (b * d * b.inverse()).real();
}

struct chosen_roots {
  const char* name;
  std::vector<std::array<std::complex<double>, 3>> roots;
  int real_count;
  double tolerance;
};

class FivePointEigenStepChosen : public ::testing::TestWithParam<chosen_roots> {};

TEST_P(FivePointEigenStepChosen, FindsTheRealRootsDgeevFinds) {
  const chosen_roots& c = GetParam();
  const Eigen::Matrix<double, 10, 10> m = action_with_roots(c.roots);
  const std::vector<root> ours = our_roots(m.data()), oracle = dgeev_roots(m.data());
  ASSERT_EQ(ours.size(), static_cast<std::size_t>(c.real_count));
  ASSERT_EQ(oracle.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[i][k], oracle[i][k], c.tolerance) << i;
    double nearest = 1e300;
    for (const auto& truth : c.roots) {
      if (truth[0].imag() != 0.0) continue;
      nearest = std::min(nearest, std::hypot(ours[i][0] - truth[0].real(),
                                             ours[i][1] - truth[1].real(),
                                             ours[i][2] - truth[2].real()));
    }
    EXPECT_LT(nearest, c.tolerance) << i;
  }
}

using cr = std::array<std::complex<double>, 3>;
cr real_root(double x, double y, double z) { return {x, y, z}; }
std::vector<cr> with_pair(std::vector<cr> roots, std::complex<double> x, std::complex<double> y,
                          std::complex<double> z) {
  roots.push_back({x, y, z});
  roots.push_back({std::conj(x), std::conj(y), std::conj(z)});
  return roots;
}

const std::vector<cr> kSixReal = {real_root(-0.8, 0.3, 1.2), real_root(0.4, -0.6, 0.2),
                                  real_root(1.3, 0.9, -0.4), real_root(-0.2, -1.1, 0.7),
                                  real_root(0.7, 0.1, -1.3), real_root(-1.4, 0.5, 0.1)};

INSTANTIATE_TEST_SUITE_P(
    Roots, FivePointEigenStepChosen,
    ::testing::Values(
        chosen_roots{"ten_real",
                     [] {
                       auto r = kSixReal;
                       for (const cr& extra : {real_root(0.1, 0.2, 0.3), real_root(-0.5, 0.8, -0.9),
                                               real_root(0.9, -0.3, 0.6), real_root(1.6, -0.7, -0.2)})
                         r.push_back(extra);
                       return r;
                     }(),
                     10, 1e-10},
        chosen_roots{"six_real_two_pairs",
                     with_pair(with_pair(kSixReal, {0.3, 0.4}, {-0.2, 0.5}, {0.6, -0.1}),
                               {-0.9, 0.7}, {0.4, 0.2}, {-0.3, 0.8}),
                     6, 1e-10},
        // Two roots whose x are 1e-7 apart: both eigenvectors lose about
        // eps / gap.
        chosen_roots{"nearly_repeated_x",
                     with_pair(with_pair([] {
                                 auto r = kSixReal;
                                 r[1] = real_root(-0.8 + 1e-7, -0.6, 0.2);
                                 return r;
                               }(),
                               {0.3, 0.4}, {-0.2, 0.5}, {0.6, -0.1}),
                               {-0.9, 0.7}, {0.4, 0.2}, {-0.3, 0.8}),
                     6, 3e-8},
        // A pair 1e-5 off the real axis stays complex for both.
        chosen_roots{"pair_near_the_real_axis",
                     with_pair(with_pair(kSixReal, {0.3, 1e-5}, {-0.2, 0.5}, {0.6, -0.1}),
                               {-0.9, 0.7}, {0.4, 0.2}, {-0.3, 0.8}),
                     6, 1e-10}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace solvix
