/*
 * Formats the solver's log lines: the start and end reports share one helper, and a lower
 * log_level prints more.
 */
#include "solvix/optim/sparse_lm_reports.h"

#include "solvix/math/log.h"
#include "solvix/math/sum_of_squares.h"

namespace solvix::optim {

namespace {

void residual_line(const char* which, const double* fvec, std::uint64_t terms) {
  const double sum = sum_of_squares(fvec, fvec + terms);
  // Residuals 3 and 4 give sum 25, 2 terms, average 12.5; terms must be nonzero for the average to
  // exist.
  log_printf("%s error (squared): %f, (%d terms, average %f).\n", which, sum,
             static_cast<int>(terms), sum / static_cast<double>(terms));
}

}  // namespace

void report_initial_residual_line(std::int32_t log_level, const double* fvec,
                                  std::uint64_t terms) {
  if (log_level < 2) residual_line("Initial", fvec, terms);
}

void report_iteration_residual_line(std::int32_t log_level, std::uint64_t iteration,
                                    double sum_of_squares) {
  // Level 1 drops these per-step entries but keeps the Initial and Final lines; level 0 prints
  // both.
  if (log_level < 1)
    log_printf("(#%d: %f)", static_cast<int>(iteration), sum_of_squares);
}

void report_final_residual_line(std::int32_t log_level, const double* fvec,
                                std::uint64_t terms) {
  if (log_level < 2) residual_line("Final", fvec, terms);
}

}  // namespace solvix::optim
