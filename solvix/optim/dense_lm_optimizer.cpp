/*
 * Holds the parts of the engine that do not depend on the problem type: sizing the workspace,
 * exchanging two engines and formatting log lines. The optimize template calls the log functions
 * with its stop code, its squared error sums and its accepted steps.
 */
#include "solvix/optim/dense_lm_optimizer.h"

#include <cstdio>
#include <utility>

#include "solvix/math/log.h"

namespace solvix::optim {

// One allocation serves all the arrays that optimize slices out of wa in a fixed order, so this
// size and that slicing must change together. For m = 4 and n = 2 it is 8 + 10 + 4 = 22 doubles.
dense_lm_optimizer::dense_lm_optimizer(std::size_t residuals, std::size_t unknowns)
    : m(residuals),
      n(unknowns),
      ipvt(unknowns, 0),
      wa(residuals * unknowns + 5 * unknowns + residuals, 0.0) {}

// Both move operations rest on this, so a new field must be added here or a move would leave it
// behind.
void dense_lm_optimizer::swap(dense_lm_optimizer& other) noexcept {
  std::swap(xtol, other.xtol);
  std::swap(maxfev, other.maxfev);
  std::swap(ftol, other.ftol);
  std::swap(gtol, other.gtol);
  std::swap(diff_step, other.diff_step);
  std::swap(nfev, other.nfev);
  std::swap(njev, other.njev);
  std::swap(iter, other.iter);
  std::swap(info, other.info);
  std::swap(m, other.m);
  std::swap(n, other.n);
  if (this != &other) {
    ipvt.swap(other.ipvt);
    wa.swap(other.wa);
  }
}

void dense_lm_optimizer::log_failure(lm_stop code) {
  const char* operation = nullptr;
  switch (code) {
    case lm_stop::empty_problem:
      log_printf("%s", "m=0 || n=0. The optimizer cannot work under this condition.");
      return;
    case lm_stop::more_unknowns_than_residuals:
      log_printf("%s",
                 "The number of residuals is smaller than the number of unknowns."
                 "                                "
                 "And thus the optimization problem is under constrainted."
                 "                                "
                 "Levenberg-Marquardt does not work under such condition.");
      return;
    case lm_stop::cost_failed: operation = "compute_cost"; break;
    case lm_stop::jacobian_failed: operation = "compute_jacobian"; break;
    case lm_stop::update_failed: operation = "update_unknown"; break;
    case lm_stop::monitor_failed: operation = "monitor_progress"; break;
    // Other codes have no text here; returning also ensures operation is set before it is
    // formatted.
    default: return;
  }
  char text[128];
  std::snprintf(text, sizeof text, "Internal error in %s()", operation);
  log_printf("%s", text);
}

// Terms must not be 0; optimize rejects m = 0 before it logs. The average is the mean of the
// squares: a sum of 8 over 4 terms prints 2.
void dense_lm_optimizer::log_error_line(const char* which, double sum, std::size_t terms) {
  char text[1024];
  std::snprintf(text, sizeof text, "%s error (squared): %f (%d terms, average error %f).", which,
                sum, static_cast<int>(terms), sum / static_cast<double>(terms));
  log_printf("%s\n", text);
}

void dense_lm_optimizer::log_step(std::size_t iteration, double cost) {
  char text[128];
  // The casts match %d, and snprintf cuts an overlong cost at the buffer's end.
  std::snprintf(text, sizeof text, "(#%d, cost %f) ", static_cast<int>(iteration), cost);
  log_printf("%s", text);
}

}  // namespace solvix::optim
