#include "solvix/twoview/action_matrix_roots.h"

#include <algorithm>
#include <cmath>

#include "solvix/math/real_eigenvalues_10.h"

namespace solvix {
namespace {

constexpr int order = math::real_eigen_order;

// y and z of the eigenvector for the real eigenvalue x. Unknowns
// u = (y, z, y², yz, z²); the eigenvector is
// b = (x², x y, y², x z, yz, z², x, y, z, 1), and row r < 6 of (M - x I) b = 0
// is linear in u. Solved by Householder QR of the 6 x 5 system.
bool root_of(const double* m, double x, double& y, double& z) {
  auto at = [m](int r, int c) { return m[r + order * c]; };
  double a[5][6], rhs[6];  // a[column][row]
  const double x2 = x * x;
  for (int r = 0; r < 6; ++r) {
    a[0][r] = x * at(r, 1) + at(r, 7) - (r == 1 ? x2 : 0.0);
    a[1][r] = x * at(r, 3) + at(r, 8) - (r == 3 ? x2 : 0.0);
    a[2][r] = at(r, 2) - (r == 2 ? x : 0.0);
    a[3][r] = at(r, 4) - (r == 4 ? x : 0.0);
    a[4][r] = at(r, 5) - (r == 5 ? x : 0.0);
    rhs[r] = (r == 0 ? x2 * x : 0.0) - (x2 * at(r, 0) + x * at(r, 6) + at(r, 9));
  }
  double diagonal[5];
  for (int j = 0; j < 5; ++j) {
    double norm2 = 0.0;
    for (int r = j; r < 6; ++r) norm2 += a[j][r] * a[j][r];
    const double norm = std::sqrt(norm2);
    if (!(norm > 0.0)) return false;
    const double alpha = a[j][j];
    const double beta = alpha > 0.0 ? -norm : norm;
    // I - tau w w^T with w_0 = 1 maps the column's tail to (beta, 0, ...).
    const double tau = (beta - alpha) / beta;
    const double scale = 1.0 / (alpha - beta);
    double w[6];
    w[j] = 1.0;
    for (int r = j + 1; r < 6; ++r) w[r] = a[j][r] * scale;
    diagonal[j] = beta;
    for (int c = j + 1; c < 5; ++c) {
      double sum = 0.0;
      for (int r = j; r < 6; ++r) sum += w[r] * a[c][r];
      sum *= tau;
      for (int r = j; r < 6; ++r) a[c][r] -= sum * w[r];
    }
    double sum = 0.0;
    for (int r = j; r < 6; ++r) sum += w[r] * rhs[r];
    sum *= tau;
    for (int r = j; r < 6; ++r) rhs[r] -= sum * w[r];
  }
  double u[5];
  for (int j = 4; j >= 0; --j) {
    double s = rhs[j];
    for (int c = j + 1; c < 5; ++c) s -= a[c][j] * u[c];
    u[j] = s / diagonal[j];
  }
  y = u[0];
  z = u[1];
  return std::isfinite(y) && std::isfinite(z);
}

}  // namespace

int action_matrix_roots(const double* m, double* roots) {
  double work[order * order], real[order], imaginary[order];
  std::copy_n(m, order * order, work);
  if (!math::real_eigenvalues_10(work, real, imaginary)) return -1;
  int count = 0;
  for (int i = 0; i < order; ++i) {
    if (imaginary[i] != 0.0) continue;
    double y = 0.0, z = 0.0;
    if (!std::isfinite(real[i]) || !root_of(m, real[i], y, z)) continue;
    double* root = roots + 4 * count;
    root[0] = real[i];
    root[1] = y;
    root[2] = z;
    root[3] = 1.0;
    ++count;
  }
  return count;
}

}  // namespace solvix
