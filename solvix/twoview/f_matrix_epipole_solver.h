// Epipoles (null vectors) of a fundamental or essential matrix.
#pragma once

#include <cstdint>
#include <vector>

namespace solvix {

struct f_matrix_epipole_solver {
  double right_epipole[3] = {};  // unit e with F e = 0: the epipole in view 1
  double left_epipole[3] = {};   // unit e' with Fᵀ e' = 0: the epipole in view 2
  std::vector<double> work;      // F, L, Nᵀ (9 each), then DGESVD's workspace
  std::uint8_t error = 0;

  // Workspace query; sets `error` on failure.
  void allocate();

  // f: nine doubles, row-major. mode 0: right epipole only, 1: left only,
  // 2: both; any other mode stores nothing. Sets `error` when DGESVD fails or
  // F has a non-finite entry, leaving the epipoles as they were.
  void solve(const double* f, std::int32_t mode);
};

}  // namespace solvix
