#include "solvix/twoview/action_matrix_roots.h"

#include <algorithm>
#include <cmath>

#include "solvix/math/real_eigenvalues_10.h"

namespace solvix {
namespace {

constexpr int order = math::real_eigen_order;

// y and z of the eigenvectors for the real eigenvalues x[0 .. count). Unknowns
// u = (y, z, y², yz, z²); the eigenvector is
// b = (x², x y, y², x z, yz, z², x, y, z, 1), and row r < 6 of (M - x I) b = 0
// is linear in u. Solved by Householder QR of each 6 x 5 system, all roots in
// step: each one's chain of square roots and divisions is long, and they
// overlap. solved[q] is false where a column of root q's system vanishes.
void roots_of(const double* m, const double* x, int count, double* y, double* z, bool* solved) {
  auto at = [m](int r, int c) { return m[r + order * c]; };
  double a[5][6][order], rhs[6][order];  // a[column][row][root]
  for (int r = 0; r < 6; ++r)
    for (int q = 0; q < count; ++q) {
      const double xq = x[q], x2 = xq * xq;
      a[0][r][q] = xq * at(r, 1) + at(r, 7) - (r == 1 ? x2 : 0.0);
      a[1][r][q] = xq * at(r, 3) + at(r, 8) - (r == 3 ? x2 : 0.0);
      a[2][r][q] = at(r, 2) - (r == 2 ? xq : 0.0);
      a[3][r][q] = at(r, 4) - (r == 4 ? xq : 0.0);
      a[4][r][q] = at(r, 5) - (r == 5 ? xq : 0.0);
      rhs[r][q] = (r == 0 ? x2 * xq : 0.0) - (x2 * at(r, 0) + xq * at(r, 6) + at(r, 9));
    }
  for (int q = 0; q < count; ++q) solved[q] = true;
  double diagonal[5][order];
  for (int j = 0; j < 5; ++j) {
    double tau[order], w[6][order];
    for (int q = 0; q < count; ++q) {
      double norm2 = 0.0;
      for (int r = j; r < 6; ++r) norm2 += a[j][r][q] * a[j][r][q];
      const double norm = std::sqrt(norm2);
      solved[q] = solved[q] && norm > 0.0;
      const double alpha = a[j][j][q];
      const double beta = alpha > 0.0 ? -norm : norm;
      // I - tau w w^T with w_0 = 1 maps the column's tail to (beta, 0, ...).
      tau[q] = (beta - alpha) / beta;
      const double scale = 1.0 / (alpha - beta);
      w[j][q] = 1.0;
      for (int r = j + 1; r < 6; ++r) w[r][q] = a[j][r][q] * scale;
      diagonal[j][q] = beta;
    }
    for (int c = j + 1; c < 5; ++c)
      for (int q = 0; q < count; ++q) {
        double sum = 0.0;
        for (int r = j; r < 6; ++r) sum += w[r][q] * a[c][r][q];
        sum *= tau[q];
        for (int r = j; r < 6; ++r) a[c][r][q] -= sum * w[r][q];
      }
    for (int q = 0; q < count; ++q) {
      double sum = 0.0;
      for (int r = j; r < 6; ++r) sum += w[r][q] * rhs[r][q];
      sum *= tau[q];
      for (int r = j; r < 6; ++r) rhs[r][q] -= sum * w[r][q];
    }
  }
  for (int q = 0; q < count; ++q) {
    double u[5];
    for (int j = 4; j >= 0; --j) {
      double s = rhs[j][q];
      for (int c = j + 1; c < 5; ++c) s -= a[c][j][q] * u[c];
      u[j] = s / diagonal[j][q];
    }
    y[q] = u[0];
    z[q] = u[1];
  }
}

}  // namespace

int action_matrix_roots(const double* m, double* roots) {
  double work[order * order], real[order], imaginary[order];
  std::copy_n(m, order * order, work);
  if (!math::real_eigenvalues_10(work, real, imaginary)) return -1;
  double x[order], y[order], z[order];
  bool solved[order];
  int real_count = 0;
  for (int i = 0; i < order; ++i)
    if (imaginary[i] == 0.0 && std::isfinite(real[i])) x[real_count++] = real[i];
  roots_of(m, x, real_count, y, z, solved);
  int count = 0;
  for (int q = 0; q < real_count; ++q) {
    if (!solved[q] || !std::isfinite(y[q]) || !std::isfinite(z[q])) continue;
    double* root = roots + 4 * count;
    root[0] = x[q];
    root[1] = y[q];
    root[2] = z[q];
    root[3] = 1.0;
    ++count;
  }
  return count;
}

}  // namespace solvix
