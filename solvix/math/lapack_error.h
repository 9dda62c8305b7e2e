// Failures of LAPACK calls inside the vision library.
#pragma once

#include <stdexcept>
#include <string>

namespace solvix::math {

// A LAPACK routine failed. The text names the routine and the operation that
// called it, for example "dspev: plane_fitting_ls()".
class lapack_error : public std::runtime_error {
 public:
  explicit lapack_error(const std::string& what);
  explicit lapack_error(const char* what);
  ~lapack_error() override;
};

}  // namespace solvix::math
