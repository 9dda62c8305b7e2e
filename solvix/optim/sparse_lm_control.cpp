/*
 * Prepares a run's limits and scratch storage.
 */
#include "solvix/optim/sparse_lm_control.h"

namespace solvix::optim {

void sparse_lm_control::arm(std::uint64_t residuals, std::uint64_t unknowns) {
  xtol = 1e-8;
  ftol = 1e-10;
  gtol = 1e-5;
  maxfev = 400 * unknowns;
  m = residuals;
  n = unknowns;
  work.assign(5 * unknowns + residuals, 0.0);
}

void sparse_lm_control::free_workspace() {
  // Swapping with an empty temporary releases the memory; clear() would keep the capacity.
  std::vector<double>().swap(work);
}

}  // namespace solvix::optim
