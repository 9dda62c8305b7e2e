// Candidate records of the initial-pair searches: the map's insertion rule
// and the candidate order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "solvix/twoview/initial_pair.h"

namespace {

using namespace solvix;

// The second and third statistics are fixed at 1.0, so table cases differ just in pair, count,
// median error and displacement.
initial_pair_candidate candidate(std::uint64_t a, std::uint64_t b, std::uint64_t count,
                                 double median, double displacement) {
  return {{a, b}, {count, 1.0, 1.0, median, displacement}};
}

// Takes the candidates by value, so sorting leaves the table's input untouched, and returns the
// pairs alone because they identify each candidate in the expected order.
std::vector<keyframe_pair> order(std::vector<initial_pair_candidate> v, pair_ranking r) {
  sort_initial_pair_candidates(v.data(), v.data() + v.size(), r);
  std::vector<keyframe_pair> keys;
  for (const auto& c : v) keys.push_back(c.pair);
  return keys;
}

TEST(InitialPairMap, ADuplicateKeepsTheFirstScore) {
  initial_pair_map map;
  const auto first = map.insert({{0, 2}, {10, 1.0, 2.0, 3.0, 4.0}});
  EXPECT_TRUE(first.second);
  // The same key with other numbers must be refused, and the returned iterator must point at the
  // stored entry, whose count is still 10.
  const auto again = map.insert({{0, 2}, {99, 9.0, 9.0, 9.0, 9.0}});
  EXPECT_FALSE(again.second);
  EXPECT_EQ(again.first->second.inlier_count, 10u);
  EXPECT_EQ(map.size(), 1u);
  // Pairs order by first index, then by second: {0, 5} comes before {1, 2} although 5 is larger
  // than 2.
  EXPECT_LT((keyframe_pair{0, 5}), (keyframe_pair{1, 2}));
  EXPECT_LT((keyframe_pair{1, 2}), (keyframe_pair{1, 3}));
}

struct order_case {
  const char* name;
  std::vector<initial_pair_candidate> input;
  pair_ranking ranking;
  std::vector<keyframe_pair> expected;
};

class CandidateOrder : public ::testing::TestWithParam<order_case> {};

TEST_P(CandidateOrder, SortsByDescendingProduct) {
  EXPECT_EQ(order(GetParam().input, GetParam().ranking), GetParam().expected);
}

const auto median = pair_ranking::planar_median_error;
const auto moved = pair_ranking::displacement;

// The key is inlier count times the chosen statistic. In largest_product_first the products are
// 10, 15 and 12, giving the order 15, 12, 10. Equal products keep their input order, as with 20
// and 20. Negative displacement codes give −1000 and −900, behind the products 1.5 and 0. A zero
// count and a zero median both give 0 and so tie.
INSTANTIATE_TEST_SUITE_P(
    Table, CandidateOrder,
    ::testing::Values(
        order_case{"empty", {}, median, {}},
        order_case{"single", {candidate(0, 1, 5, 2.0, 0.0)}, median, {{0, 1}}},
        order_case{"largest_product_first",
                   {candidate(0, 1, 10, 1.0, 0.0), candidate(0, 2, 5, 3.0, 0.0),
                    candidate(1, 2, 100, 0.12, 0.0)},
                   median, {{0, 2}, {1, 2}, {0, 1}}},
        order_case{"ties_keep_copy_order",
                   {candidate(0, 2, 10, 2.0, 0.0), candidate(1, 3, 20, 1.0, 0.0),
                    candidate(2, 4, 1, 1.0, 0.0)},
                   median, {{0, 2}, {1, 3}, {2, 4}}},
        order_case{"codes_sort_behind_every_statistic",
                   {candidate(0, 1, 500, 0.0, -2.0), candidate(0, 2, 900, 0.0, -1.0),
                    candidate(1, 2, 3, 0.0, 0.5), candidate(1, 3, 4, 0.0, 0.0)},
                   moved, {{1, 2}, {1, 3}, {0, 2}, {0, 1}}},
        order_case{"zero_count_gives_zero",
                   {candidate(0, 1, 0, 5.0, 0.0), candidate(0, 2, 3, 0.0, 0.0),
                    candidate(1, 2, 1, 0.5, 0.0)},
                   median, {{1, 2}, {0, 1}, {0, 2}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CandidateOrder, NaNProductsSortLastWithoutBreakingTheSort) {
  std::vector<initial_pair_candidate> v;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Every third index from 0 to 39 gets a NaN median, 14 in all, leaving 26 finite ones spread
  // between them. NaN compares false with everything, so a plain greater-than would not be a valid
  // sort order here.
  for (std::uint64_t i = 0; i < 40; ++i)
    v.push_back(candidate(i, i + 1, 10, i % 3 == 0 ? nan : static_cast<double>(i), 0.0));
  sort_initial_pair_candidates(v.data(), v.data() + v.size(), median);
  std::size_t first_nan = 0;
  while (first_nan < v.size() && !std::isnan(v[first_nan].score.planar_median_error)) ++first_nan;
  EXPECT_EQ(first_nan, 40u - 14u);
  for (std::size_t i = first_nan; i < v.size(); ++i)
    EXPECT_TRUE(std::isnan(v[i].score.planar_median_error)) << i;
  // All counts are 10, so descending medians mean descending products.
  for (std::size_t i = 1; i < first_nan; ++i)
    EXPECT_GE(v[i - 1].score.planar_median_error, v[i].score.planar_median_error);
}

}  // namespace
