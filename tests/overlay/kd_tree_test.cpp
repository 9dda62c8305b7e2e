// The k-d tree against a brute-force scan with the same insertion rule, and
// the layout of its node array.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvix/math/kd_tree_search.h"

namespace vistrel::testing {
namespace {

// In the tree's nodes x is axis 0 and y is axis 1.
struct Pt {
  float x = 0.0f;
  float y = 0.0f;
};

using Tree = solvix::da::kd_tree_search<float, 2>;
using Result = Tree::result;

// The reference: every point in order, inserted as the tree inserts.
std::vector<Result> BruteForce(const std::vector<Pt>& points, Pt q, float bound, std::size_t capacity) {
  // Unused entries hold (bound, 0), so the last entry is the limit for a new point from the start:
  // the bound until the buffer fills, the worst kept distance afterwards. The capacity must be at
  // least 1, and the bound is a squared distance.
  std::vector<Result> results(capacity, Result{bound, 0});
  for (std::uint64_t i = 0; i < points.size(); ++i) {
    const float dx = q.x - points[i].x, dy = q.y - points[i].y;
    const float d = dx * dx + dy * dy;
    // Strictly less, so a point at the bound, or level with the worst entry of a full buffer, is
    // left out.
    if (!(d < results.back().distance2)) continue;
    // Finds the first entry not below d, so a new point goes ahead of earlier ones at the same
    // distance. With three entries, distances 4, 9, 4 from points 0, 1, 2 end as points 2, 0, 1.
    auto at = std::lower_bound(results.begin(), results.end(), d,
                               [](const Result& r, float v) { return r.distance2 < v; });
    // Shifts the tail one place back and drops the last entry, which is either an unused one or
    // the worst kept.
    std::move_backward(at, results.end() - 1, results.end());
    *at = {d, i};
  }
  return results;
}

// Prepares what the tree expects of its caller: a buffer filled with the squared bound and a stack
// sized for the point count.
std::vector<Result> Search(const Tree& tree, Pt q, float bound, std::size_t capacity) {
  std::vector<Result> results(capacity, Result{bound, 0});
  std::vector<std::uint64_t> stack(Tree::stack_words(tree.point_count()));
  tree.search({q.x, q.y}, stack, results);
  return results;
}

// The order matters: CaseName uses the value as an index into its names, and the test adds it to
// the random seed.
enum class Layout { kUniform, kClustered, kDuplicates, kCoincident };

std::vector<Pt> MakePoints(std::size_t n, Layout layout, std::mt19937& rng) {
  std::uniform_real_distribution<float> across(0.0f, 1000.0f);
  std::normal_distribution<float> spread(0.0f, 6.0f);
  std::vector<Pt> points;
  for (std::size_t i = 0; i < n; ++i) {
    switch (layout) {
      case Layout::kUniform: points.push_back({across(rng), across(rng)}); break;
      case Layout::kClustered: {
        // Centres at x 100, 500, 900 and y 200, 500; i modulo 3 and modulo 2 together run through
        // all six pairs.
        const float cx = static_cast<float>(100 + 400 * (i % 3)), cy = static_cast<float>(200 + 300 * (i % 2));
        points.push_back({cx + spread(rng), cy + spread(rng)});
        break;
      }
      case Layout::kDuplicates:
        // Every fourth point repeats an earlier one: point 3 copies point 1, and point 7 copies
        // point 3. The others have x rounded down to a multiple of 50, such as 737 to 700, so many
        // points share a split key without being equal.
        points.push_back(i % 4 == 3 && i > 0 ? points[i / 2] : Pt{std::floor(across(rng) / 50) * 50, across(rng)});
        break;
      case Layout::kCoincident: points.push_back({321.5f, 654.25f}); break;
    }
  }
  return points;
}

// The distance sequence equals the reference's; indices agree as a set
// wherever the distance is below the last one found (ties at the cut may
// keep different points), and every left-over entry stays (bound, 0).
void ExpectSameAnswer(const std::vector<Result>& got, const std::vector<Result>& want, float bound,
                      const std::vector<Pt>& points, Pt q, const std::string& where) {
  // An ASSERT here returns from this helper, not from the test that called it, so the remaining
  // queries still run.
  ASSERT_EQ(got.size(), want.size()) << where;
  // Stays below any squared distance when nothing was found, which leaves both index sets empty.
  float last = -1.0f;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Exact float equality, which is why the reference computes its distances as dx * dx + dy * dy
    // in float.
    ASSERT_EQ(got[i].distance2, want[i].distance2) << where << " entry " << i;
    if (got[i].distance2 < bound) {
      last = got[i].distance2;
      // The indices of ties at the cut are not compared with the reference, so each returned index
      // is checked on its own: it must exist, and its point must lie at the reported distance.
      const Pt& p = points.at(got[i].index);
      const float dx = q.x - p.x, dy = q.y - p.y;
      EXPECT_EQ(dx * dx + dy * dy, got[i].distance2) << where << " entry " << i << " names another point";
    } else {
      EXPECT_EQ(got[i].distance2, bound) << where;
      EXPECT_EQ(got[i].index, 0u) << where << " entry " << i << " was written";
    }
  }
  // Multisets, so a point returned twice is not hidden. For distances 1, 4, 9, 9 the last is 9,
  // and the indices at 1 and 4 are compared.
  std::multiset<std::uint64_t> a, b;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].distance2 < last) a.insert(got[i].index);
    if (want[i].distance2 < last) b.insert(want[i].index);
  }
  EXPECT_EQ(a, b) << where;
}

