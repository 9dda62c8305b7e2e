/*
 * Tests how index subsets are drawn at random, enumerated in order and counted. The random part
 * pins both the indices and the number of generator outputs used for one seed, so a change in how
 * numbers are drawn fails here even if the samples remain valid.
 */
#include "solvix/math/ransac.h"
#include "solvix/math/ransac_sampling.h"

#include <gtest/gtest.h>

#include <vector>

namespace solvix {
namespace {

// How many outputs a call consumed: advance a copy until it matches.
std::uint64_t outputs_between(std::mt19937 before, const std::mt19937& after) {
  // The copy taken by value leaves the caller's snapshot alone, and the cap ends the loop if the
  // two states never meet.
  std::uint64_t used = 0;
  while (before != after && used < 100000) {
    before();
    ++used;
  }
  return used;
}

TEST(RandomSample, SeedGivesFixedSubsetsAndOutputCounts) {
  std::mt19937 rng(5489);
  std::uint64_t out[2] = {};
  std::mt19937 before = rng;
  EXPECT_EQ(random_sample(0, 10, out, 2, rng), out + 2);
  EXPECT_EQ(out[0], 3u);
  EXPECT_EQ(out[1], 8u);
  EXPECT_EQ(outputs_between(before, rng), 9u);
  // The second draw continues from the state the first one left, so its pinned values depend on
  // the order of these calls.
  before = rng;
  random_sample(0, 10, out, 2, rng);
  EXPECT_EQ(out[0], 4u);
  EXPECT_EQ(out[1], 6u);
  EXPECT_EQ(outputs_between(before, rng), 7u);
}

TEST(RandomSample, ShortRangesAreTakenWholeAndOffsetsKept) {
  std::mt19937 rng(5489);
  std::vector<std::uint64_t> out(5, 99);
  // Only three values exist for five slots: the returned end pointer marks how many were written,
  // and the rest keep 99.
  EXPECT_EQ(random_sample(7, 10, out.data(), 5, rng), out.data() + 3);
  EXPECT_EQ(out, (std::vector<std::uint64_t>{7, 8, 9, 99, 99}));
  EXPECT_EQ(random_sample(4, 4, out.data(), 2, rng), out.data());

  for (int t = 0; t < 200; ++t) {
    random_sample(20, 50, out.data(), 5, rng);
    for (std::size_t j = 0; j < 5; ++j) {
      EXPECT_GE(out[j], 20u);
      EXPECT_LT(out[j], 50u);
      if (j > 0) {
        EXPECT_LT(out[j - 1], out[j]);
      }
    }
  }
}

TEST(NextCombination, EnumeratesEverySubsetThenStops) {
  struct row {
    std::uint64_t n, k, count;
  };
  for (const row r : {row{5, 2, 10}, row{7, 3, 35}, row{6, 6, 1}, row{4, 1, 4}}) {
    std::vector<std::uint64_t> idx(r.k);
    for (std::uint64_t j = 0; j < r.k; ++j) idx[j] = j;
    std::vector<std::uint64_t> previous = idx;
    // Starts at 1 because the initial subset 0..k-1 counts too; for 6 choose 6 the loop body never
    // runs.
    std::uint64_t seen = 1;
    while (next_combination(r.k, idx.data(), r.n)) {
      EXPECT_LT(previous, idx);
      for (std::uint64_t j = 1; j < r.k; ++j) EXPECT_LT(idx[j - 1], idx[j]);
      EXPECT_LT(idx.back(), r.n);
      previous = idx;
      ++seen;
    }
    EXPECT_EQ(seen, r.count) << r.n << " choose " << r.k;
    for (std::uint64_t j = 0; j < r.k; ++j) EXPECT_EQ(previous[j], r.n - r.k + j);
  }
  // Index 4 is already at its maximum, so the first index moves to 1 and the second restarts right
  // after it, at 2.
  std::uint64_t idx[2] = {0, 4};
  EXPECT_EQ(next_combination(2, idx, 5), 1u);
  EXPECT_EQ(idx[0], 1u);
  EXPECT_EQ(idx[1], 2u);
}

TEST(SubsetCount, ExactBelowTheLimitSaturatedAbove) {
  struct row {
    std::uint64_t n, k, limit, count;
    bool above;
  };
  const std::uint64_t max = UINT64_MAX;
  // Above the limit the count is reported as limit + 1, as in 1001 for 4950 against 1000; a limit
  // of UINT64_MAX has no successor, so the count stays there. Equality, 4950 against 4950, is not
  // above.
  for (const row r : {row{10, 2, 1000, 45, false}, row{100, 2, 1000, 1001, true},
                      row{100, 2, 4950, 4950, false}, row{6, 5, 1000, 6, false},
                      row{5, 5, 1000, 1, false}, row{5, 5, 0, 1, true},
                      row{100000, 7, 1000, 1001, true}, row{1ull << 62, 3, 1000, 1001, true},
                      row{1ull << 40, 30, max, max, true}, row{60, 30, max, 118264581564861424ull, false}}) {
    // Starts as the opposite of the expected flag, so a call that fails to set it is caught.
    bool above = !r.above;
    EXPECT_EQ(ransac_detail::subset_count_up_to(r.n, r.k, r.limit, above), r.count)
        << r.n << " choose " << r.k;
    EXPECT_EQ(above, r.above) << r.n << " choose " << r.k;
  }
}

}  // namespace
}  // namespace solvix
