// Minimal solvers: a five-point solve should take at most 12 us (median) and
// allocate nothing; a five-point RANSAC run over 1,000 correspondences at most
// 60 ms for 1,000 trials, with the same allocations at 10 and at 1,000
// trials. Seven-point RANSAC on the same workload aims at 50 ms, a
// three-point rotation solve at 10 us.
#include "bench/allocation_counter.h"
#include "solvix/math/ransac.h"
#include "solvix/math/rotation3_fl2_3point.h"
#include "solvix/twoview/e_matrix_est_5point.h"
#include "solvix/twoview/e_matrix_est_5point_ransac.h"
#include "solvix/twoview/fundamental_matrix_est_7point.h"
#include "tests/support/two_view.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using solvix::point_correspondence;

// Each solve benchmark cycles through this many different samples, so its time is an average over
// many point configurations and not the cost of one input.
constexpr std::size_t kSamples = 1000;

using vistrel::bench::allocation_count;

// Divides the growth of the allocation count since `before` by the iterations run: 3,000 blocks
// over 1,000 iterations report 3.0. Callers read `before` after their setup and just ahead of the
// loop, so that the setup's own vectors stay out of the figure.
void report_allocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs_per_iter"] =
      static_cast<double>(allocation_count() - before) / static_cast<double>(state.iterations());
}

// Pixel rows of a calibrated pair, k per sample, kSamples samples.
struct calibrated_samples {
  vistrel::support::CalibratedPair pair;
  // Sample s occupies rows k*s to k*s + k-1; with k = 5, sample 2 is rows 10 to 14. The benchmarks
  // index by this stride, so the k given to the constructor must match the one they step by.
  std::vector<point_correspondence> rows;

  explicit calibrated_samples(std::size_t k) {
    vistrel::support::CalibratedPairRecipe pair_recipe;
    pair_recipe.points = static_cast<int>(k * kSamples);
    pair = vistrel::support::make_calibrated_pair(pair_recipe);
    for (std::size_t i = 0; i < pair.x1.size(); ++i)
      rows.push_back({pair.x1[i].x(), pair.x1[i].y(), pair.x2[i].x(), pair.x2[i].y()});
  }
};

// The solver reads a flat array of normalised coordinates, so the conversion from pixels is done
// for all samples ahead of the loop and is not timed.
void five_point_solve(benchmark::State& state) {
  const calibrated_samples data(5);
  const auto& v1 = data.pair.view1;
  const auto& v2 = data.pair.view2;
  // Sample s starts at 20*s: ten values for view 1 (x, y of five points), then ten for view 2.
  std::vector<double> samples;  // 20 normalised values per sample
  for (std::size_t s = 0; s < kSamples; ++s) {
    for (std::size_t i = 0; i < 5; ++i) {
      const auto& r = data.rows[5 * s + i];
      samples.push_back((r.x1 - v1.cx) / v1.f);
      samples.push_back((r.y1 - v1.cy) / (v1.f * v1.aspect));
    }
    // A second loop, because all five points of view 1 must come before the first of view 2;
    // merging the loops would interleave the views.
    for (std::size_t i = 0; i < 5; ++i) {
      const auto& r = data.rows[5 * s + i];
      samples.push_back((r.x2 - v2.cx) / v2.f);
      samples.push_back((r.y2 - v2.cy) / (v2.f * v2.aspect));
    }
  }
  solvix::e_matrix_est_5point solver;
  // Must come before the count is read, or storage set up here would be charged to the solves.
  solver.allocate();
  std::size_t next = 0;
  const std::uint64_t before = allocation_count();
  for (auto _ : state) {
    solver.solve(samples.data() + 20 * next);
    benchmark::DoNotOptimize(solver.solution_count);
    // Wraps to sample 0 after sample 999, so the pointer passed above stays inside the 20,000
    // values.
    next = next + 1 == kSamples ? 0 : next + 1;
  }
  report_allocations(state, before);
}
// Five repetitions reported as aggregates give a median, the figure the solve-time target is
// stated in.
BENCHMARK(five_point_solve)->Repetitions(5)->ReportAggregatesOnly(true);

// Unlike the five-point solve this one takes pixel rows as they are; the solver is told only the
// two aspect ratios.
void seven_point_solve(benchmark::State& state) {
  const calibrated_samples data(7);
  solvix::fundamental_matrix_est_7point solver;
  solver.aspect1 = data.pair.view1.aspect;
  solver.aspect2 = data.pair.view2.aspect;
  solver.allocate();
  // A seven-point solve has up to three real solutions, the real roots of a cubic, so three
  // matrices are enough for one sample.
  std::vector<solvix::matrix3> out(3);
  std::size_t next = 0;
  const std::uint64_t before = allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        solver.solve(std::span<const point_correspondence>(data.rows.data() + 7 * next, 7), out));
    next = next + 1 == kSamples ? 0 : next + 1;
  }
  report_allocations(state, before);
}
BENCHMARK(seven_point_solve)->Repetitions(5)->ReportAggregatesOnly(true);

