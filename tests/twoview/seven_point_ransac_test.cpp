/*
 * Exercises the seven-point estimator at three levels: the whole RANSAC run, the Sampson score
 * that flags inliers, and the minimal solver with its cubic. The run() helper feeds a synthetic
 * pair to the estimator, which does its work on construction, so the tests read status, trials,
 * flags and F from the returned object. Fixed generator seeds make the trial counts reproducible.
 * The solver tests build rows of correspondences themselves and must call allocate() before
 * solve().
 */
#include "solvix/twoview/fundamental_matrix_est_7point.h"
#include "tests/twoview/estimator_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace solvix {
namespace {

using test::exact_pair_recipe;
using test::pair_arrays;
using vistrel::support::CalibratedPairRecipe;

// The generator is taken by reference, so a run advances the caller's state; tests that expect
// exact trial counts start from a newly seeded one.
fundamental_matrix_est_7point_ransac run(const pair_arrays& p, std::uint64_t n, double threshold,
                                         std::mt19937& rng, double confidence = 0.995) {
  return fundamental_matrix_est_7point_ransac(n, p.columns(), p.k1.aspect, p.k2.aspect, threshold,
                                              1000, confidence, rng);
}

TEST(SevenPointRansac, SixCorrespondencesAreTooFew) {
  const pair_arrays p(exact_pair_recipe(6));
  std::mt19937 rng(5489);
  const auto est = run(p, 6, 1.0, rng);
  EXPECT_EQ(est.status(), ransac_status::failure);
}

TEST(SevenPointRansac, SevenExactCorrespondencesSucceedAtTheFirstTrial) {
  const pair_arrays p(exact_pair_recipe(7));
  std::mt19937 rng(5489);
  const auto est = run(p, 7, 1.0, rng);
  ASSERT_EQ(est.status(), ransac_status::success);
  // Seven points allow only one sample, the full set. Once it explains all seven, the inlier ratio
  // is 1 and the adaptive bound asks for no further trial.
  EXPECT_EQ(est.result().trials, 1u);
  EXPECT_EQ(est.result().inliers, std::vector<std::uint32_t>(7, 1u));
}

TEST(SevenPointRansac, HalfGrossOutliersStopAtTheAdaptiveBound) {
  const pair_arrays p(exact_pair_recipe(100, 0.5));
  std::mt19937 rng(5489);
  const auto est = run(p, p.size(), 1.0, rng);
  ASSERT_EQ(est.status(), ransac_status::success);
  // ln(0.005) / ln(1 - 0.5^7) = 675.8...
  EXPECT_EQ(est.result().trials, 676u);
  // The exact flags expected below need an outlier-free sample to turn up before the bound stops
  // the run; this confirms it for the same seed.
  EXPECT_LT(test::first_clean_trial(p.size(), 7, p.truth, 5489), 676u);
  EXPECT_EQ(est.result().inliers, p.truth);
  EXPECT_LT(test::direction_distance(test::as_matrix(est.f()), p.pair.F), 1e-8);
}

// σ 0.5 px noise, 30 % gross outliers (at least 20 px off their epipolar
// lines), threshold 4 px on the Sampson distance. The accepted F comes from one minimal sample of
// seven noisy points and extrapolates worse than an essential matrix: on the
// default scene every flag is right, on others nearly every one.
class SevenPointRansacNoisy : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(SevenPointRansacNoisy, FlagsTheTrueInliersAndFindsF) {
  CalibratedPairRecipe pair_recipe = exact_pair_recipe(300, 0.3, 4.0);
  pair_recipe.noise_sigma = 0.5;
  // Only the scene varies with the parameter. The sampling generator below keeps its own fixed
  // seed.
  pair_recipe.seed = GetParam();
  const pair_arrays p(pair_recipe);
  std::mt19937 rng(5489);
  const auto est = run(p, p.size(), 4.0, rng);
  ASSERT_EQ(est.status(), ransac_status::success);
  const auto agreement = test::compare_flags(est.result().inliers, p.truth);
  if (pair_recipe.seed == 5489) {
    EXPECT_EQ(est.result().inliers, p.truth);
  } else {
    EXPECT_LE(agreement.false_inliers, 2u);
    // Integer division: 300 points with 30 % outliers leave 210 inliers, which allows 21 misses.
    EXPECT_LE(agreement.missed_inliers, agreement.inliers / 10);
  }
  // What F predicts: the Sampson distance of the noise-free points.
  std::vector<double> distances;
  const Eigen::Matrix3d f = test::as_matrix(est.f());
  for (const auto& x : p.pair.points)
    distances.push_back(
        vistrel::support::sampson_distance(f, p.pair.view1.project(x), p.pair.view2.project(x)));
  // Puts the middle element in place without a full sort. The median is used so that a few points
  // where F extrapolates badly do not decide the result.
  std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
  EXPECT_LT(distances[distances.size() / 2], 1.5);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SevenPointRansacNoisy, ::testing::Values(5489u, 1u, 2u, 3u, 4u, 5u),
                         [](const auto& param_info) { return "seed" + std::to_string(param_info.param); });

TEST(SevenPointScore, SampsonCostDoesNotDependOnTheScaleOfF) {
  CalibratedPairRecipe pair_recipe = exact_pair_recipe(50, 0.2, 4.0);
  pair_recipe.noise_sigma = 0.7;
  const pair_arrays p(pair_recipe);
  const fundamental_matrix_7point_score score{16.0};
  matrix3 f{};
  for (int i = 0; i < 9; ++i) f[i] = p.pair.F(i / 3, i % 3);
  std::vector<std::uint32_t> flags(p.size()), scaled_flags(p.size());
  const double cost = score.score(f, p.size(), p.columns(), flags);
  // The squared Sampson distance is a quotient whose numerator and denominator both grow with s²,
  // so s cancels, its sign included. The factors 1e-6 and 1e6 would expose any absolute threshold
  // on the size of F.
  for (const double s : {-3.0, 1e-6, 1e6}) {
    matrix3 g = f;
    for (double& v : g) v *= s;
    EXPECT_NEAR(score.score(g, p.size(), p.columns(), scaled_flags), cost, 1e-12 * cost);
    EXPECT_EQ(scaled_flags, flags);
  }
  // Comparing with the truth also rules out that the flags above agreed merely by being all zero.
  EXPECT_EQ(flags, p.truth);
}

TEST(SevenPointScore, NonFiniteDistancesAreOutliers) {
  const pair_arrays p(exact_pair_recipe(10));
  const fundamental_matrix_7point_score score{4.0};
  matrix3 zero{};  // 0/0 for every correspondence
  // Prefilled with 7 so that a flag the score fails to write would show.
  std::vector<std::uint32_t> flags(10, 7u);
  // Each outlier costs the score's bound: 10 * 4.0 = 40. A NaN distance compares false with
  // everything, so it must fall on the outlier side and must not reach the sum.
  EXPECT_EQ(score.score(zero, 10, p.columns(), flags), 40.0);
  EXPECT_EQ(flags, std::vector<std::uint32_t>(10, 0u));
}

TEST(SevenPointSolver, CoincidentPointsInAViewGiveNoCandidate) {
  const pair_arrays p(exact_pair_recipe(7));
  fundamental_matrix_est_7point solver;
  solver.allocate();
  std::vector<point_correspondence> rows;
  for (std::uint64_t i = 0; i < 7; ++i) rows.push_back(correspondence_row_builder{}(p.columns(), i));
  std::vector<matrix3> out(3);
  // The unchanged rows do give a candidate, so the zeros that follow are due to the coincident
  // points.
  EXPECT_GT(solver.solve(rows, out), 0u);
  // First only the second view collapses to one point, then the first view as well; either way a
  // view without spread has no scale to normalise by.
  for (auto& r : rows) r.x2 = 100.0, r.y2 = 200.0;
  EXPECT_EQ(solver.solve(rows, out), 0u);
  for (auto& r : rows) r.x1 = 100.0, r.y1 = 200.0;
  EXPECT_EQ(solver.solve(rows, out), 0u);
}

TEST(SevenPointSolver, EveryCandidateIsSingularAndFitsTheSample) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 50; ++trial) {
    CalibratedPairRecipe pair_recipe = exact_pair_recipe(7);
    pair_recipe.seed = 100 + trial;
    const pair_arrays p(pair_recipe);
    fundamental_matrix_est_7point solver{{}, {}, p.k1.aspect, p.k2.aspect};
    solver.allocate();
    std::vector<point_correspondence> rows;
    for (std::uint64_t i = 0; i < 7; ++i) rows.push_back(correspondence_row_builder{}(p.columns(), i));
    // The determinant condition is a cubic with at most three real roots, hence room for three
    // candidates.
    std::vector<matrix3> out(3);
    const std::size_t count = solver.solve(rows, out);
    ASSERT_GE(count, 1u);
    bool found = false;
    for (std::size_t c = 0; c < count; ++c) {
      // The determinant grows with the cube of the matrix scale, so the fixed bound below only
      // makes sense at unit norm.
      const Eigen::Matrix3d f = test::as_matrix(out[c]).normalized();
      EXPECT_LT(std::abs(f.determinant()), 1e-10);
      for (std::size_t i = 0; i < 7; ++i)
        EXPECT_LT(vistrel::support::sampson_distance(f, p.pair.x1[i], p.pair.x2[i]), 1e-6);
      // Several candidates can fit the seven points exactly; only one of them has to be the true
      // F.
      found |= test::direction_distance(f, p.pair.F) < 1e-6;
    }
    EXPECT_TRUE(found) << "seed " << pair_recipe.seed;
  }
}

