// The fixed-size eigen-solver against DGEEV, the routine it stands in for:
// the same eigenvalues, in the same order, with the same split into real
// eigenvalues (imaginary part exactly 0) and conjugate pairs.
#include "solvix/math/real_eigenvalues_10.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "solvix/math/lapack.h"

namespace {

using solvix::math::real_eigenvalues_10;
using Matrix10 = Eigen::Matrix<double, 10, 10>;

struct spectrum {
  double real[10];
  double imaginary[10];
};

spectrum dgeev_spectrum(Matrix10 a) {
  spectrum s{};
  const int n = 10, lwork = 1000;
  double work[1000], unused = 0.0;
  int info = -1;
  dgeev_("N", "N", &n, a.data(), &n, s.real, s.imaginary, &unused, &n, &unused, &n, work, &lwork,
         &info, 1, 1);
  EXPECT_EQ(info, 0);
  return s;
}

spectrum our_spectrum(Matrix10 a, bool* converged = nullptr) {
  spectrum s{};
  const bool ok = real_eigenvalues_10(a.data(), s.real, s.imaginary);
  if (converged != nullptr) *converged = ok;
  EXPECT_TRUE(ok || converged != nullptr);
  return s;
}

// Eigenvalue i of both, in order, within tolerance; the real ones of both
// have imaginary part exactly 0 and the pairs come positive part first.
void expect_same_spectrum(const spectrum& ours, const spectrum& oracle, double tolerance,
                          const std::string& what) {
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(what + ", eigenvalue " + std::to_string(i));
    EXPECT_EQ(ours.imaginary[i] == 0.0, oracle.imaginary[i] == 0.0);
    EXPECT_NEAR(ours.real[i], oracle.real[i], tolerance);
    EXPECT_NEAR(ours.imaginary[i], oracle.imaginary[i], tolerance);
    if (ours.imaginary[i] > 0.0) {
      ASSERT_LT(i, 9);
      EXPECT_EQ(ours.imaginary[i + 1], -ours.imaginary[i]);
      EXPECT_EQ(ours.real[i + 1], ours.real[i]);
    }
  }
}

// S D S^-1 for a block diagonal D of the given real eigenvalues and complex
// pairs (a ± bi as the block [[a, b], [-b, a]]) and a random S.
Matrix10 with_spectrum(const std::vector<double>& reals,
                       const std::vector<std::complex<double>>& pairs, std::mt19937& rng) {
  Matrix10 d = Matrix10::Zero();
  int at = 0;
  for (const double r : reals) d(at, at) = r, ++at;
  for (const auto& p : pairs) {
    d(at, at) = d(at + 1, at + 1) = p.real();
    d(at, at + 1) = p.imag();
    d(at + 1, at) = -p.imag();
    at += 2;
  }
  EXPECT_EQ(at, 10);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Matrix10 s;
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i) s(i, j) = u(rng) + (i == j ? 2.0 : 0.0);
  return s * d * s.inverse();
}

TEST(RealEigenvalues10, RandomMatricesMatchDgeevInOrder) {
  std::mt19937 rng(101);
  std::normal_distribution<double> g;
  for (int trial = 0; trial < 300; ++trial) {
    Matrix10 a;
    for (int j = 0; j < 10; ++j)
      for (int i = 0; i < 10; ++i) a(i, j) = g(rng);
    expect_same_spectrum(our_spectrum(a), dgeev_spectrum(a), 1e-12 * a.norm(),
                         "trial " + std::to_string(trial));
  }
}

struct crafted_case {
  const char* name;
  std::vector<double> reals;
  std::vector<std::complex<double>> pairs;
  double tolerance;  // on each eigenvalue, absolute
};

class RealEigenvalues10Crafted : public ::testing::TestWithParam<crafted_case> {};

