// The five-point score's vector kernels against the plain per-point loop of
// the estimator's scoring steps, over a large set with many errors at the
// threshold, outliers and non-finite points: every flag and the cost equal
// the loop's bit for bit (both built without fused multiply-adds).
#include "solvix/twoview/e_matrix_5point_score.h"
#include "tests/twoview/estimator_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace solvix {
namespace {

using test::exact_pair_recipe;
using test::pair_arrays;

// Normalise, correct both points in two steps, measure in pixels, MSAC.
double plain_score(const e_matrix_5point_score& s, const matrix3& e, std::uint64_t n,
                   const correspondence_columns& points, std::vector<std::uint32_t>& flags) {
  const camera_intrinsics& k1 = s.intrinsics1;
  const camera_intrinsics& k2 = s.intrinsics2;
  // Flags and cost are compared bit for bit, so the order of operations matters: multiplying by a
  // stored reciprocal can round differently from dividing, and so can a regrouped sum.
  const double inv_fx1 = 1.0 / k1.focal, inv_fy1 = 1.0 / (k1.focal * k1.aspect);
  const double inv_fx2 = 1.0 / k2.focal, inv_fy2 = 1.0 / (k2.focal * k2.aspect);
  const double fy1 = k1.focal * k1.aspect, fy2 = k2.focal * k2.aspect;
  double cost = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double pu = (points.x1[i] - k1.cx) * inv_fx1, pv = (points.y1[i] - k1.cy) * inv_fy1;
    const double qu = (points.x2[i] - k2.cx) * inv_fx2, qv = (points.y2[i] - k2.cy) * inv_fy2;
    // For homogeneous p and q with last coordinate 1, m is E p and n holds the first two
    // components of Eᵀ q. c is the epipolar residual qᵀ E p, zero for a perfect match.
    const double m0 = e[0] * pu + e[1] * pv + e[2];
    const double m1 = e[3] * pu + e[4] * pv + e[5];
    const double m2 = e[6] * pu + e[7] * pv + e[8];
    const double n0 = e[0] * qu + e[3] * qv + e[6];
    const double n1 = e[1] * qu + e[4] * qv + e[7];
    const double c = qu * m0 + qv * m1 + m2;
    const double en0 = e[0] * n0 + e[1] * n1, en1 = e[3] * n0 + e[4] * n1;
    const double em0 = e[0] * m0 + e[3] * m1, em1 = e[1] * m0 + e[4] * m1;
    const double a = m0 * en0 + m1 * en1;
    const double b = 0.5 * (m0 * m0 + m1 * m1 + n0 * n0 + n1 * n1);
    // l is the smaller root of a l² − 2 b l + c = 0, written as c / (b + d) so that a = 0 needs no
    // special case: then d = b and l = c / (2b). A negative radicand gives NaN, which ends in the
    // outlier branch.
    const double d = std::sqrt(b * b - a * c);
    const double l = c / (b + d);
    const double mm0 = m0 - l * en0, mm1 = m1 - l * en1;
    const double nn0 = n0 - l * em0, nn1 = n1 - l * em1;
    // mm and nn are the line directions at the points as moved by the first step; l2 rescales that
    // step to them.
    const double l2 = l * 2.0 * d / (mm0 * mm0 + mm1 * mm1 + nn0 * nn0 + nn1 * nn1);
    // The corrections are in normalised units, so each axis's focal length turns them into pixels.
    // View 1 moves along nn, view 2 along mm.
    const double dx1 = k1.focal * l2 * nn0, dy1 = fy1 * l2 * nn1;
    const double dx2 = k2.focal * l2 * mm0, dy2 = fy2 * l2 * mm1;
    const double e1 = dx1 * dx1 + dy1 * dy1, e2 = dx2 * dx2 + dy2 * dy2;
    // NaN fails a comparison, so a non-finite point adds the fixed outlier cost instead of
    // spoiling the sum. Both errors must pass, equality included: at 4.0, errors 1 and 2.5 set the
    // flag and cost 3.5, while errors 0 and 4.1 clear it and cost 4.
    if (e1 <= s.squared_threshold && e2 <= s.squared_threshold) {
      flags[i] = 1;
      cost += e1 + e2;
    } else {
      flags[i] = 0;
      cost += s.squared_threshold;
    }
  }
  return cost;
}

class FivePointScore : public ::testing::Test {
 protected:
  // 10,007 correspondences (not a multiple of any lane count), σ 1.4 px
  // noise so that many errors sit at the 2 px threshold, 30 % outliers, and a
  // few non-finite or degenerate points.
  static pair_arrays make_pairs() {
    auto recipe = exact_pair_recipe(10007, 0.3, 2.0);
    recipe.noise_sigma = 1.4;
    pair_arrays p(recipe);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Coordinates are stored as x, y pairs: 2 * 17 is the x of point 17, 2 * 18 + 1 the y of point
    // 18. The altered points, 17 to 21, lie beyond the prefixes used by the short-set test.
    p.view1[2 * 17] = nan;
    p.view2[2 * 18 + 1] = inf;
    p.view1[2 * 19] = -inf;
    p.view1[2 * 20] = p.k1.cx;  // at the principal point
    p.view1[2 * 20 + 1] = p.k1.cy;
    p.view2[2 * 21] = 1e12;
    return p;
  }