struct BruteForceCase {
  std::size_t n;
  Layout layout;
};

class KdTreeAgainstBruteForce : public ::testing::TestWithParam<BruteForceCase> {};

TEST_P(KdTreeAgainstBruteForce, SameNearestPointsForEveryBufferAndRadius) {
  const BruteForceCase c = GetParam();
  // The seed comes from the case, so a failure repeats: n 10 with duplicates gives 10 · 7 + 2 =
  // 72. As the layout adds at most 3, no two cases share a seed.
  std::mt19937 rng(static_cast<unsigned>(c.n * 7 + static_cast<int>(c.layout)));
  const std::vector<Pt> points = MakePoints(c.n, c.layout, rng);
  const auto tree = Tree::build(std::span<const Pt>(points));
  // Zero is handled apart because 2 · 0 - 1 would wrap around in an unsigned type.
  ASSERT_EQ(tree->nodes.size(), c.n == 0 ? 0 : 2 * c.n - 1);
  std::uniform_real_distribution<float> anywhere(-300.0f, 1300.0f);  // inside and outside the points' box
  std::vector<Pt> queries;
  for (int i = 0; i < 40; ++i) queries.push_back({anywhere(rng), anywhere(rng)});
  if (!points.empty()) {
    // Queries that sit exactly on a point, where the nearest distance is 0.
    queries.push_back(points.front());
    queries.push_back(points.back());
  }
  // 200 is past what the buffer places by rank at the end, so the points
  // are placed one by one.
  for (const std::size_t capacity : {1u, 5u, 100u, 200u}) {
    // Radius 0 must return nothing, not even a point under the query, as no distance is below 0.
    // Radius 5000 takes in all points, so buffers larger than n keep unused entries at the end.
    for (const float radius : {0.0f, 7.0f, 60.0f, 5000.0f}) {
      for (const Pt& q : queries) {
        const float bound = radius * radius;
        const std::string where = "n " + std::to_string(c.n) + " buffer " + std::to_string(capacity) + " radius " +
                                  std::to_string(radius) + " at (" + std::to_string(q.x) + ", " + std::to_string(q.y) +
                                  ")";
        ExpectSameAnswer(Search(*tree, q, bound, capacity), BruteForce(points, q, bound, capacity), bound, points, q,
                         where);
      }
    }
  }
}

std::vector<BruteForceCase> BruteForceCases() {
  std::vector<BruteForceCase> cases;
  // 10 is the last size that fits in one bucket and 11 the first that splits. At 10000 points two
  // layouts are left out, which makes 34 cases.
  for (const std::size_t n : {0u, 1u, 2u, 3u, 10u, 11u, 12u, 1000u, 10000u}) {
    for (const Layout layout : {Layout::kUniform, Layout::kClustered, Layout::kDuplicates, Layout::kCoincident}) {
      if (n == 10000 && layout != Layout::kUniform && layout != Layout::kDuplicates) continue;
      cases.push_back({n, layout});
    }
  }
  return cases;
}

