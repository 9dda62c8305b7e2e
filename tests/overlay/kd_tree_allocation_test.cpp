// What the k-d tree allocates: building takes the tree object, its node
// array and one index array; a search takes nothing. Its own executable, as
// it replaces the global operator new to count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "solvix/math/kd_tree_search.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The replaced operator new takes its memory from malloc; GCC 12 still calls
// the free below a mismatch once the two are inlined into each other.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace vistrel::testing {
namespace {

struct Pt {
  float x, y;
};
using Tree = solvix::da::kd_tree_search<float, 2>;

TEST(KdTreeAllocation, BuildingTakesThreeBlocksAndSearchingNone) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> across(0.0f, 3840.0f);
  std::vector<Pt> points(10000);
  for (Pt& p : points) p = {across(rng), across(rng) * 0.5625f};
  std::vector<Tree::result> results(100);
  std::vector<std::uint64_t> stack(Tree::stack_words(points.size()));

  const long before_build = g_allocations.load();
  const auto tree = Tree::build(std::span<const Pt>(points));
  EXPECT_EQ(g_allocations.load() - before_build, 3);

  const long before_search = g_allocations.load();
  for (int i = 0; i < 1000; ++i) {
    std::fill(results.begin(), results.end(), Tree::result{105.0f * 105.0f, 0});
    tree->search({across(rng), across(rng) * 0.5625f}, stack, results);
  }
  EXPECT_EQ(g_allocations.load() - before_search, 0);
}

}  // namespace
}  // namespace vistrel::testing