  // Order matters: the tests take index 0 as the true matrix and index 1 as the slightly disturbed
  // one. The generator is reseeded on each call, so repeated calls return the same matrices.
  std::vector<matrix3> candidates() const {
    std::vector<matrix3> out;
    matrix3 truth;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) truth[3 * r + c] = pairs.pair.E(r, c);
    out.push_back(truth);
    std::mt19937 rng(11);
    std::normal_distribution<double> g;
    matrix3 nudged = truth, random{};
    for (double& v : nudged) v += 2e-3 * g(rng);
    for (double& v : random) v = g(rng);
    out.push_back(nudged);
    out.push_back(random);
    // With E = 0 each point ends in 0 / 0, so all 10,007 are outliers and the plain cost is 10,007
    // · 4 = 40,028.
    matrix3 zero{};
    out.push_back(zero);
    matrix3 broken = truth;
    broken[4] = std::numeric_limits<double>::quiet_NaN();
    out.push_back(broken);
    return out;
  }

  // Members initialise in declaration order and score reads the intrinsics out of pairs, so pairs
  // has to come first.
  const pair_arrays pairs = make_pairs();
  const e_matrix_5point_score score{pairs.k1, pairs.k2, 4.0};
};

TEST_F(FivePointScore, EveryKernelGivesThePlainLoopsFlagsAndCost) {
  const std::uint64_t n = pairs.size();
  const normalised_correspondences normalised(n, pairs.columns(), pairs.k1, pairs.k2);
  for (const matrix3& e : candidates()) {
    std::vector<std::uint32_t> expected(n);
    const double expected_cost = plain_score(score, e, n, pairs.columns(), expected);
    for (const auto kernel : {score_kernel::widest, score_kernel::one_lane,
                              score_kernel::two_lanes, score_kernel::four_lanes}) {
      SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)));
      // Flags start at 7, which the plain loop does not write, so a slot the kernel skips shows up
      // as a mismatch.
      std::vector<std::uint32_t> flags(n, 7u);
      const double cost = score.score(e, n, normalised, flags, kernel);
      EXPECT_EQ(flags, expected);
      if (std::isnan(expected_cost)) {
        EXPECT_TRUE(std::isnan(cost));
      } else {
        EXPECT_EQ(cost, expected_cost);
      }
    }
    std::vector<std::uint32_t> flags(n, 7u);
    EXPECT_EQ(score.score(e, n, pairs.columns(), flags), expected_cost);
    EXPECT_EQ(flags, expected);
  }
  // The set is strong only with many errors close to the threshold.
  std::vector<std::uint32_t> below(n), above(n);
  // Squared thresholds of 3.8 and 4.2 bracket 4.0, about 1.95 and 2.05 px. A point flagged at 4.2
  // but not at 3.8 has its larger error in that band.
  const e_matrix_5point_score tighter{pairs.k1, pairs.k2, 0.95 * 4.0};
  const e_matrix_5point_score looser{pairs.k1, pairs.k2, 1.05 * 4.0};
  plain_score(tighter, candidates()[0], n, pairs.columns(), below);
  plain_score(looser, candidates()[0], n, pairs.columns(), above);
  int near_threshold = 0;
  for (std::uint64_t i = 0; i < n; ++i) near_threshold += above[i] == 1 && below[i] == 0;
  EXPECT_GT(near_threshold, 50);
}

// Short sets run only the tail of the vector loops, or only the tail.
TEST_F(FivePointScore, ShortSetsGiveThePlainLoopsFlagsAndCost) {
  const normalised_correspondences normalised(pairs.size(), pairs.columns(), pairs.k1, pairs.k2);
  const matrix3 e = candidates()[1];
  // Lengths 0 to 9 cover every remainder modulo four, with zero, one and two full blocks of four.
  for (std::uint64_t n = 0; n <= 9; ++n) {
    std::vector<std::uint32_t> expected(n), flags(n);
    const double expected_cost = plain_score(score, e, n, pairs.columns(), expected);
    for (const auto kernel : {score_kernel::one_lane, score_kernel::two_lanes,
                              score_kernel::four_lanes}) {
      EXPECT_EQ(score.score(e, n, normalised, flags, kernel), expected_cost) << n;
      EXPECT_EQ(flags, expected) << n;
    }
  }
}

TEST_F(FivePointScore, AnEmptySetCostsNothing) {
  const normalised_correspondences none(0, pairs.columns(), pairs.k1, pairs.k2);
  std::vector<std::uint32_t> flags;
  for (const auto kernel : {score_kernel::one_lane, score_kernel::two_lanes,
                            score_kernel::four_lanes})
    EXPECT_EQ(score.score(candidates()[0], 0, none, flags, kernel), 0.0);
}

}  // namespace
}  // namespace solvix