// Draws its rows from a tripod pair, whose views differ by a rotation, and therefore builds them
// itself instead of using calibrated_samples.
void three_point_solve_sample(benchmark::State& state) {
  vistrel::support::TripodPairRecipe pair_recipe;
  pair_recipe.points = static_cast<int>(3 * kSamples);
  const auto pair = vistrel::support::make_tripod_pair(pair_recipe);
  std::vector<point_correspondence> rows;
  for (std::size_t i = 0; i < pair.x1.size(); ++i)
    rows.push_back({pair.x1[i].x(), pair.x1[i].y(), pair.x2[i].x(), pair.x2[i].y()});
  // The vertical scale is f * aspect, the same factor the five-point benchmark divides its y
  // values by.
  const solvix::projection_scales view1{pair.view1.f, pair.view1.f * pair.view1.aspect,
                                        pair.view1.cx, pair.view1.cy};
  const solvix::projection_scales view2{pair.view2.f, pair.view2.f * pair.view2.aspect,
                                        pair.view2.cx, pair.view2.cy};
  solvix::rotation3_fl2_est_2view_3point solver(view1, view2);
  // Sized once for the largest number of candidates a sample can give, so the loop reuses the
  // storage.
  std::vector<solvix::rotation3_fl2_est_2view_3point::model_type> out(
      solvix::rotation3_fl2_est_2view_3point::max_candidates);
  std::size_t next = 0;
  const std::uint64_t before = allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        solver.solve_sample(std::span<const point_correspondence>(rows.data() + 3 * next, 3), out));
    next = next + 1 == kSamples ? 0 : next + 1;
  }
  report_allocations(state, before);
}
BENCHMARK(three_point_solve_sample)->Repetitions(5)->ReportAggregatesOnly(true);

// 1,000 correspondences, σ 0.5 px, 30 % gross outliers; confidence 1 never
// stops early, so a run makes exactly max_trials trials.
struct ransac_workload {
  vistrel::support::CalibratedPair pair;
  // Interleaved pixel coordinates: correspondence i is at elements 2i (x) and 2i + 1 (y), with the
  // same i in both vectors.
  std::vector<double> view1, view2;

  ransac_workload() {
    vistrel::support::CalibratedPairRecipe pair_recipe;
    pair_recipe.points = 1000;
    pair_recipe.noise_sigma = 0.5;
    pair_recipe.outlier_fraction = 0.3;
    pair_recipe.outlier_threshold_px = 2.0;
    pair = vistrel::support::make_calibrated_pair(pair_recipe);
    for (std::size_t i = 0; i < pair.x1.size(); ++i) {
      view1.push_back(pair.x1[i].x());
      view1.push_back(pair.x1[i].y());
      view2.push_back(pair.x2[i].x());
      view2.push_back(pair.x2[i].y());
    }
  }
  solvix::correspondence_columns columns() const {
    return solvix::make_correspondence_columns(view1.data(), view2.data());
  }
};

// The benchmark's argument is the trial limit. The estimator does its whole run in its
// constructor, which is why the result is read straight after it.
void five_point_ransac(benchmark::State& state) {
  const ransac_workload w;
  const solvix::camera_intrinsics k1{w.pair.view1.f, w.pair.view1.cx, w.pair.view1.cy,
                                     w.pair.view1.aspect};
  const solvix::camera_intrinsics k2{w.pair.view2.f, w.pair.view2.cx, w.pair.view2.cy,
                                     w.pair.view2.aspect};
  const auto trials = static_cast<std::uint64_t>(state.range(0));
  // Seeded once outside the loop and not reseeded between iterations; each benchmark run still
  // starts from the same state.
  std::mt19937 rng(5489);
  std::uint64_t made = 0;
  const std::uint64_t before = allocation_count();
  for (auto _ : state) {
    const solvix::e_matrix_est_5point_ransac est(1000, w.columns(), k1, k2, 2.0, trials, 1.0, rng);
    made = est.result().trials;
    benchmark::DoNotOptimize(est.result().cost);
  }
  report_allocations(state, before);
  state.counters["trials"] = static_cast<double>(made - 1);  // the counter ends one past the limit
}
// The two arguments are there to be compared: an allocs_per_iter that rose from 10 to 1,000 trials
// would show that the trials themselves allocate.
BENCHMARK(five_point_ransac)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// Mirrors five_point_ransac on the same workload, threshold and seed so that the times can be
// compared, but passes aspect ratios where that one passes full intrinsics.
void seven_point_ransac(benchmark::State& state) {
  const ransac_workload w;
  const auto trials = static_cast<std::uint64_t>(state.range(0));
  std::mt19937 rng(5489);
  std::uint64_t made = 0;
  const std::uint64_t before = allocation_count();
  for (auto _ : state) {
    const solvix::fundamental_matrix_est_7point_ransac est(
        1000, w.columns(), w.pair.view1.aspect, w.pair.view2.aspect, 2.0, trials, 1.0, rng);
    made = est.result().trials;
    benchmark::DoNotOptimize(est.result().cost);
  }
  report_allocations(state, before);
  // Less one for the same reason as in five_point_ransac.
  state.counters["trials"] = static_cast<double>(made - 1);
}
BENCHMARK(seven_point_ransac)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
