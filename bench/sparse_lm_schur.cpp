// The phases of one bundle-adjustment system on 120 cameras and 1,000
// points tracked for about 40 frames, a focal length per camera: the block
// normal equations (target 15 ms), the Schur assembly of the reduced camera
// system (60 ms), and its factorisation with the two solves of an inner
// iteration (40 ms). "allocations" counts operator new calls per iteration
// and must stay 0.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/sba_linearised_step.h"
#include "solvix/math/rodrigues.h"
#include "solvix/optim/sba_adjusters.h"
#include "tests/support/sba_test_peer.h"

namespace {

using solvix::optim::euclidean_bundle_adjuster;
using solvix::optim::sba_euclidean_camera;
using solvix::optim::sba_euclidean_model;
using solvix::optim::sba_point_group;

// The vectors whose raw pointers go to setup are declared before the adjuster, so they are
// destroyed after it. Keep that order.
struct schur_workload {
  std::vector<sba_euclidean_camera> cameras;
  std::vector<double> coords, obs;
  // Starts with 0 and gains one entry per point, so point p owns entries offsets[p] up to, but not
  // including, offsets[p + 1] of cams, and two values in obs for each. At 40 cameras a point,
  // point 2 has cams 80 to 119 and obs 160 to 239.
  std::vector<std::size_t> offsets{0}, cams;
  std::unique_ptr<euclidean_bundle_adjuster> adjuster;
  vistrel::bench::sba_linearised_step step;

  schur_workload() {
    const int ncam = 120, npts = 1000, track = 40;
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.5);
    const solvix::camera_intrinsics k{1000.0, 0.0, 0.0, 1.0};
    for (int c = 0; c < ncam; ++c) {
      const double w[3] = {0.01 * u(rng), -0.004 * c, 0.01 * u(rng)};
      double R[9];
      solvix::rodrigues(w, R);
      const double t[3] = {-0.05 * c, 0.02 * u(rng), 0.02 * u(rng) + 0.01};
      cameras.emplace_back(R, t, k, 7, c == 0 ? 0 : c == ncam - 1 ? 1 : 2);
    }
    for (int p = 0; p < npts; ++p) {
      // Starts run from 0 to 80, so the last window ends at camera 119 and the index below stays
      // in range. The multiplier scatters them: points 0, 1 and 2 start at cameras 0, 62 and 43.
      const int first = static_cast<int>((p * 7919) % (ncam - track + 1));
      const double X[3] = {0.05 * first + 1.0 * u(rng), 0.8 * u(rng), 6.0 + 2.0 * u(rng)};
      coords.insert(coords.end(), X, X + 3);
      for (int c = first; c < first + track; ++c) {
        double r[2];
        const double zero[2] = {0.0, 0.0};
        // The residual against a zero observation serves as the noise-free measurement, so the
        // model under test also generates its own data.
        sba_euclidean_model::residual(cameras[static_cast<std::size_t>(c)], X, zero, 1.0, r);
        obs.push_back(r[0] + noise(rng));
        obs.push_back(r[1] + noise(rng));
        cams.push_back(static_cast<std::size_t>(c));
      }
      offsets.push_back(cams.size());
    }
    adjuster = std::make_unique<euclidean_bundle_adjuster>();
    const sba_point_group group{coords.data(), static_cast<std::size_t>(npts), offsets.data(),
                                cams.data(), obs.data(), nullptr};
    adjuster->setup(group, {}, {k, 7}, cameras.data(), cameras.size());
    adjuster->progress = [] {};
    step = vistrel::bench::linearise_at_start(*adjuster);
  }
};

// Built on the first call and shared by the benchmarks here, so each one inherits the adjuster as
// the last left it. That is why they redo the stages they depend on before timing.
schur_workload& workload() {
  static schur_workload w;
  return w;
}

