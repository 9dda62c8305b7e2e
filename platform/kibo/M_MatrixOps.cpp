/*
 * Builds, combines, transposes and inverts 4x4 transforms. Scale, translate and rotate each make a
 * small matrix starting from the identity and multiply it into the caller's. Results are formed in
 * local storage and assigned at the end, which is why an output may also be an input. The matrices
 * hold all the state, so the order of calls matters only as the order of multiplication.
 */
#include "kibo/M_MatrixOps.h"

#include <cmath>
#include <utility>

namespace {

M_Matrix4 identity() {
  M_Matrix4 m{};
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
  return m;
}

M_Matrix4 product(const M_Matrix4& a, const M_Matrix4& b) {
  M_Matrix4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[i][k] * b[k][j];
      r[i][j] = sum;
    }
  return r;
}

// Rotations for row vectors (the transposes of the column-vector forms).
M_Matrix4 rotation_xyz(double rx, double ry, double rz) {
  const double cx = std::cos(rx), sx = std::sin(rx);
  const double cy = std::cos(ry), sy = std::sin(ry);
  const double cz = std::cos(rz), sz = std::sin(rz);
  M_Matrix4 x = identity(), y = identity(), z = identity();
  x[1][1] = cx, x[1][2] = sx, x[2][1] = -sx, x[2][2] = cx;
  y[0][0] = cy, y[0][2] = -sy, y[2][0] = sy, y[2][2] = cy;
  z[0][0] = cz, z[0][1] = sz, z[1][0] = -sz, z[1][1] = cz;
  return product(product(x, y), z);
}

// Gauss-Jordan with partial pivoting. A pivot at or below this fraction of the
// largest element counts as zero: an exactly rank-deficient matrix leaves
// round-off pivots near 1e-16 of its size.
constexpr double kSingularPivot = 1e-14;

// Reduces the left half of the 4x8 array [in | I] to the identity; the same row operations turn
// the right half into the inverse. `out` is written only after the last pivot has passed.
bool invert(const M_Matrix4& in, M_Matrix4& out) {
  double a[4][8];
  double largest = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = in[i][j];
      a[i][4 + j] = i == j ? 1.0 : 0.0;
      largest = std::fmax(largest, std::fabs(in[i][j]));
    }
  // An all-zero matrix, or one with an infinite element, stops here.
  if (!(largest > 0.0) || !std::isfinite(largest)) return false;
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int row = col + 1; row < 4; ++row)
      if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
    // The limit is relative to the input's largest element: diag(1e-15, 1, 1, 1) fails at column
    // 0, since 1e-15 is below 1e-14 * 1.
    if (!(std::fabs(a[pivot][col]) > kSingularPivot * largest)) return false;
    if (pivot != col) std::swap(a[pivot], a[col]);
    const double scale = 1.0 / a[col][col];
    for (int j = 0; j < 8; ++j) a[col][j] *= scale;
    for (int row = 0; row < 4; ++row) {
      if (row == col || a[row][col] == 0.0) continue;
      // Copied first because the loop below overwrites a[row][col] when j == col.
      const double factor = a[row][col];
      for (int j = 0; j < 8; ++j) a[row][j] -= factor * a[col][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = a[i][4 + j];
  return true;
}

}  // namespace

int M_IdentityMatrix4(M_Matrix4& m) {
  m = identity();
  return kKibo_NoError;
}

int M_ConcatMatrix4(const M_Matrix4& a, const M_Matrix4& b, M_Matrix4& out) {
  out = product(a, b);
  return kKibo_NoError;
}

int M_ScaleMatrix4(double sx, double sy, double sz, M_Matrix4& m) {
  M_Matrix4 s = identity();
  s[0][0] = sx, s[1][1] = sy, s[2][2] = sz;
  // Multiplying on the right also scales the translation already in m: with sx = 2, an m[3][0] of
  // 1 becomes 2.
  m = product(m, s);
  return kKibo_NoError;
}

int M_TranslateMatrix4(double tx, double ty, double tz, M_Matrix4& m) {
  M_Matrix4 t = identity();
  t[3][0] = tx, t[3][1] = ty, t[3][2] = tz;
  m = product(m, t);
  return kKibo_NoError;
}

int M_RotateMatrix4XYZPlus(double rx, double ry, double rz, int order, M_Matrix4& m) {
  if (order != 0 && order != 1) return kKibo_BadArgument;
  const M_Matrix4 r = rotation_xyz(rx, ry, rz);
  // With m a translation by (1, 0, 0) and rz = pi/2, order 0 leaves row 3 at (1, 0, 0) and order 1
  // turns it to (0, 1, 0).
  m = order == 0 ? product(r, m) : product(m, r);
  return kKibo_NoError;
}

int M_InverseMatrix4Quiet(const M_Matrix4& in, M_Matrix4& out) {
  M_Matrix4 inverse;
  if (!invert(in, inverse)) return kKibo_SingularMatrix;
  out = inverse;
  return kKibo_NoError;
}

int M_InverseMatrix4(const M_Matrix4& in, M_Matrix4& out) {
  const int result = M_InverseMatrix4Quiet(in, out);
  if (result != kKibo_NoError) Kibo_Report("M_InverseMatrix4: the matrix is singular");
  return result;
}

int M_TransposeMatrix4(const M_Matrix4& in, M_Matrix4& out) {
  // Filled apart from `in`: writing [0][1] in place would lose the value that [1][0] needs.
  M_Matrix4 t;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) t[i][j] = in[j][i];
  out = t;
  return kKibo_NoError;
}
