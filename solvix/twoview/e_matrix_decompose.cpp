/*
 * Splits an essential matrix by SVD into two rotation candidates and a translation direction.
 * allocate has to succeed before solve, which takes LWORK from the length of work beyond the 18
 * doubles kept for the two 3x3 factors. The results are written only once the SVD has succeeded,
 * and error tells the outcome of the latest call.
 */
#include "solvix/twoview/e_matrix_decompose.h"

#include "solvix/math/lapack.h"
#include "solvix/math/lapack_workspace.h"
#include "solvix/twoview/finite_input.h"

namespace solvix {

void e_matrix_decompose::allocate() {
  error = 0;
  const int n = 3;
  double dummy = 0.0;
  const auto query = math::query_workspace([&](double* w, const int* lwork, int* info) {
    dgesvd_("O", "A", &n, &n, &dummy, &n, &dummy, &dummy, &n, &dummy, &n, w, lwork, info, 1, 1);
  });
  if (query.info != 0) {
    error = 1;
    return;
  }
  work.resize(18 + static_cast<std::size_t>(query.lwork), 0.0);
}

void e_matrix_decompose::solve(const double* e) {
  error = 0;
  if (!all_finite(e, 9)) {
    error = 1;
    return;
  }
  double* const l = work.data();  // overwritten with L
  double* const nt = l + 9;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) l[r + 3 * c] = e[3 * r + c];

  const int n = 3, lwork = static_cast<int>(work.size()) - 18;
  double singular[3], unused_u = 0.0;
  int info = 0;
  // Job "O" returns L in place of the input, so DGESVD does not reference U and one double can
  // stand for it.
  dgesvd_("O", "A", &n, &n, l, &n, singular, &unused_u, &n, nt, &n, l + 18, &lwork, &info, 1, 1);
  if (info != 0) {
    error = 1;
    return;
  }

  // Column-major: L(r, c) = l[r + 3c], Nᵀ(r, c) = nt[r + 3c].
  auto L = [&](int r, int c) { return l[r + 3 * c]; };
  auto Nt = [&](int r, int c) { return nt[r + 3 * c]; };

  for (int c = 0; c < 3; ++c) twist[c] = Nt(2, c);

  // Wᵀ Nᵀ has rows (Nᵀ₁, -Nᵀ₀, Nᵀ₂); W Nᵀ has rows (-Nᵀ₁, Nᵀ₀, Nᵀ₂).
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      rotation_a[3 * r + c] = L(r, 0) * Nt(1, c) - L(r, 1) * Nt(0, c) + L(r, 2) * Nt(2, c);
      rotation_b[3 * r + c] = -L(r, 0) * Nt(1, c) + L(r, 1) * Nt(0, c) + L(r, 2) * Nt(2, c);
    }
  for (int r = 0; r < 3; ++r) translation[r] = L(r, 2);

  const double* a = rotation_a;
  const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                     a[2] * (a[3] * a[7] - a[4] * a[6]);
  // Both candidates have the determinant det L · det Nᵀ, since det W = 1, so one test serves both;
  // negating a 3x3 matrix flips that sign. twist flips along to keep q = Raᵀ t while translation
  // stays.
  if (det < 0.0) {
    for (double& v : rotation_a) v = -v;
    for (double& v : rotation_b) v = -v;
    for (double& v : twist) v = -v;
  }
}

}  // namespace solvix
