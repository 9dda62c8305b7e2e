// The Huber loss every robust problem shares: no weighting at a threshold
// of 0, continuity at the threshold, the linear growth beyond it and the
// derivative the Jacobians chain with.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solvix/optim/robust_loss.h"
#include "tests/support/jacobian_check.h"

namespace {

using solvix::optim::huber_scale;
using solvix::optim::huber_weight_pair;

void expect_identity(const double* d, const std::string& where) {
  EXPECT_EQ(d[0], 1.0) << where;
  EXPECT_EQ(d[1], 0.0) << where;
  EXPECT_EQ(d[2], 0.0) << where;
  EXPECT_EQ(d[3], 1.0) << where;
}

struct Unweighted {
  const char* name;
  double tau, ex, ey;
};

// No weighting: a threshold of 0 or below (whatever the residual, a zero one
// included, where a weight would be 0 / 0), inside the threshold, and exactly
// on it, where the weighted branch would give w = 1 and k = 0 anyway.
TEST(HuberLoss, LeavesThePairAloneWithoutAThresholdInsideItAndOnIt) {
  for (const Unweighted& c : {Unweighted{"zero_threshold", 0.0, 30.0, -40.0},
                              Unweighted{"zero_threshold_zero_residual", 0.0, 0.0, 0.0},
                              Unweighted{"negative_threshold", -4.0, 3.0, 4.0},
                              Unweighted{"inside", 26.0, 3.0, 4.0},
                              Unweighted{"zero_residual", 4.0, 0.0, 0.0},
                              Unweighted{"on_the_threshold", 25.0, 3.0, 4.0}}) {
    double d[4] = {7, 7, 7, 7};
    EXPECT_EQ(huber_scale(c.tau, c.ex, c.ey, d), 1.0) << c.name;
    expect_identity(d, c.name);
    double ex = c.ex, ey = c.ey;
    huber_weight_pair(c.tau, ex, ey, nullptr);
    EXPECT_EQ(ex, c.ex) << c.name;
    EXPECT_EQ(ey, c.ey) << c.name;
  }
}

TEST(HuberLoss, BeyondTheThresholdTheCostGrowsLinearly) {
  const double c = 2.0, tau = c * c;
  for (const double scale : {1.0 + 1e-9, 1.5, 10.0, 1e4}) {
    const double ex = 0.6 * c * scale, ey = -0.8 * c * scale;  // |e| = c scale
    double wx = ex, wy = ey;
    huber_weight_pair(tau, wx, wy, nullptr);
    const double e = std::hypot(ex, ey);
    EXPECT_NEAR(wx * wx + wy * wy, 2.0 * c * e - tau, 1e-12 * (2.0 * c * e)) << scale;
    EXPECT_LE(wx * wx + wy * wy, ex * ex + ey * ey) << scale;
    // The direction of the pair is kept.
    EXPECT_NEAR(wx * ey - wy * ex, 0.0, 1e-12 * e * e) << scale;
  }
}

// The derivative against central differences of the weighted pair.
TEST(HuberLoss, DerivativeIsThatOfTheWeightedPair) {
  const double tau = 9.0;
  for (const auto& [ex, ey] : {std::pair{5.0, 1.0}, std::pair{-2.0, 7.5}, std::pair{40.0, -30.0}}) {
    double d[4];
    huber_scale(tau, ex, ey, d);
    const vistrel::support::central_differences numeric(2, [&](const double* x, double* f) {
      f[0] = x[0];
      f[1] = x[1];
      huber_weight_pair(tau, f[0], f[1], nullptr);
    });
    for (std::size_t j = 0; j < 2; ++j) {
      const std::vector<double> column = numeric.column({ex, ey}, j, 1e-6);
      for (std::size_t row = 0; row < 2; ++row) EXPECT_NEAR(d[2 * row + j], column[row], 1e-7) << ex << " " << ey;
    }
  }
}

}  // namespace