TEST(SevenPointSolver, CubicOfTheDeterminantHasTheRootsOfTheDeterminant) {
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int trial = 0; trial < 20; ++trial) {
    double f1[9], f2[9], roots[3];
    for (double& v : f1) v = u(rng);
    for (double& v : f2) v = u(rng);
    const int count = fundamental_matrix_est_7point::solve_cubic(f1, f2, roots);
    ASSERT_GE(count, 1);
    for (int j = 0; j < count; ++j) {
      Eigen::Matrix3d m;
      // The root weights f1 and its complement weights f2: root 1 gives f1 itself and root 0 gives
      // f2.
      for (int i = 0; i < 9; ++i) m(i / 3, i % 3) = roots[j] * f1[i] + (1 - roots[j]) * f2[i];
      // The tolerance grows with the cube of 1 + |root|, as the terms of a 3x3 determinant do: a
      // root of 9 allows 1e-7 instead of 1e-10.
      EXPECT_NEAR(m.determinant(), 0.0, 1e-10 * (1 + std::abs(roots[j])) * (1 + std::abs(roots[j])) * (1 + std::abs(roots[j])));
    }
  }
}

TEST(SevenPointSolver, ASingularDifferenceLeavesAQuadraticWithTwoRoots) {
  // F1 - F2 with a zero row makes the cubic's leading coefficient
  // det(F1 - F2) exactly zero.
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(-1, 1);
  int two_roots = 0;
  for (int trial = 0; trial < 20; ++trial) {
    Eigen::Matrix3d f2, d;
    for (int i = 0; i < 9; ++i) f2(i / 3, i % 3) = u(rng);
    // Entries 6 to 8 are the last row and stay zero. Adding them to f2 changes nothing, so the
    // last rows of both matrices are equal to the bit and the leading coefficient cancels exactly.
    for (int i = 0; i < 9; ++i) d(i / 3, i % 3) = i < 6 ? u(rng) : 0.0;
    const matrix3 f1v = test::row_major_of(f2 + d), f2v = test::row_major_of(f2);
    double roots[3];
    const int count = fundamental_matrix_est_7point::solve_cubic(f1v.data(), f2v.data(), roots);
    // A quadratic has two real roots or none, apart from a double root, which random entries
    // practically do not produce.
    ASSERT_TRUE(count == 0 || count == 2) << count;
    for (int j = 0; j < count; ++j)
      EXPECT_NEAR((f2 + roots[j] * d).determinant(), 0.0, 1e-9 * (1 + roots[j] * roots[j]));
    if (count == 2) {
      EXPECT_NE(roots[0], roots[1]);
      ++two_roots;
    }
  }
  // Without this the test could pass with no real roots in any trial and check nothing.
  EXPECT_GT(two_roots, 0);
}

}  // namespace
}  // namespace solvix
