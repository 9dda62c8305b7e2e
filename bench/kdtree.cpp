// kdtree [--repeats 51]
//
// The 2D k-d tree of automatic deletion and the rubber band's update:
//  - a tree over 10^4 points spread over 3840x2160 (1 % of them duplicates):
//    build time and the blocks it allocates;
//  - queries at a radius of 105 pixels with a 100-entry buffer on that tree,
//    against a brute-force scan with the same insertion rule over the same
//    points, and the blocks the searches allocate;
//  - one band update with a 1,000-vertex lasso whose newest triangle's
//    bounds hold 1,000 of 5,000 points, the distance sort included.
// Medians over the repeats; the last line is one JSON object of the figures.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/process_report.h"
#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/analysis/effect/AnalysisUIData.h"
#include "solvix/math/kd_tree_search.h"
#include "tests/support/test_analysis_effect.h"

namespace {

namespace fx = qel::analysis::effect;
using clock_type = std::chrono::steady_clock;
using Tree = solvix::da::kd_tree_search<float, 2>;

struct Pt {
  float x, y;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Seconds(clock_type::time_point from) { return std::chrono::duration<double>(clock_type::now() - from).count(); }

// Every point in order, offered to the result buffer the tree uses. The
// distance to beat is held in a register and read again only after an
// offer, so the scan's loop does not depend on how the buffer is laid out.
void BruteForce(const std::vector<Pt>& points, Pt q, std::vector<Tree::result>& results) {
  solvix::da::kd_result_buffer<float> buffer(results);
  float worst = buffer.worst();
  for (std::uint64_t i = 0; i < points.size(); ++i) {
    const float dx = q.x - points[i].x, dy = q.y - points[i].y;
    const float d = dx * dx + dy * dy;
    if (d < worst) {
      buffer.offer(d, i);
      worst = buffer.worst();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 51;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--repeats") == 0) repeats = std::max(1, std::atoi(argv[i + 1]));
  }
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> ux(0.0f, 3840.0f), uy(0.0f, 2160.0f);
  std::vector<Pt> points(10000);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = i % 100 == 99 ? points[rng() % i] : Pt{ux(rng), uy(rng)};

  // Build.
  std::vector<double> build_ms;
  build_ms.reserve(repeats);
  std::uint64_t build_allocations = 0;
  std::shared_ptr<Tree> tree;
  for (int r = 0; r < repeats; ++r) {
    tree.reset();
    const std::uint64_t before = vistrel::bench::allocation_count();
    const auto start = clock_type::now();
    tree = Tree::build(std::span<const Pt>(points));
    build_ms.push_back(Seconds(start) * 1e3);
    build_allocations = vistrel::bench::allocation_count() - before;
  }

  // Queries, in batches of 1,000 the same for both.
  constexpr int kBatch = 1000;
  constexpr float kRadius2 = 105.0f * 105.0f;
  std::vector<Pt> queries(kBatch);
  for (Pt& q : queries) q = {ux(rng), uy(rng)};
  std::vector<Tree::result> results(100);
  std::vector<std::uint64_t> stack(Tree::stack_words(points.size()));
  std::vector<double> query_us, brute_us;
  query_us.reserve(repeats);
  brute_us.reserve(repeats);
  std::uint64_t search_allocations = 0;
  std::uint64_t checksum = 0;
  for (int r = 0; r < repeats; ++r) {
    const std::uint64_t before = vistrel::bench::allocation_count();
    auto start = clock_type::now();
    for (const Pt& q : queries) {
      std::fill(results.begin(), results.end(), Tree::result{kRadius2, 0});
      tree->search({q.x, q.y}, stack, results);
      checksum += results[0].index;
    }
    query_us.push_back(Seconds(start) * 1e6 / kBatch);
    search_allocations += vistrel::bench::allocation_count() - before;
    start = clock_type::now();
    for (const Pt& q : queries) {
      std::fill(results.begin(), results.end(), Tree::result{kRadius2, 0});
      BruteForce(points, q, results);
      checksum -= results[0].index;
    }
    brute_us.push_back(Seconds(start) * 1e6 / kBatch);
  }

  // A band update: 5,000 points over a 1000x1000 square; a lasso of 1,000
  // vertices, most on a rough circle, whose first, second-to-last and last
  // vertices bound the strip y <= 200, which holds a fifth of the points.
  LF_InData in{};
  LF_OutData out{};
  vistrel::testing::TestAnalysisEffect effect(15, &in, &out, nullptr, nullptr, nullptr);
  auto snapshot = std::make_shared<fx::AnalysisUIData>(effect);
  fx::ScreenPointVector screen;
  std::uniform_real_distribution<float> unit(0.0f, 1000.0f);
  for (std::uint64_t s = 0; s < 5000; ++s) screen.push_back({unit(rng), unit(rng), 1.0, s, s, false, false});
  snapshot->screenPoints = std::make_shared<const fx::ScreenPointVector>(screen);
  snapshot->screenPointsValid = true;
  fx::AnalysisUIContext context;
  context.dragPath.push_back({0, 0});
  for (int i = 1; i < 998; ++i) {
    const float a = static_cast<float>(i) * 6.2831853f / 997.0f;
    const float radius = 420.0f + 60.0f * std::sin(static_cast<float>(i) * 0.37f);
    context.dragPath.push_back({500 + radius * std::cos(a), 500 + radius * std::sin(a)});
  }
  context.dragPath.push_back({500, 100});
  context.dragPath.push_back({1000, 200});
  std::size_t in_bounds = 0;
  for (const fx::ScreenPoint& p : screen) in_bounds += p.y <= 200.0f;
  context.UpdateBandSelection(effect, false, {990, 190}, {1, 1}, snapshot);
  std::vector<double> band_ms;
  for (int r = 0; r < repeats; ++r) {
    const auto start = clock_type::now();
    context.UpdateBandSelection(effect, false, {990, 190}, {1, 1}, snapshot);
    band_ms.push_back(Seconds(start) * 1e3);
  }
  const std::size_t band = context.bandPoints ? context.bandPoints->size() : 0;

  const double q = Median(query_us), b = Median(brute_us);
  std::printf("build %.3f ms (%llu blocks), query %.3f us, brute force %.3f us, band update %.3f ms "
              "(%zu points in the bounds, band of %zu), check %llu\n",
              Median(build_ms), static_cast<unsigned long long>(build_allocations), q, b, Median(band_ms), in_bounds,
              band, static_cast<unsigned long long>(checksum));
  std::printf("{\"build_ms\":%.4f,\"build_allocations\":%llu,\"query_us\":%.4f,\"brute_us\":%.4f,\"speedup\":%.2f,"
              "\"band_ms\":%.4f,\"search_allocations\":%llu,%s}\n",
              Median(build_ms), static_cast<unsigned long long>(build_allocations), q, b, b / q, Median(band_ms),
              static_cast<unsigned long long>(search_allocations), vistrel::bench::blas_json_fields().c_str());
  return 0;
}