// The name must be unique for each case and made of letters and digits, as in Duplicates1000.
std::string CaseName(const ::testing::TestParamInfo<BruteForceCase>& info) {
  static const char* names[] = {"Uniform", "Clustered", "Duplicates", "Coincident"};
  return names[static_cast<int>(info.param.layout)] + std::to_string(info.param.n);
}

INSTANTIATE_TEST_SUITE_P(Points, KdTreeAgainstBruteForce, ::testing::ValuesIn(BruteForceCases()), CaseName);

TEST(KdTreeLayout, EmptyTreeHasNoNodesAndLeavesTheBuffer) {
  const std::vector<Pt> none;
  const auto tree = Tree::build(std::span<const Pt>(none));
  EXPECT_TRUE(tree->nodes.empty());
  EXPECT_EQ(tree->bucket_size, 10u);
  // Even an empty tree asks for one pair of stack words.
  EXPECT_EQ(Tree::stack_words(0), 2u);
  const std::vector<Result> results = Search(*tree, {0, 0}, 25.0f, 3);
  for (const Result& r : results) {
    EXPECT_EQ(r.distance2, 25.0f);
    EXPECT_EQ(r.index, 0u);
  }
}

TEST(KdTreeLayout, OnePointIsOnePointNode) {
  const std::vector<Pt> one{{3.0f, 4.0f}};
  const auto tree = Tree::build(std::span<const Pt>(one));
  ASSERT_EQ(tree->nodes.size(), 1u);
  // A single point gets no box around it: the root is the point node itself and keeps the
  // coordinates in its box fields.
  EXPECT_EQ(tree->nodes[0].kind, solvix::da::kd_point_node);
  EXPECT_EQ(tree->nodes[0].box[0], 3.0f);
  EXPECT_EQ(tree->nodes[0].box[1], 4.0f);
}

TEST(KdTreeLayout, UpToTenPointsAreOneBucketInVectorOrder) {
  for (std::size_t n = 2; n <= 10; ++n) {
    std::vector<Pt> points;
    // x falls as i rises, so a bucket sorted by x would fail the order check below.
    for (std::size_t i = 0; i < n; ++i) points.push_back({static_cast<float>(10 - i), static_cast<float>(i * i)});
    const auto tree = Tree::build(std::span<const Pt>(points));
    ASSERT_EQ(tree->nodes.size(), 2 * n - 1);
    const auto& box = tree->nodes[0];
    EXPECT_EQ(box.kind, solvix::da::kd_box_node);
    EXPECT_EQ(box.count_or_index, 2 * n - 1);
    EXPECT_EQ(box.axis, -1);
    // The box holds min x, max x, min y, max y. For n = 4 the x values are 10 down to 7 and the y
    // values 0, 1, 4, 9, giving 7, 10, 0, 9.
    EXPECT_EQ(box.box[0], static_cast<float>(11 - n));
    EXPECT_EQ(box.box[1], 10.0f);
    EXPECT_EQ(box.box[2], 0.0f);
    EXPECT_EQ(box.box[3], static_cast<float>((n - 1) * (n - 1)));
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(tree->nodes[1 + i].kind, solvix::da::kd_point_node);
      EXPECT_EQ(tree->nodes[1 + i].count_or_index, i);
    }
    // One box and n points leave n - 2 entries, which the skip node counts. With n = 2 there are
    // none, and nodes[n + 1] would be past the end.
    if (n >= 3) {
      EXPECT_EQ(tree->nodes[n + 1].kind, solvix::da::kd_skip_node);
      EXPECT_EQ(tree->nodes[n + 1].count_or_index, n - 2);
    }
  }
}