// Call it straight after the loop. The count is read before the counter is inserted in the map, so
// that insertion is not charged to the loop. The difference is divided by the iterations: 500
// calls over 250 iterations show as 2.
void report(benchmark::State& state, std::uint64_t allocations_before) {
  state.counters["allocations"] = benchmark::Counter(
      static_cast<double>(vistrel::bench::allocation_count() - allocations_before),
      benchmark::Counter::kAvgIterations);
  state.counters["reduced_order"] = static_cast<double>(workload().adjuster->reduced_order());
}

void BM_NormalEquations(benchmark::State& state) {
  schur_workload& w = workload();
  const std::uint64_t before = vistrel::bench::allocation_count();
  for (auto _ : state) {
    peer_of(*w.adjuster).accumulate_normal_equations();
    benchmark::ClobberMemory();
  }
  report(state, before);
}
BENCHMARK(BM_NormalEquations)->Unit(benchmark::kMillisecond);

void BM_SchurAssembly(benchmark::State& state) {
  schur_workload& w = workload();
  // The assembly needs the normal equations and the damping in place. Both run before the count is
  // read and the loop starts the timer, so neither adds to the figures.
  peer_of(*w.adjuster).accumulate_normal_equations();
  peer_of(*w.adjuster).update_pinv_jtj_diag(w.step.d.data());
  const std::uint64_t before = vistrel::bench::allocation_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(peer_of(*w.adjuster).assemble_reduced_system(w.step.d.data()));
    benchmark::ClobberMemory();
  }
  report(state, before);
}
BENCHMARK(BM_SchurAssembly)->Unit(benchmark::kMillisecond);

// The factor destroys S, so each iteration restores it first (a copy of
// N_S^2 doubles, timed apart as BM_ReducedSystemCopy).
void BM_FactorAndTwoSolves(benchmark::State& state) {
  schur_workload& w = workload();
  peer_of(*w.adjuster).accumulate_normal_equations();
  peer_of(*w.adjuster).update_pinv_jtj_diag(w.step.d.data());
  peer_of(*w.adjuster).assemble_reduced_system(w.step.d.data());
  solvix::optim::reduced_camera_system& sys = peer_of(*w.adjuster).reduced_system();
  const std::size_t nn = static_cast<std::size_t>(sys.order()) * sys.order();
  // Saved while S is still unfactored, and before the count is read, so this vector's own
  // allocation is not reported.
  const std::vector<double> assembled(sys.matrix(), sys.matrix() + nn);
  const std::uint64_t before = vistrel::bench::allocation_count();
  for (auto _ : state) {
    std::copy(assembled.begin(), assembled.end(), sys.matrix());
    benchmark::DoNotOptimize(peer_of(*w.adjuster).factor_reduced_system());
    // Both solves rely on the factor made just above, so they must follow it within the same
    // iteration.
    peer_of(*w.adjuster).pinv_jtj_x(w.step.b.data(), w.step.out.data());
    benchmark::DoNotOptimize(peer_of(*w.adjuster).pinv_jtj_quadratic(w.step.b.data()));
  }
  report(state, before);
  // Tells which method the last factorisation used, since a time is only comparable with another
  // from the same method.
  state.counters["cholesky"] =
      sys.used() == solvix::optim::reduced_camera_system::method::cholesky ? 1.0 : 0.0;
}
BENCHMARK(BM_FactorAndTwoSolves)->Unit(benchmark::kMillisecond);

void BM_ReducedSystemCopy(benchmark::State& state) {
  schur_workload& w = workload();
  solvix::optim::reduced_camera_system& sys = peer_of(*w.adjuster).reduced_system();
  // Widening one factor first makes the product a size_t, so it cannot overflow int.
  const std::size_t nn = static_cast<std::size_t>(sys.order()) * sys.order();
  const std::vector<double> assembled(sys.matrix(), sys.matrix() + nn);
  for (auto _ : state) {
    std::copy(assembled.begin(), assembled.end(), sys.matrix());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReducedSystemCopy)->Unit(benchmark::kMillisecond);

}  // namespace
