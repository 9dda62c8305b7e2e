/*
 * Builds two cameras from F and the calibrations by way of G = K2ᵀ F K1 and an SVD of G. It
 * borrows the work area of the epipole solver, so epipoles.allocate() must have succeeded first.
 * The cameras are written only after both failure checks.
 */
#include "solvix/twoview/f_matrix_decompose_canonical.h"

#include "solvix/math/lapack.h"
#include "solvix/math/matrix3.h"
#include "solvix/twoview/finite_input.h"

namespace solvix {
namespace {

void calibration_matrix(const upper_calibration& k, double* out) {
  out[0] = k.k00, out[1] = k.k01, out[2] = k.k02;
  out[3] = 0.0, out[4] = k.k11, out[5] = k.k12;
  out[6] = 0.0, out[7] = 0.0, out[8] = 1.0;
}

}  // namespace

void f_matrix_decompose_canonical::solve(const double* f, const upper_calibration& c1,
                                         const upper_calibration& c2) {
  double k1[9], k2[9], k2t[9], fk1[9], g[9];
  calibration_matrix(c1, k1);
  calibration_matrix(c2, k2);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) k2t[3 * r + c] = k2[3 * c + r];
  mat3_mul(f, k1, fk1, 0.0);
  mat3_mul(k2t, fk1, g, 0.0);

  epipoles.error = 0;
  if (!all_finite(g, 9)) {
    epipoles.error = 1;
    failed = 1;
    return;
  }
  double* const a = epipoles.work.data();
  double* const l = a + 9;
  double* const vt = a + 18;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r + 3 * c] = g[3 * r + c];
  // The first 27 doubles hold a, l and vt; DGESVD gets what is left.
  const int n = 3, lwork = static_cast<int>(epipoles.work.size()) - 27;
  double singular[3];
  int info = 0;
  dgesvd_("A", "N", &n, &n, a, &n, singular, l, &n, vt, &n, a + 27, &lwork, &info, 1, 1);
  if (info != 0) {
    epipoles.error = 1;
    failed = 1;
    return;
  }
  double* e = epipoles.left_epipole;
  // Singular values come in descending order and l is column-major, so entries 6 to 8 are the
  // vector of the smallest one.
  for (int r = 0; r < 3; ++r) e[r] = l[6 + r];

  for (int i = 0; i < 9; ++i) m1[i] = k1[i];
  t1[0] = t1[1] = t1[2] = 0.0;
  // For a unit e' with e'ᵀ G = 0, [e']ₓ[e']ₓ G = -G, so this pair reproduces F up to sign.
  const double ex[9] = {0.0, -e[2], e[1], e[2], 0.0, -e[0], -e[1], e[0], 0.0};
  double exg[9];
  mat3_mul(ex, g, exg, 0.0);
  mat3_mul(k2, exg, m2, 0.0);
  for (int r = 0; r < 3; ++r) t2[r] = k2[3 * r] * e[0] + k2[3 * r + 1] * e[1] + k2[3 * r + 2] * e[2];
}

}  // namespace solvix
