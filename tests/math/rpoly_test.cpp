/*
 * Checks the polynomial root finder on small exact cases, on polynomials built from known roots at
 * extreme scales, and on random sextics judged by their residuals. One helper takes the
 * coefficients, highest power first, lends the solver its workspace and returns the degree left,
 * the fail byte and the roots. The known-root test multiplies roots out into coefficients and
 * sorts both sides before comparing, so there the order in which roots are found does not matter.
 */
#include "solvix/math/polynomial_roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace solvix {
namespace {

struct found_roots {
  int degree;
  std::uint8_t fail;
  std::vector<std::complex<double>> roots;
};

found_roots find(std::vector<double> coefficients) {
  const int degree = static_cast<int>(coefficients.size()) - 1;
  std::vector<double> work(7 * (degree + 1), 0.0);
  rpoly state;
  // Neither 0 nor 1, so the values the tests expect must have been written by find_roots.
  state.fail = 7;
  state.point_arrays(work.data(), degree);
  std::vector<double> re(degree + 1, -99), im(degree + 1, -99);
  // Goes in as the degree and comes back as the number of roots to read: the zero leading
  // coefficient below turns 2 into 0.
  int d = degree;
  state.find_roots(coefficients.data(), d, re.data(), im.data());
  found_roots out{d, state.fail, {}};
  for (int i = 0; i < d; ++i) out.roots.emplace_back(re[i], im[i]);
  return out;
}

struct rpoly_case {
  const char* name;
  std::vector<double> coefficients;
  std::vector<std::complex<double>> roots;  // in the order found
  double tolerance;
};

TEST(Rpoly, EdgeTable) {
  using c = std::complex<double>;
  for (const rpoly_case& t : {
           rpoly_case{"quadratic, smaller root first", {1, -3, 2}, {c(1, 0), c(2, 0)}, 0},
           rpoly_case{"imaginary pair", {1, 0, 1}, {c(0, 1), c(0, -1)}, 0},
           rpoly_case{"trailing zeros first", {1, -1, 0, 0}, {c(0, 0), c(0, 0), c(1, 0)}, 0},
           rpoly_case{"linear", {2, -3}, {c(1.5, 0)}, 0},
           rpoly_case{"zero polynomial of degree 0", {5}, {}, 0},
       }) {
    const found_roots f = find(t.coefficients);
    EXPECT_EQ(f.fail, 0) << t.name;
    ASSERT_EQ(f.roots.size(), t.roots.size()) << t.name;
    // A tolerance of 0 makes EXPECT_NEAR demand equality, and comparing by index pins the order
    // too.
    for (std::size_t i = 0; i < t.roots.size(); ++i) {
      EXPECT_NEAR(f.roots[i].real(), t.roots[i].real(), t.tolerance) << t.name;
      EXPECT_NEAR(f.roots[i].imag(), t.roots[i].imag(), t.tolerance) << t.name;
    }
  }
  const found_roots zero_lead = find({0, 1, 2});
  EXPECT_EQ(zero_lead.fail, 1);
  EXPECT_EQ(zero_lead.degree, 0);
}

// Ties on the real part fall to the imaginary part, so a pair 2 + i, 2 - i sorts as 2 - i, 2 + i.
std::vector<std::complex<double>> sorted(std::vector<std::complex<double>> r) {
  std::sort(r.begin(), r.end(), [](auto a, auto b) {
    return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag();
  });
  return r;
}

// Coefficients of prod (x - r), real when complex roots come in pairs.
std::vector<double> from_roots(const std::vector<std::complex<double>>& roots, double lead) {
  std::vector<std::complex<double>> p = {1};
  for (const auto r : roots) {
    p.push_back(0);
    // Multiplies by (x - r) in place. Going down keeps p[i - 1] at its old value until it has been
    // used. Roots 1 and 2 take {1} to {1, -1} and then {1, -3, 2}.
    for (std::size_t i = p.size() - 1; i > 0; --i) p[i] -= r * p[i - 1];
  }
  std::vector<double> out;
  for (const auto v : p) out.push_back(lead * v.real());
  return out;
}

TEST(Rpoly, KnownRootsAcrossScales) {
  using c = std::complex<double>;
  const std::vector<std::vector<c>> sets = {
      {c(1, 0), c(2, 0), c(3, 0)},
      {c(-1.5, 0), c(0.25, 0), c(2, 1), c(2, -1), c(4, 0)},
      {c(0.3, 0.7), c(0.3, -0.7), c(-2, 0), c(1.44, 0), c(-0.5, 2), c(-0.5, -2)},
      {c(1e-3, 0), c(1, 0), c(1e3, 0), c(-5, 0), c(7, 0)},
  };
  for (const auto& roots : sets) {
    // Scaling by the leading coefficient leaves the roots alone but brings the coefficients near
    // the ends of the double range.
    for (const double scale : {1.0, 1e300, 1e-300}) {
      const std::vector<double> coefficients = from_roots(roots, scale);
      const found_roots f = find(coefficients);
      EXPECT_EQ(f.fail, 0) << "scale " << scale;
      ASSERT_EQ(f.degree, static_cast<int>(roots.size())) << "scale " << scale;
      const auto expected = sorted(roots), got = sorted(f.roots);
      for (std::size_t i = 0; i < roots.size(); ++i) {
        EXPECT_NEAR(got[i].real(), expected[i].real(), 1e-8 * std::max(1.0, std::abs(expected[i])))
            << "scale " << scale << " root " << i;
        EXPECT_NEAR(got[i].imag(), expected[i].imag(), 1e-8 * std::max(1.0, std::abs(expected[i])))
            << "scale " << scale << " root " << i;
      }
    }
  }
  // Real roots come out with imaginary parts exactly 0.
  const found_roots f = find({1, -6, 11, -6});
  for (const auto r : f.roots) EXPECT_EQ(r.imag(), 0.0);
}

TEST(Rpoly, RandomSexticsAgreeWithTheirResiduals) {
  std::mt19937 rng(5489);
  std::uniform_real_distribution<double> coefficient(-10, 10);
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<double> p(7);
    for (double& v : p) v = coefficient(rng);
    const found_roots f = find(p);
    ASSERT_EQ(f.fail, 0) << trial;
    ASSERT_EQ(f.degree, 6);
    for (const auto r : f.roots) {
      std::complex<double> value = 0, scale = 0;
      // Horner's rule twice: once for p(r), once with absolute values for the size of the terms
      // that cancel in it. The ratio bounds the error without knowing the true roots.
      for (const double v : p) {
        value = value * r + v;
        scale = scale * std::abs(r) + std::abs(v);
      }
      EXPECT_LT(std::abs(value), 1e-9 * std::abs(scale)) << trial;
    }
  }
}

}  // namespace
}  // namespace solvix
