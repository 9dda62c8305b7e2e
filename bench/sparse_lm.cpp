// Sparse engine benchmarks: the per-correspondence homography correction
// (target: at most 1 us a call, no allocation). Other sparse_lm*.cpp files
// add theirs to the same binary.
#include "bench/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "solvix/optim/homography_point_problem.h"

namespace {

struct correspondence {
  double x1, y1, x2, y2;
};

// A mild homography of a 1920 x 1080 frame and noisy correspondences, as a
// pair evaluation sees them.
struct homography_workload {
  double h[9] = {1.02, 0.01, 12.0, -0.015, 0.99, -7.0, 2e-6, -1e-6, 1.0};
  std::vector<correspondence> pairs;

  homography_workload() {
    std::mt19937 rng(5489);
    std::uniform_real_distribution<double> x(0.0, 1920.0), y(0.0, 1080.0);
    std::normal_distribution<double> noise(0.0, 1.5);
    for (int i = 0; i < 1000; ++i) {
      const double u = x(rng), v = y(rng);
      const double z = h[6] * u + h[7] * v + h[8];
      pairs.push_back({u, v, (h[0] * u + h[1] * v + h[2]) / z + noise(rng),
                       (h[3] * u + h[4] * v + h[5]) / z + noise(rng)});
    }
  }
};

void BM_HomographyPointCorrection(benchmark::State& state) {
  const homography_workload work;
  const std::int32_t log_level = 5;
  const boost::function<void()> progress = [] {};
  solvix::optim::homography_point_problem problem(log_level, progress);
  std::size_t i = 0;
  double sum = 0.0;
  const std::uint64_t before = vistrel::bench::allocation_count();
  for (auto _ : state) {
    const correspondence& c = work.pairs[i];
    solvix::optim::homography_point_correction(problem, c.x1, c.y1, c.x1, c.y1, c.x2, c.y2,
                                               1.0, 1.0, 1.0, 1.0, work.h, 3);
    sum += problem.f[2];
    i = i + 1 == work.pairs.size() ? 0 : i + 1;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["allocations_per_call"] = benchmark::Counter(
      static_cast<double>(vistrel::bench::allocation_count() - before),
      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HomographyPointCorrection);

}  // namespace