TEST(KdTreeLayout, ElevenPointsSplitFiveAndSixWithTheSecondChildTenEntriesOn) {
  std::vector<Pt> points;
  // 7 and 11 share no factor, so x takes each value from 0 to 10 once, in mixed order. That fixes
  // which points belong on each side of the split.
  for (int i = 0; i < 11; ++i) points.push_back({static_cast<float>((i * 7) % 11), static_cast<float>(i % 3)});
  const auto tree = Tree::build(std::span<const Pt>(points));
  ASSERT_EQ(tree->nodes.size(), 21u);
  const auto& split = tree->nodes[0];
  EXPECT_EQ(split.axis, 0);  // x spans 10, y only 2
  EXPECT_EQ(split.count_or_index, 21u);
  // Halfway between the key at m (5) and whichever first-child key the
  // selection left just before it.
  EXPECT_GE(split.value, 2.5f);
  EXPECT_LE(split.value, 4.5f);
  EXPECT_EQ(tree->nodes[1].count_or_index, 9u);   // five points
  EXPECT_EQ(tree->nodes[10].count_or_index, 11u);  // six points, at 0 + 2·5
  // A child's points follow its box node: entries 2 to 6 for the five points of the first child,
  // 11 to 16 for the six of the second.
  for (int i = 2; i < 7; ++i) EXPECT_LT(points[tree->nodes[i].count_or_index].x, 5.0f);
  for (int i = 11; i < 17; ++i) EXPECT_GE(points[tree->nodes[i].count_or_index].x, 5.0f);
}

TEST(KdTreeLayout, EqualExtentsSplitOnXAndCoincidentPointsStillAnswer) {
  // Forty points are too many for one bucket, so the tree has to split although no axis separates
  // them.
  std::vector<Pt> points(40, Pt{5.0f, 5.0f});
  const auto tree = Tree::build(std::span<const Pt>(points));
  EXPECT_EQ(tree->nodes[0].axis, 0);
  EXPECT_EQ(tree->nodes[0].value, 5.0f);
  const std::vector<Result> results = Search(*tree, {5.0f, 5.0f}, 1.0f, 50);
  // All distances are equal, so the set of indices is what shows that each point came back exactly
  // once from both sides of the split.
  std::set<std::uint64_t> found;
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(results[i].distance2, 0.0f);
    found.insert(results[i].index);
  }
  EXPECT_EQ(found.size(), 40u);
  EXPECT_EQ(results[40].distance2, 1.0f);
}

TEST(KdTreeSearch, APointAtTheRadiusIsNotReturned) {
  const std::vector<Pt> points{{3.0f, 4.0f}, {0.0f, 4.9f}};
  const auto tree = Tree::build(std::span<const Pt>(points));
  // Point 0 is at 9 + 16 = 25, the bound itself, and is refused; point 1 is at about 24.01 and is
  // taken.
  const std::vector<Result> results = Search(*tree, {0.0f, 0.0f}, 25.0f, 4);
  EXPECT_EQ(results[0].index, 1u);
  EXPECT_EQ(results[1].distance2, 25.0f);
  EXPECT_EQ(results[1].index, 0u);  // the bound itself, not point 0 at distance 5
}

