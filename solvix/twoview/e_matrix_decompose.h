// Essential matrix to the two rotation candidates and the translation
// direction of the second camera (Hartley and Zisserman, result 9.19).
#pragma once

#include <cstdint>
#include <vector>

namespace solvix {

// With E = L S Nᵀ and W = [[0, -1, 0], [1, 0, 0], [0, 0, 1]]:
// Ra = L Wᵀ Nᵀ, Rb = L W Nᵀ, t = third column of L, q = third column of N.
// After a solve det Ra = det Rb = +1 and q = Raᵀ t; the pose is one of
// (Ra, ±t), (Rb, ±t), which the caller picks by cheirality.
struct e_matrix_decompose {
  double rotation_a[9] = {};
  double rotation_b[9] = {};
  double translation[3] = {};
  double twist[3] = {};
  std::vector<double> work;  // 3x3 matrix (then L), Nᵀ, then DGESVD's workspace
  std::uint8_t error = 0;

  // Workspace query; sets `error` on failure.
  void allocate();

  // e: nine doubles, row-major, x2ᵀ E x1 = 0. Sets `error` when DGESVD fails
  // or E has a non-finite entry, leaving the results as they were.
  void solve(const double* e);
};

}  // namespace solvix
