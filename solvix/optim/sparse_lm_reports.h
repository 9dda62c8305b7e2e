// The report lines every sparse problem writes from its report callbacks,
// and the progress hook they share. Terms are the residual count m.
#pragma once

#include <cstdint>

#include <boost/function.hpp>

namespace solvix::optim {

// "Initial error (squared): ..." below log level 2.
void report_initial_residual_line(std::int32_t log_level, const double* fvec,
                                  std::uint64_t terms);

// "(#iter: sum)" with no line end, below log level 1.
void report_iteration_residual_line(std::int32_t log_level, std::uint64_t iteration,
                                    double sum_of_squares);

// "Final error (squared): ..." below log level 2.
void report_final_residual_line(std::int32_t log_level, const double* fvec,
                                std::uint64_t terms);

// The engine's once-per-iteration hook: the progress function twice. An
// empty function throws boost::bad_function_call.
inline void monitor_progress_twice(const boost::function<void()>& progress) {
  progress();
  progress();
}

}  // namespace solvix::optim
