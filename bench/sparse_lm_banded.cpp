// One damped step of a long shot, its reduced camera system held dense and
// held sparse: 1,000 cameras with a focal length each, 3,000 points tracked
// for 20 to 100 frames. A step is the assembly and factorisation of S and
// the two solves of an inner iteration; the sparse one should take at most a
// fifth of the dense one's time.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench/sba_linearised_step.h"
#include "solvix/optim/sba_adjusters.h"
#include "tests/support/sba_line_shot.h"
#include "tests/support/sba_test_peer.h"

namespace {

using solvix::optim::euclidean_bundle_adjuster;
using solvix::optim::reduced_storage;

const vistrel::support::sba_line_shot& workload() {
  static const vistrel::support::sba_line_shot w(
      1000, 3000, 0.05,
      [](int, std::mt19937& rng) {
        const int length = std::uniform_int_distribution<int>(20, 100)(rng);
        return std::pair<int, int>{std::uniform_int_distribution<int>(0, 1000 - length)(rng),
                                   length};
      },
      7);
  return w;
}

// The adjuster linearised at its start, with a damping and a right side.
struct linearised {
  std::unique_ptr<euclidean_bundle_adjuster> adjuster;
  vistrel::bench::sba_linearised_step step;

  explicit linearised(reduced_storage storage)
      : adjuster(workload().adjuster(storage)), step(vistrel::bench::linearise_at_start(*adjuster)) {}
};

void banded_step(benchmark::State& state, reduced_storage storage) {
  linearised l(storage);
  for (auto _ : state) {
    peer_of(*l.adjuster).update_pinv_jtj_diag(l.step.d.data());
    peer_of(*l.adjuster).pinv_jtj_x(l.step.b.data(), l.step.out.data());
    benchmark::DoNotOptimize(peer_of(*l.adjuster).pinv_jtj_quadratic(l.step.b.data()));
  }
  state.counters["reduced_order"] = static_cast<double>(l.adjuster->reduced_order());
  state.counters["sparse"] = l.adjuster->sparse_reduced_systems() ? 1.0 : 0.0;
  state.counters["failed"] = l.adjuster->error_flag ? 1.0 : 0.0;
}

void BM_BandedStepDense(benchmark::State& state) { banded_step(state, reduced_storage::dense); }
BENCHMARK(BM_BandedStepDense)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_BandedStepSparse(benchmark::State& state) { banded_step(state, reduced_storage::sparse); }
BENCHMARK(BM_BandedStepSparse)->Unit(benchmark::kMillisecond)->Repetitions(3);

// What the fill rule chooses for this shot.
void BM_BandedStepAutomatic(benchmark::State& state) {
  banded_step(state, reduced_storage::automatic);
}
BENCHMARK(BM_BandedStepAutomatic)->Unit(benchmark::kMillisecond);

}  // namespace
