// Every root finder given a coefficient that is not finite: no roots, and no
// endless loop (the Jenkins-Traub search spins for ever on NaN unless refused).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "solvix/math/polynomial_roots.h"
#include "solvix/math/rotation3_fl2_3point.h"
#include "tests/teskcore/watchdog.h"

namespace solvix {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each of `base` with one coefficient replaced by NaN, +inf or -inf, at
// every position.
std::vector<std::vector<double>> Poisoned(const std::vector<double>& base) {
  std::vector<std::vector<double>> out;
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (const double bad : {kNaN, kInf, -kInf}) {
      std::vector<double> c = base;
      c[at] = bad;
      out.push_back(c);
    }
  }
  return out;
}

TEST(NonFiniteRoots, JenkinsTraubFailsWithNoRoots) {
  const teskcore::testing::Watchdog watchdog(std::chrono::seconds(20), "rpoly on non-finite coefficients");
  // Degrees 5 and 6, those of the three-point solver and the triangulator.
  for (const std::vector<double>& base :
       {std::vector<double>{1, -15, 85, -225, 274, -120}, std::vector<double>{2, 0.5, -3, 1, 4, -2, 0.25}}) {
    for (const std::vector<double>& c : Poisoned(base)) {
      const int degree = static_cast<int>(c.size()) - 1;
      std::vector<double> work(7 * (degree + 1)), re(degree, -99), im(degree, -99);
      rpoly state;
      state.point_arrays(work.data(), degree);
      int found = degree;
      state.find_roots(c.data(), found, re.data(), im.data());
      EXPECT_EQ(state.fail, 1);
      EXPECT_EQ(found, 0);
    }
  }
}

TEST(NonFiniteRoots, CubicQuadraticAndQuarticGiveNone) {
  for (const std::vector<double>& c : Poisoned({1, -6, 11, -6})) {
    double roots[3] = {};
    EXPECT_EQ(cubic_roots_real(c[0], c[1], c[2], c[3], roots), 0);
  }
  // A zero leading term is the quadratic's, the linear's and the constant's
  // case too: each must still see the bad coefficient.
  for (const std::vector<double>& c : Poisoned({0, 1, -3, 2})) {
    double roots[3] = {};
    EXPECT_EQ(cubic_roots_real(c[0], c[1], c[2], c[3], roots), 0);
  }
  for (const std::vector<double>& c : Poisoned({1, -3, 2})) {
    double r1 = 0, r2 = 0;
    EXPECT_EQ(quadratic_roots_real(c[0], c[1], c[2], r1, r2), 0);
  }
  for (const std::vector<double>& c : Poisoned({1, 0, -10, 0, 9})) {
    std::array<double, 8> x;
    solve_quartic(c[0], c[1], c[2], c[3], c[4], x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
    for (const double v : x) EXPECT_TRUE(std::isnan(v));
  }
}

// The three-point rotation solver reaches the root finder with whatever the
// track table held.
TEST(NonFiniteRoots, ThreePointSolverGivesNoModelForANonFiniteRow) {
  const teskcore::testing::Watchdog watchdog(std::chrono::seconds(20), "three-point solver on NaN");
  const projection_scales unit_view{1000, 1000, 0, 0};
  rotation3_fl2_est_2view_3point solver(unit_view, unit_view);
  const point_correspondence clean[3] = {
      {100, -50, 338.6, -171.313}, {-200, 120, -25.914, 37.877}, {50, 200, 273.162, 135.921}};
  std::array<rotation_model<2>, 10> out;
  ASSERT_EQ(solver.solve_sample(clean, out), 1u);
  for (int row = 0; row < 3; ++row) {
    for (int field = 0; field < 4; ++field) {
      for (const double bad : {kNaN, kInf}) {
        point_correspondence rows[3] = {clean[0], clean[1], clean[2]};
        double* fields[4] = {&rows[row].x1, &rows[row].y1, &rows[row].x2, &rows[row].y2};
        *fields[field] = bad;
        EXPECT_EQ(solver.solve_sample(rows, out), 0u) << row << " " << field;
      }
    }
  }
}

}  // namespace
}  // namespace solvix
