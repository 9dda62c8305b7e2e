/*
 * Exercises the RANSAC loop with scripted parts in place of real geometry. The row builder hands
 * over plain indices, the solver returns candidates from a script, and the scorer derives costs
 * and inlier flags from numbers inside each candidate, so the kept model, the status and the trial
 * count can be worked out by hand. When the loop ends without reaching the confidence, the
 * reported trial count is one more than the trials run. The last tests cover the correspondence
 * columns, the release of inlier flags and the truncated cost.
 */
#include "solvix/math/ransac.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace solvix {
namespace {

// A fake model names which correspondences it explains: entry 0 is the number
// of leading inliers, entry 1 the squared error each of them has, entry 2 an id.
using fake_model = std::array<double, 3>;

// Yields the index instead of data, so the samples the solver records are the index subsets the
// loop chose.
struct index_row {
  std::uint64_t operator()(const std::vector<double>&, std::uint64_t i) const { return i; }
};

// Returns a scripted list of candidates per trial (the last list repeats) and
// records the samples it was given.
struct scripted_solver {
  using model_type = fake_model;
  std::vector<std::vector<fake_model>> script;
  // Points to a vector owned by the test, so the record survives even though run takes the solver
  // by value and calls is counted on a copy.
  std::vector<std::vector<std::uint64_t>>* samples = nullptr;
  std::size_t calls = 0;

