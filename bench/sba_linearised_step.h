// What one inner iteration of the sparse engine works on, for the benchmarks
// that time its steps: the adjuster's packed starting unknowns x, its
// residuals f there (with the Jacobian computed at x), a damping d of 1e-3
// on every unknown, a right side b of ones and room for the solve's output.
#pragma once

#include <vector>

#include "solvix/optim/sba_adjusters.h"
#include "tests/support/sba_test_peer.h"

namespace vistrel::bench {

struct sba_linearised_step {
  std::vector<double> x, f, d, b, out;
};

// Linearises `adjuster`, set up and with its progress callback in place, at
// its starting unknowns.
inline sba_linearised_step linearise_at_start(solvix::optim::euclidean_bundle_adjuster& adjuster) {
  sba_linearised_step s;
  const std::size_t n = adjuster.unknown_count();
  s.x.assign(n, 0.0);
  s.f.assign(adjuster.residual_count(), 0.0);
  adjuster.pack_active(s.x.data());
  peer_of(adjuster).compute_cost(s.x.data(), s.f.data());
  peer_of(adjuster).compute_sparse_jacobian(s.x.data(), s.f.data());
  s.d.assign(n, 1e-3);
  s.b.assign(n, 1.0);
  s.out.assign(n, 0.0);
  return s;
}

}  // namespace vistrel::bench
