/*
 * Finds epipoles as the singular vectors that belong to the smallest singular value of a 3 x 3
 * matrix. allocate() has to run before solve(), which splits the one work vector into the matrix,
 * both sets of vectors and LAPACK's scratch space.
 */
#include "solvix/twoview/f_matrix_epipole_solver.h"

#include "solvix/math/lapack.h"
#include "solvix/math/lapack_workspace.h"
#include "solvix/twoview/finite_input.h"

namespace solvix {

void f_matrix_epipole_solver::allocate() {
  error = 0;
  const int n = 3;
  double dummy = 0.0;
  const auto query = math::query_workspace([&](double* w, const int* lwork, int* info) {
    // Asking for both sets of vectors covers the largest job solve() can request, so one size
    // serves each mode.
    dgesvd_("A", "A", &n, &n, &dummy, &n, &dummy, &dummy, &n, &dummy, &n, w, lwork, info, 1, 1);
  });
  if (query.info != 0) {
    error = 1;
    return;
  }
  work.resize(27 + static_cast<std::size_t>(query.lwork), 0.0);
}

void f_matrix_epipole_solver::solve(const double* f, std::int32_t mode) {
  error = 0;
  if (!all_finite(f, 9)) {
    error = 1;
    return;
  }
  double* const a = work.data();
  double* const l = a + 9;
  double* const nt = a + 18;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r + 3 * c] = f[3 * r + c];

  const char jobu = mode == 1 || mode == 2 ? 'A' : 'N';
  const char jobvt = mode == 0 || mode == 2 ? 'A' : 'N';
  const int n = 3, lwork = static_cast<int>(work.size()) - 27;
  double singular[3];
  int info = 0;
  dgesvd_(&jobu, &jobvt, &n, &n, a, &n, singular, l, &n, nt, &n, a + 27, &lwork, &info, 1, 1);
  if (info != 0) {
    error = 1;
    return;
  }
  // nt holds Vᵀ column-major, so its last row lies at 2, 5 and 8, while the last column of l lies
  // at 6, 7 and 8.
  if (mode == 0 || mode == 2)
    for (int c = 0; c < 3; ++c) right_epipole[c] = nt[2 + 3 * c];
  if (mode == 1 || mode == 2)
    for (int r = 0; r < 3; ++r) left_epipole[r] = l[r + 6];
}

}  // namespace solvix
