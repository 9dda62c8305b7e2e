#include "solvix/math/plane_fitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace solvix {
namespace {

struct cloud {
  std::vector<double> x, y, z;
  void add(double a, double b, double c) {
    x.push_back(a);
    y.push_back(b);
    z.push_back(c);
  }
  std::uint64_t size() const { return x.size(); }
};

struct fitted {
  double a, b, c, d;
  std::vector<double> weights;
};

fitted fit(const cloud& p, std::mt19937& rng, std::uint64_t max_trials = 20) {
  fitted f{0, 0, 0, 0, std::vector<double>(p.size(), -7.0)};
  plane_fitting_robust(&f.a, &f.b, &f.c, &f.d, p.size(), p.x.data(), p.y.data(), p.z.data(),
                       max_trials, f.weights.data(), rng);
  return f;
}

// The same plane up to the sign of (a, b, c, d).
void expect_plane(const fitted& f, double a, double b, double c, double d, double tol) {
  const double s = (f.a * a + f.b * b + f.c * c) < 0 ? -1.0 : 1.0;
  EXPECT_NEAR(s * f.a, a, tol);
  EXPECT_NEAR(s * f.b, b, tol);
  EXPECT_NEAR(s * f.c, c, tol);
  EXPECT_NEAR(s * f.d, d, tol);
}

TEST(PlaneFitting, ThreePointsGiveTheExactPlane) {
  std::mt19937 rng(5489);
  const std::mt19937 before = rng;
  cloud equilateral;
  equilateral.add(1, 0, 0);
  equilateral.add(0, 1, 0);
  equilateral.add(0, 0, 1);
  const fitted f = fit(equilateral, rng);
  const double s = 1 / std::sqrt(3.0);
  // Normal e1 x e2 = (P - Q) x (Q - R), d from Q.
  EXPECT_NEAR(f.a, s, 1e-15);
  EXPECT_NEAR(f.b, s, 1e-15);
  EXPECT_NEAR(f.c, s, 1e-15);
  EXPECT_NEAR(f.d, -s, 1e-15);
  EXPECT_EQ(f.weights, std::vector<double>(3, -7.0));
  EXPECT_EQ(rng, before);

  cloud collinear;
  collinear.add(0, 0, 0);
  collinear.add(1, 1, 1);
  collinear.add(2, 2, 2);
  EXPECT_TRUE(std::isnan(fit(collinear, rng).a));
}

TEST(PlaneFitting, TooFewPointsGiveANanPlaneAndTouchNothing) {
  std::mt19937 rng(5489);
  const std::mt19937 before = rng;
  cloud two;
  two.add(0, 0, 0);
  two.add(1, 0, 0);
  const fitted f = fit(two, rng);
  EXPECT_TRUE(std::isnan(f.a) && std::isnan(f.b) && std::isnan(f.c) && std::isnan(f.d));
  EXPECT_EQ(f.weights, std::vector<double>(2, -7.0));
  EXPECT_EQ(rng, before);
}

TEST(PlaneFitting, FourCoplanarPointsByLeastSquares) {
  std::mt19937 rng(5489);
  cloud p;  // on x + 2y + 2z = 3
  p.add(3, 0, 0);
  p.add(1, 1, 0);
  p.add(1, 0, 1);
  p.add(-1, 1, 1);
  const fitted f = fit(p, rng);
  expect_plane(f, 1.0 / 3, 2.0 / 3, 2.0 / 3, -1, 1e-12);
  EXPECT_EQ(f.weights, std::vector<double>(4, -7.0));
}

TEST(PlaneFitting, FivePointsWithOneOutlier) {
  std::mt19937 rng(5489);
  cloud p;  // z = 2 and one point far off it
  p.add(0, 0, 2);
  p.add(4, 0, 2);
  p.add(0, 4, 2);
  p.add(10, 0, 50);
  p.add(4, 4, 2);
  const fitted f = fit(p, rng);
  expect_plane(f, 0, 0, 1, -2, 1e-12);
  EXPECT_EQ(f.weights, (std::vector<double>{1, 1, 1, 0, 1}));
}

TEST(PlaneFitting, CollinearFirstSampleDoesNotPoisonTheSearch) {
  std::mt19937 rng(5489);
  cloud p;  // points 0, 1, 2 on a line in the plane y = 1
  p.add(0, 1, 0);
  p.add(1, 1, 1);
  p.add(2, 1, 2);
  p.add(5, 1, -3);
  p.add(-2, 1, 4);
  p.add(1, 9, 1);
  const fitted f = fit(p, rng);
  expect_plane(f, 0, 1, 0, -1, 1e-12);
  EXPECT_EQ(f.weights[5], 0.0);

  // All points on one line: no subset spans a plane.
  cloud line;
  for (int i = 0; i < 6; ++i) line.add(i, 2 * i, 3 * i);
  const fitted none = fit(line, rng);
  EXPECT_TRUE(std::isnan(none.a));
  EXPECT_EQ(none.weights, std::vector<double>(6, 0.0));
}

TEST(PlaneFitting, TwelveInliersAndEightOutliersPinned) {
  // 20 random samples: the true plane is found with probability about 0.986;
  // with the generator seeded 5489 it is.
  std::mt19937 scene_rng(5489);
  std::uniform_real_distribution<double> uniform(-5, 5);
  cloud p;
  for (int i = 0; i < 20; ++i) {
    const double u = uniform(scene_rng), v = uniform(scene_rng);
    if (i % 5 == 1 || i % 5 == 3)
      p.add(u, v, 3 + uniform(scene_rng) + (uniform(scene_rng) > 0 ? 10 : -10));
    else
      p.add(u, v, 0.5 * u - 0.25 * v + 3);  // z = 0.5 x - 0.25 y + 3
  }
  std::mt19937 rng(5489);
  const fitted f = fit(p, rng);
  const double len = std::sqrt(0.25 + 0.0625 + 1);
  expect_plane(f, -0.5 / len, 0.25 / len, 1 / len, -3 / len, 1e-9);
  for (int i = 0; i < 20; ++i) {
    const bool outlier = i % 5 == 1 || i % 5 == 3;
    // Inliers sit within rounding of the plane, so their weights are of
    // order one rather than exactly 1.
    if (outlier) {
      EXPECT_LT(f.weights[i], 1e-6) << i;
    } else {
      EXPECT_GT(f.weights[i], 0.1) << i;
    }
  }
}

TEST(PlaneFittingLmeds, ExhaustiveTiesKeepTheEarlierPlane) {
  std::mt19937 rng(5489);
  cloud p;  // five points on z = 0: every subset scores 0
  p.add(0, 0, 0);
  p.add(1, 0, 0);
  p.add(0, 1, 0);
  p.add(1, 1, 0);
  p.add(2, 3, 0);
  std::vector<double> scratch(5);
  double a, b, c, d;
  const double score = plane_fitting_lmeds(&a, &b, &c, &d, 5, p.x.data(), p.y.data(), p.z.data(),
                                           3, 20, scratch.data(), rng);
  EXPECT_EQ(score, 0.0);
  // The first subset (0, 1, 2): e1 = (-1,0,0), e2 = (1,-1,0), normal e3 x e1... any
  // unit normal along z; its sign shows which subset won.
  double a0, b0, c0, d0;
  cloud first3;
  first3.add(0, 0, 0);
  first3.add(1, 0, 0);
  first3.add(0, 1, 0);
  std::vector<double> w(3);
  plane_fitting_robust(&a0, &b0, &c0, &d0, 3, first3.x.data(), first3.y.data(), first3.z.data(),
                       20, w.data(), rng);
  EXPECT_EQ(c, c0);
  EXPECT_EQ(std::fabs(c), 1.0);
}

}  // namespace
}  // namespace solvix