TEST(KdTreeSearch, AFullBufferTakesNoPointAtItsWorstDistanceAndTheLaterVisitedComesFirst) {
  // Five points at distance 1, buffer of three: the first three visited
  // fill it, equal ones after them are not taken, and among equal distances
  // the one visited later stands first.
  const std::vector<Pt> points{{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
  const auto tree = Tree::build(std::span<const Pt>(points));
  // Five points form one bucket and are visited in index order. The buffer goes from {0} to {1, 0}
  // to {2, 1, 0}; after that the worst distance is 1, and points 3 and 4 are not below it.
  const std::vector<Result> results = Search(*tree, {0.0f, 0.0f}, 4.0f, 3);
  EXPECT_EQ(results[0].index, 2u);
  EXPECT_EQ(results[1].index, 1u);
  EXPECT_EQ(results[2].index, 0u);
}

TEST(KdTreeSearch, SearchingAgainIntoTheSameBufferAddsNoPointTwice) {
  std::mt19937 rng(4);
  const std::vector<Pt> points = MakePoints(500, Layout::kUniform, rng);
  const auto tree = Tree::build(std::span<const Pt>(points));
  std::vector<std::uint64_t> stack(Tree::stack_words(points.size()));
  // About ten of the 500 points are expected within 80 of the centre, so the buffer of 300 keeps
  // plenty of room. The plain insertion rule would take the same points again on the second
  // search, so the tree must do more than follow that rule.
  for (const std::size_t capacity : {10u, 300u}) {
    std::vector<Result> results(capacity, Result{80.0f * 80.0f, 0});
    tree->search({500, 500}, stack, results);
    const std::vector<Result> once = results;
    ASSERT_LT(once.front().distance2, 80.0f * 80.0f);
    tree->search({500, 500}, stack, results);
    for (std::size_t i = 0; i < capacity; ++i) {
      EXPECT_EQ(results[i].distance2, once[i].distance2) << capacity << " entry " << i;
      EXPECT_EQ(results[i].index, once[i].index) << capacity << " entry " << i;
    }
  }
}

// The result buffer, whether offered points one by one or a group at a
// time, ends entry for entry as inserting each point by the rule leaves it:
// order among equal distances included, across the sizes where it keeps
// points in offer order and places them at the end (up to 128), the group
// that would fill it, and the sizes where it places each point at once.
TEST(KdResultBuffer, SinglePointsAndGroupsEndAsTheRuleInsertsThem) {
  std::mt19937 rng(19);
  // Whole distances from 0 to 24 against a bound of 20 give many ties as well as values that must
  // be refused, 20 itself included.
  std::uniform_int_distribution<int> distance(0, 24), group(1, 16), kind(0, 2);
  const float bound = 20.0f;
  for (const std::size_t capacity : {1u, 3u, 8u, 9u, 17u, 100u, 127u, 128u, 129u, 200u}) {
    for (int round = 0; round < 30; ++round) {
      const std::size_t offered = static_cast<std::size_t>(round) * 11;  // 0 to 319 points
      std::vector<float> d(offered);
      for (float& v : d) v = static_cast<float>(distance(rng));  // many ties, some at or past the bound
      std::vector<Result> want(capacity, Result{bound, 0});
      // The same rule as in BruteForce, applied to bare distances.
      for (std::uint64_t i = 0; i < offered; ++i) {
        if (!(d[i] < want.back().distance2)) continue;
        auto at = std::lower_bound(want.begin(), want.end(), d[i],
                                   [](const Result& r, float v) { return r.distance2 < v; });
        std::move_backward(at, want.end() - 1, want.end());
        *at = {d[i], i};
      }
      std::vector<Result> got(capacity, Result{bound, 0});
      {
        // The inner block ends the buffer's life before got is compared, because for smaller sizes
        // the points are put in place at the end.
        solvix::da::kd_result_buffer<float> buffer(got);
        for (std::size_t i = 0; i < offered;) {
          // At least 1, so the loop moves on, and cut to what is left, so the last group stays
          // inside d.
          const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(group(rng)), offered - i);
          if (kind(rng) == 0) {
            for (std::size_t k = i; k < i + count; ++k) {
              // For single points the caller compares with worst() first; offer_each is handed the
              // whole group, distances past the bound included.
              if (d[k] < buffer.worst()) buffer.offer(d[k], k);
            }
          } else {
            // Turns a place within the group into the point's index: with i = 22, entry 3 of the
            // group is point 25.
            buffer.offer_each(d.data() + i, count, [i](std::size_t k) { return i + k; });
          }
          i += count;
        }
      }
      for (std::size_t i = 0; i < capacity; ++i) {
        ASSERT_EQ(got[i].distance2, want[i].distance2) << "buffer " << capacity << " of " << offered << " entry " << i;
        ASSERT_EQ(got[i].index, want[i].index) << "buffer " << capacity << " of " << offered << " entry " << i;
      }
    }
  }
}

TEST(KdTreeSearch, AnExactStackPassesAndOnePairLessThrows) {
  std::mt19937 rng(11);
  const std::vector<Pt> points = MakePoints(5000, Layout::kUniform, rng);
  const auto tree = Tree::build(std::span<const Pt>(points));
  const std::size_t words = Tree::stack_words(points.size());
  EXPECT_EQ(words, 2u * 12 + 2);  // floor(log2 5000) = 12
  std::vector<Result> results(100, Result{1e12f, 0});
  std::vector<std::uint64_t> exact(words);
  // A query in the far corner visits second children first all the way down.
  EXPECT_NO_THROW(tree->search({1000.0f, 1000.0f}, exact, results));
  // One pair is two words, so this stack has 24 of the 26. Running out has to raise an exception,
  // not write past the end.
  std::vector<std::uint64_t> short_stack(words - 2);
  EXPECT_THROW(tree->search({1000.0f, 1000.0f}, short_stack, results), std::length_error);
}

}  // namespace
}  // namespace vistrel::testing