// Known spectra: the eigenvalues are checked against the truth (sorted) and
// against DGEEV (in order, with the same real/complex split).
TEST_P(RealEigenvalues10Crafted, FindsTheSpectrumDgeevFinds) {
  const crafted_case& c = GetParam();
  std::mt19937 rng(7);
  const Matrix10 a = with_spectrum(c.reals, c.pairs, rng);
  const spectrum ours = our_spectrum(a);
  expect_same_spectrum(ours, dgeev_spectrum(a), c.tolerance, c.name);

  std::vector<std::complex<double>> truth, found;
  for (const double r : c.reals) truth.emplace_back(r, 0.0);
  for (const auto& p : c.pairs) truth.push_back(p), truth.push_back(std::conj(p));
  for (int i = 0; i < 10; ++i) found.emplace_back(ours.real[i], ours.imaginary[i]);
  const auto by_parts = [](const std::complex<double>& x, const std::complex<double>& y) {
    return x.real() != y.real() ? x.real() < y.real() : x.imag() < y.imag();
  };
  std::sort(truth.begin(), truth.end(), by_parts);
  std::sort(found.begin(), found.end(), by_parts);
  for (int i = 0; i < 10; ++i) EXPECT_LT(std::abs(found[i] - truth[i]), c.tolerance) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Spectra, RealEigenvalues10Crafted,
    ::testing::Values(
        crafted_case{"all_real", {-3, -2, -1, -0.5, 0.25, 0.5, 1, 2, 3, 4}, {}, 1e-11},
        crafted_case{"five_pairs", {}, {{1, 2}, {-1, 0.5}, {0.3, 3}, {2, 0.1}, {-2, 1}}, 1e-11},
        crafted_case{"mixed", {-1.5, 0.7, 2.5, 4}, {{0.2, 1}, {-0.8, 0.3}, {1.1, 2.2}}, 1e-11},
        // 1e-7 apart: the pair stays real, each eigenvalue to about eps / gap.
        crafted_case{"nearly_repeated_real", {1.0, 1.0 + 1e-7, -2, 3, 0.5, -0.5, 2, -3, 4, -4},
                     {}, 1e-8},
        // Imaginary parts of 1e-6: a pair just off the real axis stays complex.
        crafted_case{"pair_near_the_real_axis", {-1, 2, 3, -3, 0.5, 4},
                     {{1.5, 1e-6}, {-2, 1e-6}}, 1e-9},
        crafted_case{"tiny_and_large", {1e-6, -1e-6, 1e3, -1e3, 1, 2, 3, 4, 5, 6}, {}, 1e-9}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RealEigenvalues10, BadlyScaledMatrixIsBalancedFirst) {
  // D A D^-1 with D from 1e-5 to 1e5 has A's spectrum; without balancing the
  // small eigenvalues would drown in the large entries.
  std::mt19937 rng(3);
  const Matrix10 a = with_spectrum({0.001, 0.002, 0.5, 1, 2, 3, 4, 5, 6, 7}, {}, rng);
  Eigen::Matrix<double, 10, 1> d;
  for (int i = 0; i < 10; ++i) d(i) = std::pow(10.0, i - 5.0);
  const Matrix10 scaled = d.asDiagonal() * a * d.cwiseInverse().asDiagonal();
  const spectrum ours = our_spectrum(scaled);
  std::vector<double> found(ours.real, ours.real + 10);
  std::sort(found.begin(), found.end());
  const double truth[10] = {0.001, 0.002, 0.5, 1, 2, 3, 4, 5, 6, 7};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(ours.imaginary[i], 0.0);
    EXPECT_NEAR(found[i], truth[i], 1e-9 * std::max(1.0, truth[i])) << i;
  }
}

TEST(RealEigenvalues10, StructuredMatricesEndWithoutIterating) {
  struct structured {
    const char* name;
    Matrix10 a;
  };
  Matrix10 upper = Matrix10::Zero(), jordan = Matrix10::Zero(), split;
  for (int i = 0; i < 10; ++i) {
    upper(i, i) = i - 4.5;
    for (int j = i + 1; j < 10; ++j) upper(i, j) = 1.0 / (1 + i + j);
    jordan(i, i) = 2.0;
    if (i < 9) jordan(i, i + 1) = 1.0;
  }
  // Dense but for rows 3 and 6, whose only entry is on the diagonal: they
  // isolate eigenvalues, which DGEEV's balancing moves to the end (6, then 3).
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i) split(i, j) = (i == j ? i : 0.0) + 1.0 / (1.0 + i + 2.0 * j);
  for (int j = 0; j < 10; ++j) split(3, j) = split(6, j) = 0.0;
  split(3, 3) = 7.0;
  split(6, 6) = -7.0;
  const structured cases[] = {{"zero", Matrix10::Zero()},
                              {"identity", Matrix10::Identity()},
                              {"upper_triangular", upper},
                              {"isolated_rows", split}};
  for (const auto& c : cases) {
    bool converged = false;
    const spectrum ours = our_spectrum(c.a, &converged);
    ASSERT_TRUE(converged) << c.name;
    expect_same_spectrum(ours, dgeev_spectrum(c.a), 1e-12, c.name);
  }
  // A defective eigenvalue of multiplicity 10 moves by about eps^(1/10) in
  // any order and in either direction, so only its place is checked.
  bool converged = false;
  const spectrum ours = our_spectrum(jordan, &converged);
  ASSERT_TRUE(converged);
  for (int i = 0; i < 10; ++i) EXPECT_LT(std::hypot(ours.real[i] - 2.0, ours.imaginary[i]), 0.05);
}

TEST(RealEigenvalues10, NonFiniteEntriesAreRefused) {
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
    Matrix10 a = Matrix10::Identity();
    a(3, 7) = bad;
    bool converged = true;
    our_spectrum(a, &converged);
    EXPECT_FALSE(converged) << bad;
  }
}

}  // namespace
