#include "solvix/twoview/e_matrix_est_5point.h"

#include "solvix/math/block_kernels.h"
#include "solvix/math/lapack.h"
#include "solvix/math/lapack_workspace.h"
#include "solvix/math/sum_of_squares.h"
#include "solvix/twoview/action_matrix_roots.h"
#include "solvix/twoview/e_matrix_5point_coefficients.h"
#include "solvix/twoview/e_matrix_5point_elimination.h"
#include "solvix/twoview/finite_input.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace solvix {
namespace {

[[noreturn]] void solve_failed() {
  throw std::runtime_error("e_matrix_est_5point::solve(): LAPACK failure");
}

}  // namespace

void e_matrix_est_5point::allocate() {
  const int m = 9, n5 = 5, n10 = 10, ld9 = 9, ld10 = 10;
  double dummy = 0.0;
  const auto qr = math::query_workspace([&](double* work, const int* lwork, int* info) {
    dgeqrf_(&m, &n5, &dummy, &ld9, &dummy, work, lwork, info);
  });
  if (qr.info != 0) throw std::runtime_error("e_matrix_est_5point::allocate(): LAPACK failure");
  const auto q = math::query_workspace([&](double* work, const int* lwork, int* info) {
    dorgqr_(&m, &m, &n5, &dummy, &ld9, &dummy, work, lwork, info);
  });
  if (q.info != 0) throw std::runtime_error("e_matrix_est_5point::allocate(): LAPACK failure");
  const auto eig = math::query_workspace([&](double* work, const int* lwork, int* info) {
    dgeev_("N", "V", &n10, &dummy, &ld10, &dummy, &dummy, &dummy, &ld10, &dummy, &ld10, work,
           lwork, info, 1, 1);
  });
  if (eig.info != 0) throw std::runtime_error("e_matrix_est_5point::allocate(): LAPACK failure");
  buffer.assign(buffer_size, 0.0);
  workspace.assign(static_cast<std::size_t>(std::max({qr.lwork, q.lwork, eig.lwork})), 0.0);
}

void e_matrix_est_5point::solve(const double* points) {
  double* const b = buffer.data();
  double* const constraints = b;
  const double* p = points;
  const double* q = points + 10;

  // Aᵀ, one row of the epipolar constraint per pair, as a 9 x 5 matrix.
  for (int i = 0; i < 5; ++i) {
    const double px = p[2 * i], py = p[2 * i + 1], qx = q[2 * i], qy = q[2 * i + 1];
    double* row = constraints + 9 * i;
    row[0] = qx * px;
    row[1] = qx * py;
    row[2] = qx;
    row[3] = qy * px;
    row[4] = qy * py;
    row[5] = qy;
    row[6] = px;
    row[7] = py;
    row[8] = 1.0;
  }

  // Non-finite input (or products that overflowed) would stall LAPACK.
  if (!all_finite(constraints, 45)) {
    solution_count = 0;
    return;
  }

  // The null space of the constraints is spanned by the last four left
  // singular vectors of Aᵀ. For this shape DGESVD finds them as Q of Aᵀ = QR
  // (it factors first and turns only the first five columns of Q), so the QR
  // alone gives the same basis, bit for bit, without the singular values.
  const int lwork = static_cast<int>(workspace.size());
  int info = 0;
  {
    const int m = 9, n = 5, ld = 9;
    double tau[5];
    dgeqrf_(&m, &n, b, &ld, tau, workspace.data(), &lwork, &info);
    if (info != 0) solve_failed();
    dorgqr_(&m, &m, &n, b, &ld, tau, workspace.data(), &lwork, &info);
    if (info != 0) solve_failed();
  }

  // Columns 6 to 9 of Q: the null-space basis X, Y, Z, W.
  const double* const basis = b + 45;
  double* const k = b + 81;
  e_matrix_5point_coefficients(basis, k);

  if (!e_matrix_5point_eliminate_cubics(k)) solve_failed();

  // Action matrix of multiplication by x on b = (x², xy, y², xz, yz, z², x, y, z, 1),
  // built over G in place (each row reads a row at or below itself).
  double* const action = k + 100;
  constexpr int cubic_rows[6] = {0, 1, 2, 4, 5, 7};  // x³, x²y, xy², x²z, xyz, xz²
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 10; ++c) action[r + 10 * c] = -action[cubic_rows[r] + 10 * c];
  constexpr int unit_columns[4] = {0, 1, 3, 6};  // x·x, x·y, x·z, x·1
  for (int r = 6; r < 10; ++r)
    for (int c = 0; c < 10; ++c) action[r + 10 * c] = c == unit_columns[r - 6] ? 1.0 : 0.0;

  // A nearly singular cubic block can leave G overflowed.
  if (!all_finite(action, 100)) {
    solution_count = 0;
    return;
  }

  // Real eigenvalues of M and the roots from their eigenvectors; M itself
  // stays in the buffer.
  const int found = action_matrix_roots(action, b);
  if (found < 0) solve_failed();
  const auto count = static_cast<std::uint64_t>(found);

  math::block_view out{b + candidates_offset, 9};
  math::block_gemm({b, 4}, count, 4, {basis, 9}, 9, out, 0.0);

  for (std::uint64_t c = 0; c < count; ++c) {
    double* e = b + candidates_offset + 9 * c;
    const double norm = std::sqrt(sum_of_squares(e, e + 9));
    for (int i = 0; i < 9; ++i) e[i] /= norm;
  }
  solution_count = count;
}

}  // namespace solvix
