#include "solvix/twoview/e_matrix_est_5point_ransac.h"
#include "tests/twoview/estimator_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace solvix {
namespace {

using test::exact_pair_recipe;
using test::pair_arrays;
using vistrel::support::CalibratedPairRecipe;

e_matrix_est_5point_ransac run(const pair_arrays& p, std::uint64_t n, double threshold,
                               std::mt19937& rng, double confidence = 0.995,
                               std::uint64_t max_trials = 1000) {
  return e_matrix_est_5point_ransac(n, p.columns(), p.k1, p.k2, threshold, max_trials, confidence,
                                    rng);
}

TEST(FivePointRansac, FiveCorrespondencesAreTooFew) {
  const pair_arrays p(exact_pair_recipe(5));
  std::mt19937 rng(5489);
  const std::mt19937 before = rng;
  const auto est = run(p, 5, 1.0, rng);
  EXPECT_EQ(est.status(), ransac_status::failure);
  EXPECT_EQ(est.result().trials, 0u);
  EXPECT_TRUE(rng == before);
}

TEST(FivePointRansac, SixExactCorrespondencesSucceedAtTheFirstTrial) {
  const pair_arrays p(exact_pair_recipe(6));
  std::mt19937 rng(5489);
  const std::mt19937 before = rng;
  const auto est = run(p, 6, 1.0, rng);
  ASSERT_EQ(est.status(), ransac_status::success);
  EXPECT_EQ(est.result().trials, 1u);
  EXPECT_EQ(est.result().inliers, std::vector<std::uint32_t>(6, 1u));
  EXPECT_LT(test::direction_distance(test::as_matrix(est.e()), p.pair.E), 1e-8);
  EXPECT_TRUE(rng == before);  // exhaustive: the generator is not touched
}

TEST(FivePointRansac, SixWithOneOutlierRunOutOfSubsets) {
  // w = 5/6 needs more than ten trials; there are only six subsets.
  // A tight threshold on exact data: with only six points, a 1 px threshold
  // lets a candidate of a sample holding the outlier fit the sixth by chance.
  const pair_arrays p(exact_pair_recipe(6, 1.0 / 6.0, 1e-3));
  ASSERT_EQ(p.pair.outlier_indices.size(), 1u);
  std::mt19937 rng(5489);
  const auto est = run(p, 6, 1e-3, rng);
  EXPECT_EQ(est.status(), ransac_status::failure);
  EXPECT_EQ(est.result().trials, 7u);
}

TEST(FivePointRansac, HalfGrossOutliersStopAtTheAdaptiveBound) {
  const pair_arrays p(exact_pair_recipe(100, 0.5));
  std::mt19937 rng(5489);
  const auto est = run(p, p.size(), 1.0, rng);
  ASSERT_EQ(est.status(), ransac_status::success);
  // ln(0.005) / ln(1 - 0.5^5) = 166.2...: the rule succeeds at trial 167, once
  // the first all-inlier sample (drawn earlier) gave w = 1/2.
  EXPECT_EQ(est.result().trials, 167u);
  EXPECT_LT(test::first_clean_trial(p.size(), 5, p.truth, 5489), 167u);
  EXPECT_EQ(est.result().inliers, p.truth);
  EXPECT_LT(test::direction_distance(test::as_matrix(est.e()), p.pair.E), 1e-8);
}

// σ 0.5 px noise, 30 % gross outliers (at least 15 px off their epipolar
// lines), threshold 3 px. The accepted model comes from one minimal sample, so
// on some scenes an inlier at the edge of the noise falls outside it; on the
// default scene every flag is right.
class FivePointRansacNoisy : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(FivePointRansacNoisy, FlagsTheTrueInliersAndFindsThePose) {
  CalibratedPairRecipe pair_recipe = exact_pair_recipe(300, 0.3, 3.0);
  pair_recipe.noise_sigma = 0.5;
  pair_recipe.seed = GetParam();
  const pair_arrays p(pair_recipe);
  std::mt19937 rng(5489);
  const auto est = run(p, p.size(), 3.0, rng);
  ASSERT_EQ(est.status(), ransac_status::success);
  const auto agreement = test::compare_flags(est.result().inliers, p.truth);
  EXPECT_EQ(agreement.false_inliers, 0u);
  if (pair_recipe.seed == 5489) {
    EXPECT_EQ(est.result().inliers, p.truth);
  } else {
    EXPECT_LE(agreement.missed_inliers, agreement.inliers / 20);
  }
  EXPECT_LT(test::direction_distance(test::as_matrix(est.e()), p.pair.E), 3e-2);
}

INSTANTIATE_TEST_SUITE_P(Scenes, FivePointRansacNoisy, ::testing::Values(5489u, 3u, 4u, 8u, 13u),
                         [](const auto& param_info) { return "seed" + std::to_string(param_info.param); });

TEST(FivePointRansac, ScoreCountsNonFiniteErrorsAsOutliers) {
  const pair_arrays p(exact_pair_recipe(10));
  const e_matrix_5point_score score{p.k1, p.k2, 4.0};
  matrix3 broken{};
  broken.fill(std::nan(""));
  std::vector<std::uint32_t> flags(10, 7u);
  EXPECT_EQ(score.score(broken, 10, p.columns(), flags), 40.0);
  EXPECT_EQ(flags, std::vector<std::uint32_t>(10, 0u));
}

TEST(FivePointRansac, SampleSolverWorksInPixelsOfEachView) {
  const pair_arrays p(exact_pair_recipe(5));
  e_matrix_est_5point_sample_solver solver{p.k1, p.k2, {}};
  solver.solver.allocate();
  std::vector<point_correspondence> rows;
  for (std::uint64_t i = 0; i < 5; ++i) rows.push_back(correspondence_row_builder{}(p.columns(), i));
  std::vector<matrix3> out(10);
  const std::size_t count = solver.solve(rows, out);
  ASSERT_GT(count, 0u);
  double best = 1e9;
  for (std::size_t c = 0; c < count; ++c)
    best = std::min(best, test::direction_distance(test::as_matrix(out[c]), p.pair.E));
  EXPECT_LT(best, 1e-8);
}

TEST(FivePointRansac, ASampleWhoseSolveFailsGivesNoCandidate) {
  const pair_arrays p(exact_pair_recipe(5));
  e_matrix_est_5point_sample_solver solver{p.k1, p.k2, {}};
  solver.solver.allocate();
  solver.solver.workspace.assign(1, 0.0);  // every LAPACK call now reports INFO < 0
  std::vector<point_correspondence> rows;
  for (std::uint64_t i = 0; i < 5; ++i) rows.push_back(correspondence_row_builder{}(p.columns(), i));
  std::vector<matrix3> out(10);
  EXPECT_EQ(solver.solve(rows, out), 0u);
}

}  // namespace
}  // namespace solvix