  std::size_t solve(std::span<const std::uint64_t> sample, std::span<fake_model> out) {
    if (samples) samples->emplace_back(sample.begin(), sample.end());
    // Clamping the index makes the last list repeat for later trials. The script must therefore
    // hold at least one list, and each list must fit into out, which is not checked here.
    const auto& list = script[std::min(calls, script.size() - 1)];
    ++calls;
    std::size_t m = 0;
    for (const auto& model : list) out[m++] = model;
    return m;
  }
};

struct leading_inlier_scorer {
  double squared_threshold = 1.0;
  double score(const fake_model& m, std::uint64_t n, const std::vector<double>&,
               std::span<std::uint32_t> flags) const {
    double cost = 0.0;
    for (std::uint64_t i = 0; i < n; ++i) {
      // Correspondences past the leading inliers get 4.0, above the threshold of 1.0, so each
      // costs 1. For {6, 0.5, id} on 10 correspondences the cost is 6 * 0.5 + 4 = 7.
      const double e = static_cast<double>(i) < m[0] ? m[1] : 4.0;
      cost += msac_cost(e, squared_threshold, flags[i]);
    }
    return cost;
  }
};

// Calls every candidate perfect whatever it holds: only the loop's own guard
// stands between a broken model and acceptance.
struct credulous_scorer {
  double reported_cost = 0.0;
  double score(const fake_model&, std::uint64_t n, const std::vector<double>&,
               std::span<std::uint32_t> flags) const {
    for (std::uint64_t i = 0; i < n; ++i) flags[i] = 1;
    return reported_cost;
  }
};

ransac_result<fake_model> run(std::uint64_t n, std::uint64_t k, scripted_solver solver,
                              std::uint64_t max_trials, double confidence,
                              std::mt19937& rng) {
  // Only the length matters: neither the row builder nor the scorer reads the values.
  const std::vector<double> data(n);
  return ransac_estimate(n, data, k, 4, solver, leading_inlier_scorer{}, max_trials, confidence,
                         rng, index_row{});
}

scripted_solver always(fake_model m) { return scripted_solver{{{m}}}; }

TEST(RansacLoop, AdaptiveTrialCountFollowsTheInlierRatio) {
  struct row {
    std::uint64_t n, inliers;
    ransac_status status;
    std::uint64_t trials;
  };
  // 30 log 0.84 > log 0.005 > 31 log 0.84; 3 of 10 never passes within the 45
  // subsets; w = 0.1 needs 527.18 trials in random mode (4950 subsets > 1000).
  constexpr ransac_status ok = ransac_status::success, failed = ransac_status::failure;
  for (const row r : {row{10, 4, ok, 31}, row{10, 3, failed, 46}, row{100, 10, ok, 528},
                      row{10, 10, ok, 1}, row{2, 2, ok, 1}}) {
    std::mt19937 rng(5489);
    const auto result = run(r.n, 2, always({double(r.inliers), 0.25, 0}), 1000, 0.995, rng);
    EXPECT_EQ(result.status, r.status) << r.n << " " << r.inliers;
    // The 46 for 3 of 10 means that all 45 subsets were tried and the loop ended one past them,
    // while the successful rows report the trial at which they stopped.
    EXPECT_EQ(result.trials, r.trials) << r.n << " " << r.inliers;
    ASSERT_EQ(result.inliers.size(), r.n);
    for (std::uint64_t i = 0; i < r.n; ++i) EXPECT_EQ(result.inliers[i], i < r.inliers ? 1u : 0u);
    EXPECT_DOUBLE_EQ(result.cost, 0.25 * r.inliers + 1.0 * (r.n - r.inliers));
  }
}

TEST(RansacLoop, TooFewCorrespondencesFailAtOnce) {
  std::mt19937 rng(5489);
  std::vector<std::vector<std::uint64_t>> samples;
  scripted_solver solver = always({5, 0, 0});
  solver.samples = &samples;
  const auto result = run(4, 5, solver, 1000, 0.995, rng);
  // With fewer correspondences than the sample size the flags stay empty and the count is 0,
  // unlike a zero trial limit, which gives n zero flags and a count of 1.
  EXPECT_EQ(result.status, ransac_status::failure);
  EXPECT_TRUE(result.inliers.empty());
  EXPECT_EQ(result.trials, 0u);
  EXPECT_TRUE(samples.empty());
}

TEST(RansacLoop, ZeroTrialLimitFailsWithoutATrial) {
  for (const std::uint64_t n : {2u, 10u, 100u}) {
    std::mt19937 rng(5489);
    const std::mt19937 before = rng;
    std::vector<std::vector<std::uint64_t>> samples;
    scripted_solver solver = always({double(n), 0, 0});
    solver.samples = &samples;
    // Even a model that explains everything must not be asked for: no sample reaches the solver
    // and the generator keeps its state.
    const auto result = run(n, 2, solver, 0, 0.995, rng);
    EXPECT_EQ(result.status, ransac_status::failure);
    EXPECT_EQ(result.trials, 1u);
    EXPECT_EQ(result.inliers, std::vector<std::uint32_t>(n, 0));
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(rng, before);
  }
}

TEST(RansacLoop, ConfidenceZeroStopsAtTheFirstKeptModel) {
  std::mt19937 rng(5489);
  // Two samples without candidates, then one whose model has only 2 of 10 inliers.
  const auto result = run(10, 2, scripted_solver{{{}, {}, {{2, 0, 7}}}}, 1000, 0.0, rng);
  // Trials without candidates still count, hence 3. Two inliers equal the sample size, which is
  // just enough to be kept, and confidence 0 asks for nothing more.
  EXPECT_EQ(result.status, ransac_status::success);
  EXPECT_EQ(result.trials, 3u);
  EXPECT_EQ(result.model[2], 7);
}

TEST(RansacLoop, ConfidenceOneAlwaysRunsToTheLimit) {
  std::mt19937 rng(5489);
  const auto exhaustive = run(10, 2, always({10, 0, 0}), 1000, 1.0, rng);
  // No number of trials reaches confidence 1, so the status is failure even for a perfect model;
  // the flags still describe the best model found.
  EXPECT_EQ(exhaustive.status, ransac_status::failure);
  EXPECT_EQ(exhaustive.trials, 46u);
  EXPECT_EQ(exhaustive.inliers, std::vector<std::uint32_t>(10, 1));
  const auto random = run(100, 2, always({100, 0, 0}), 50, 1.0, rng);
  EXPECT_EQ(random.status, ransac_status::failure);
  EXPECT_EQ(random.trials, 51u);
}

TEST(RansacLoop, ExhaustiveModeVisitsSubsetsInLexicographicOrder) {
  std::mt19937 rng(5489);
  const std::mt19937 before = rng;
  std::vector<std::vector<std::uint64_t>> samples;
  scripted_solver solver = always({1, 0, 0});  // fewer than k inliers: never kept
  solver.samples = &samples;
  const auto result = run(5, 2, solver, 1000, 0.995, rng);
  const std::vector<std::vector<std::uint64_t>> expected = {
      {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  EXPECT_EQ(samples, expected);
  EXPECT_EQ(result.status, ransac_status::failure);
  // 5 choose 2 gives 10 subsets, and the count ends one past them.
  EXPECT_EQ(result.trials, 11u);
  EXPECT_EQ(result.inliers, std::vector<std::uint32_t>(5, 0));
  EXPECT_EQ(rng, before) << "exhaustive mode must not draw from the generator";
}

TEST(RansacLoop, EqualCostGoesToTheLaterCandidate) {
  std::mt19937 rng(5489);
  // Within one sample, and across samples.
  const auto within = run(10, 2, scripted_solver{{{{6, 0.5, 1}, {6, 0.5, 2}}, {}}}, 3, 1.0, rng);
  // Both candidates cost 6 * 0.5 + 4 = 7. Confidence 1 makes all three trials run, and the empty
  // last list keeps the later ones from adding candidates.
  EXPECT_EQ(within.model[2], 2);
  const auto across = run(10, 2, scripted_solver{{{{6, 0.5, 1}}, {{6, 0.5, 2}}, {}}}, 3, 1.0, rng);
  EXPECT_EQ(across.model[2], 2);
  // The second model costs 6 * 0.6 + 4 = 7.6, more than 7, so the first one stays.
  const auto worse = run(10, 2, scripted_solver{{{{6, 0.5, 1}}, {{6, 0.6, 2}}, {}}}, 3, 1.0, rng);
  EXPECT_EQ(worse.model[2], 1);
}

TEST(RansacLoop, CheaperModelWithFewerInliersRaisesTheTrialsNeeded) {
  std::mt19937 rng(5489);
  // 6 of 10 inliers at 0.9 (cost 9.4), then 5 inliers at 0.0 (cost 5): kept,
  // although 6 of 10 would have stopped at trial 13 and 5 of 10 needs 19.
  const auto result = run(10, 2, scripted_solver{{{{6, 0.9, 1}}, {{5, 0.0, 2}}}}, 1000, 0.995, rng);
  // With 5 of 10 inliers a pair is all inliers with probability 0.25, and log 0.005 / log 0.75 =
  // 18.4, which rounds up to 19 trials.
  EXPECT_EQ(result.status, ransac_status::success);
  EXPECT_EQ(result.model[2], 2);
  EXPECT_EQ(result.trials, 19u);
}

TEST(RansacLoop, TooFewInliersAreNeverKept) {
  std::mt19937 rng(5489);
  // At confidence 0 a kept model would end the loop at once, so reaching 121, one past the 120
  // subsets of 10 choose 3, shows that two inliers are too few for samples of three.
  const auto result = run(10, 3, always({2, 0, 0}), 1000, 0.0, rng);
  EXPECT_EQ(result.status, ransac_status::failure);
  EXPECT_EQ(result.trials, 121u);
  EXPECT_EQ(result.inliers, std::vector<std::uint32_t>(10, 0));
}

TEST(RansacLoop, NonFiniteModelsAndCostsAreNeverKept) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> data(10);
  std::mt19937 rng(5489);
  {
    // A model with a NaN entry that its scorer calls perfect, then a good one.
    scripted_solver solver{{{{10, 0, nan}}, {{10, 0, 1}}}};
    const auto result = ransac_estimate(std::uint64_t{10}, data, 2, 1, solver, credulous_scorer{},
                                        1000, 0.995, rng, index_row{});
    EXPECT_EQ(result.status, ransac_status::success);
    // The rejected model uses up the first trial; the second one has only inliers and stops the
    // loop.
    EXPECT_EQ(result.trials, 2u);
    EXPECT_EQ(result.model[2], 1);
  }
  // Here the model is finite and every flag is set, so the cost alone must cause the rejection.
  // The zero flags at the end show that those of a rejected candidate do not reach the result.
  for (const double bad_cost : {nan, inf}) {
    scripted_solver solver = always({10, 0, 1});
    const auto result = ransac_estimate(std::uint64_t{10}, data, 2, 1, solver,
                                        credulous_scorer{bad_cost}, 1000, 0.995, rng, index_row{});
    EXPECT_EQ(result.status, ransac_status::failure);
    EXPECT_EQ(result.trials, 46u);
    EXPECT_EQ(result.inliers, std::vector<std::uint32_t>(10, 0));
  }
  {
    // Only broken models, scored honestly: every error is NaN, so every
    // correspondence is an outlier.
    const auto result = run(10, 2, always({10, nan, 1}), 1000, 0.995, rng);
    // NaN errors cost 1 each, so the total is a finite 10, but no inliers are left to support the
    // model.
    EXPECT_EQ(result.status, ransac_status::failure);
    EXPECT_EQ(result.inliers, std::vector<std::uint32_t>(10, 0));
  }
}

TEST(RansacLoop, CallersSolverIsUntouchedAndSolverErrorsPropagate) {
  std::mt19937 rng(5489);
  scripted_solver solver = always({10, 0, 0});
  run(10, 2, solver, 1000, 0.995, rng);
  EXPECT_EQ(solver.calls, 0u);

  struct throwing_solver {
    using model_type = fake_model;
    std::size_t solve(std::span<const std::uint64_t>, std::span<fake_model>) {
      throw std::runtime_error("solver failed");
    }
  };
  const std::vector<double> data(10);
  EXPECT_THROW(ransac_estimate(std::uint64_t{10}, data, 2, 1, throwing_solver{},
                               leading_inlier_scorer{}, 1000, 0.995, rng, index_row{}),
               std::runtime_error);
}

TEST(RansacLoop, HugeSubsetCountsChooseRandomSampling) {
  std::mt19937 rng(5489);
  std::vector<std::vector<std::uint64_t>> samples;
  scripted_solver solver = always({1, 0, 0});
  solver.samples = &samples;
  // Enumeration would start with 0 to 6, so a different first sample shows that random mode was
  // chosen. One inlier is fewer than seven, so nothing is kept and all 20 trials run.
  const auto result = run(100000, 7, solver, 20, 0.995, rng);
  EXPECT_EQ(result.status, ransac_status::failure);
  EXPECT_EQ(result.trials, 21u);
  ASSERT_EQ(samples.size(), 20u);
  EXPECT_NE(samples[0], (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6}));
  for (const auto& s : samples) {
    ASSERT_EQ(s.size(), 7u);
    for (std::size_t j = 1; j < s.size(); ++j) EXPECT_LT(s[j - 1], s[j]);
    EXPECT_LT(s.back(), 100000u);
  }
}

TEST(RansacLoop, ColumnsAndDefaultRowBuilderReadInterleavedPoints) {
  const std::vector<double> view1 = {1, 2, 3, 4};
  const std::vector<double> view2 = {5, 6, 7, 8};
  const auto columns = make_correspondence_columns(view1.data(), view2.data());
  // Each view stores x and y side by side, so point 1 is read from offsets 2 and 3.
  const point_correspondence row = correspondence_row_builder{}(columns, 1);
  EXPECT_EQ(row.x1, 3);
  EXPECT_EQ(row.y1, 4);
  EXPECT_EQ(row.x2, 7);
  EXPECT_EQ(row.y2, 8);
}

TEST(RansacResult, FreeInlierFlagsLeavesThemEmpty) {
  ransac_result<matrix3> result;
  result.inliers.assign(100, 1);
  result.free_inlier_flags();
  EXPECT_TRUE(result.inliers.empty());
  // Zero capacity shows that the memory is given back; clear() alone would leave the vector empty
  // but still allocated.
  EXPECT_EQ(result.inliers.capacity(), 0u);
}

TEST(MsacCost, NonFiniteErrorsAreOutliers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The starting value 7 is neither 0 nor 1, so a call that leaves the flag unwritten is noticed.
  std::uint32_t flag = 7;
  EXPECT_EQ(msac_cost(0.5, 1.0, flag), 0.5);
  EXPECT_EQ(flag, 1u);
  // The threshold is inclusive: an error equal to it still counts as an inlier.
  EXPECT_EQ(msac_cost(1.0, 1.0, flag), 1.0);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(msac_cost(1.5, 1.0, flag), 1.0);
  EXPECT_EQ(flag, 0u);
  for (const double bad : {nan, inf}) {
    flag = 7;
    EXPECT_EQ(msac_cost(bad, 1.0, flag), 1.0);
    EXPECT_EQ(flag, 0u);
    flag = 7;
    // One non-finite error is enough to make the correspondence an outlier, however small the
    // other one is.
    EXPECT_EQ(msac_cost(0.1, bad, 1.0, flag), 1.0);
    EXPECT_EQ(flag, 0u);
  }
  // Two errors are added, so 0.25 + 0.5 costs 0.75; with 1.5 the sum passes the threshold and the
  // cost is capped at 1.
  EXPECT_EQ(msac_cost(0.25, 0.5, 1.0, flag), 0.75);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(msac_cost(0.25, 1.5, 1.0, flag), 1.0);
  EXPECT_EQ(flag, 0u);
}

}  // namespace
}  // namespace solvix
