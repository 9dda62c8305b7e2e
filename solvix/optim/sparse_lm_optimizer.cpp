/*
 * The engine's one non-template function, which hands the record's code to stop_text.
 */
#include "solvix/optim/sparse_lm_optimizer.h"

namespace solvix::optim {

const char* sparse_lm_optimizer::stop_condition(const sparse_lm_control& control) {
  return stop_text(control.info);
}

}  // namespace solvix::optim
