// Control record of one sparse Levenberg-Marquardt run.
//
// The owner of a problem fills the tolerances, the evaluation budget, the
// sizes and the work vector before each run (arm() does all of it with the
// values every problem of the vision library uses); the engine fills the
// counters and the stop code.
#pragma once

#include <cstdint>
#include <vector>

#include "solvix/optim/lm_stop.h"

namespace solvix::optim {

struct sparse_lm_control {
  double xtol = 0.0;          // relative step tolerance (stop codes 2, 3)
  double ftol = 0.0;          // relative reduction tolerance (stop codes 1, 3)
  double gtol = 0.0;          // gradient-cosine tolerance (stop code 4)
  std::uint64_t maxfev = 0;   // budget of compute_cost calls (stop code 5)
  std::uint64_t nfev = 0;     // compute_cost calls of the last run
  std::uint64_t njev = 0;     // Jacobian evaluations of the last run
  std::uint64_t iter = 0;     // accepted steps of the last run
  lm_stop info = lm_stop::none;  // stop code of the last run
  std::uint64_t m = 0;        // residuals
  std::uint64_t n = 0;        // unknowns
  // 5n + m doubles: diag, J^T f, step, column norms / trial point,
  // scaled vector (n each), then the trial residuals (m).
  std::vector<double> work;

  // Tolerances 1e-8 / 1e-10 / 1e-5, maxfev = 400 n, and a zeroed work
  // vector of 5n + m doubles.
  void arm(std::uint64_t residuals, std::uint64_t unknowns);

  // Releases the work vector; tolerances and counters stay.
  void free_workspace();
};

}  // namespace solvix::optim
