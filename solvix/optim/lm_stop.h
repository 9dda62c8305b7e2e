// Stop codes of the Levenberg-Marquardt engines, dense and sparse, which
// number their ends alike. The values are fixed: they are what a control
// record stores, what the stop-text table is indexed by and what the logs
// show, so none may change. 1 to 9 are the MINPACK ends (a success for every
// caller), 10 and above a failed callback or an unusable problem; the dense
// engine raises 1 to 15 and 18 only.
#pragma once

#include <cstdint>

namespace solvix::optim {

enum class lm_stop : std::uint64_t {
  none = 0,                          // not run yet; lmpar's "no failure"
  small_reduction = 1,               // actual and predicted reductions at most ftol
  small_step = 2,                    // delta at most xtol * xnorm
  small_reduction_and_step = 3,      // both of the above
  small_gradient = 4,                // gradient cosine below gtol
  evaluation_limit = 5,              // maxfev cost evaluations
  reduction_at_precision = 6,        // ftol too small
  step_at_precision = 7,             // xtol too small
  gradient_at_precision = 8,         // gtol too small
  iteration_limit = 9,               // max_iter accepted steps
  cost_failed = 10,                  // compute_cost (or no finite start)
  jacobian_failed = 11,              // compute_sparse_jacobian (bad points)
  update_failed = 12,                // update_unknown
  monitor_failed = 13,               // monitor_progress
  more_unknowns_than_residuals = 14,  // n > m
  empty_problem = 15,                // m == 0 or n == 0
  j_norm_failed = 16,
  jtf_failed = 17,
  jtj_quadratic_failed = 18,         // also a non-finite predicted reduction
  update_pinv_jtj_diag_failed = 19,
  pinv_jtj_x_failed = 20,
  j_fullrank_failed = 21,
  pinv_jtj_quadratic_failed = 22,
  report_initial_residual_failed = 23,
  report_iteration_residual_failed = 24,
  report_final_residual_failed = 25,
  monitor_returned_false = 26,       // never raised by a problem without a result
};

constexpr std::uint64_t stop_code(lm_stop stop) {
  return static_cast<std::uint64_t>(stop);
}

// Codes below 10: the run ended normally and its result stands.
constexpr bool stopped_normally(lm_stop stop) {
  return stop < lm_stop::cost_failed;
}

// The text of a stop code ("unknown error code" past the table), a static
// string.
const char* stop_text(lm_stop stop);

}  // namespace solvix::optim
