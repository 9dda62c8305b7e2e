/*
 * Turns a stop code into fixed text by direct indexing, so the order of the strings must follow
 * the numbering of lm_stop. Values past the table get a fallback text. The returned pointers refer
 * to string literals, which the caller may keep and must not free.
 */
#include "solvix/optim/lm_stop.h"

#include <array>

namespace solvix::optim {

namespace {

// Indexed by the code.
constexpr std::array<const char*, 27> stop_texts = {
    "initial value",
    "fabs(actred)<=ftol && prered<=ftol && 0.5*ratio<=1. Both actual and predicted relative "
    "reductions in the sum of squares are at most ftol",
    "delta<=xtol*xnorm. Relative error between two consecutive iterations is at most xtol",
    "info==1 && info==2. Conditions for info = 1 and info = 2 both hold",
    "gnorm<gtol. The cosine of the angle between fvec and any column of the jacobian is at most "
    "gtol in absolute value",
    "nfev>=maxfev. The umber of calls to fcn with iflag = 1 has reached maxfev",
    "fabs(actred)<=epsmch && prered<=epsmch && 0.5*ratio<=1. ftol is too small. no further "
    "reduction in the sum of squares is possible",
    "delta<=epsmch*xnorm. xtol is too small. no further improvement in the approximate solution "
    "x is possible",
    "gnorm<=epsmch. gtol is too small. fvec is orthogonal to the columns of the jacobian to "
    "machine precision",
    "max_iter!=0 && iter>=max_iter. The number of iterations hits the maximum",
    "user error in compute_cost()",
    "user error in compute_sparse_jacobian()",
    "user error in update_unknown()",
    "user error in monitor_progress()",
    "n>m",
    "m==0 || n==0",
    "user error in j_norm()",
    "user error in jtf()",
    "user error in jtj_quadratic()",
    "user error in update_pinv_jtj_diag()",
    "user error in pinv_jtj_x()",
    "user error in j_fullrank()",
    "user error in pinv_jtj_quadratic()",
    "user error in report_initial_residual()",
    "user error in report_iteration_residual()",
    "user error in report_final_residual()",
    "monitor_progress() returns false",
};
// Ties the declared length to the last code, 26 + 1 = 27. It does not count the texts: leaving one
// out would shift the later ones down and put a null pointer at the end, so a new code needs both
// a longer array and its text at its own index.
static_assert(stop_texts.size() == stop_code(lm_stop::monitor_returned_false) + 1);

}  // namespace

const char* stop_text(lm_stop stop) {
  const std::uint64_t code = stop_code(stop);
  // The enum can hold values that have no name, so the index is checked: 26 finds the last text,
  // 27 takes the fallback.
  if (code < stop_texts.size()) return stop_texts[code];
  return "unknown error code";
}

}  // namespace solvix::optim
